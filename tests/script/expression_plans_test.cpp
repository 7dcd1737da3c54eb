// Tests of the plans of numeric expressions as the executor's callers see them: a block
// compiled with MTCompile and run with MTExecute gives, on its first run and on every run
// after from its plan, what the walk gives the same tokens. The walk's own answer comes
// from the same block with a FOR mark put in front of its tokens: the mark does nothing,
// and no plan takes a block that holds it.
#include "alarms/alarms_runtime.h"
#include "exports/db.h"
#include "exports/mt.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "script/expression_tokens.h"
#include "script/math_value.h"
#include "script/script_runtime.h"

#include "tests/script/expression_blocks.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"
#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::dirty_value;
using test_support::TagDatabaseFixture;
using test_support::text_of;
using test_support::to_utf8;
using test_support::TraceCapture;

constexpr int buffer_size = 512;

// The application of these tests: integers A, B, Big, Low, Bad, I; reals R, Zero; a text
// T; an integer array Arr of five elements; a class tag M1 of class Motor; a digital Dig.
class ExpressionPlansTest : public ::testing::Test {
protected:
    ExpressionPlansTest() {
        fixture.write_database_file(
            "class.lst", {u"Classes", u"Class:Motor", u"Speed|x|2|Speed", u"Running|x|0|Running"});
        write_tags({u"Application tags", u"0|A|0|1|-|A", u"#1|B|0|1|-|B", u"#2|R|0|2|-|R",
                    u"#3|T|0|3|-|T", u"#4|Big|0|1|-|Big", u"#5|Low|0|1|-|Low", u"#6|Bad|0|1|-|Bad",
                    u"#7|Zero|0|2|-|Zero", u"#8|Arr|5|1|-|Arr", u"#9|I|0|1|-|I",
                    u"#10|M1|0|4|Motor|Motor", u"#11|Dig|0|0|-|Dig"});
        opened = DBOpen();
    }

    void write_tags(std::initializer_list<std::u16string_view> lines) {
        fixture.write_database_file("tagl.txt", lines);
    }

    TagDatabaseFixture fixture;
    int opened = 0;
};

CVar var(const char16_t* name) {
    CVar reference{};
    DBGetVar(&reference, name);
    return reference;
}
void set(const char16_t* name, int value, uint16_t quality = 192) {
    const CVar reference = var(name);
    VXWriteIntEx(&reference, value, quality, nullptr, -1);
}
void set_real(const char16_t* name, double value) {
    const CVar reference = var(name);
    VXWriteDouble(&reference, value, -1);
}
void set_text(const char16_t* name, const char16_t* value) {
    const CVar reference = var(name);
    VXWriteString(&reference, value, -1);
}

// Compiles into the given buffer, which keeps its address.
void compile_into(std::vector<uint8_t>& buffer, const char16_t* text) {
    int force = 1;
    ASSERT_EQ(MTCompile(text, buffer.data(), static_cast<int>(buffer.size()), 0, &force), 0)
        << to_utf8(text);
}
std::vector<uint8_t> compiled(const char16_t* text) {
    std::vector<uint8_t> buffer(buffer_size, 0xCD);
    compile_into(buffer, text);
    return buffer;
}

int size_of(const std::vector<uint8_t>& block) {
    return block[0] | (block[1] << 8);
}

// The block with a FOR mark in front of its tokens: the walk runs it.
std::vector<uint8_t> walked_form(const std::vector<uint8_t>& block) {
    const int size = size_of(block);
    std::vector<uint8_t> walked(block.begin(), block.begin() + size);
    const auto mark = static_cast<uint16_t>(TokFor);
    walked.insert(walked.begin() + expression_header_size,
                  {static_cast<uint8_t>(mark & 0xFF), static_cast<uint8_t>(mark >> 8)});
    walked[0] = static_cast<uint8_t>((size + 2) & 0xFF);
    walked[1] = static_cast<uint8_t>((size + 2) >> 8);
    return walked;
}

// Whether the block has a plan: the comparisons with the walk mean something only for
// blocks that do, and the walked form must have none.
bool has_plan(const std::vector<uint8_t>& block) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    return ScriptRuntime().m_expressionPlans.Find(block.data(), size_of(block)) != nullptr;
}

CMathValue execute(const std::vector<uint8_t>& block) {
    CMathValue result = dirty_value();
    MTExecute(block.data(), &result, 0, 0, -1, nullptr);
    return result;
}

// What a caller can tell of a result.
struct Outcome {
    int type = 0;
    int32_t integer = 0;
    double real = 0.0;
    std::u16string text;
    uint16_t quality = 0;
    int first_pass = 0;
    int loop_ended = 0;
};

Outcome outcome_of(const CMathValue& value) {
    Outcome outcome;
    outcome.type = value.type;
    if (value.type == 1)
        outcome.integer = value.payload.integer;
    else if (value.type == 2)
        outcome.real = value.payload.real;
    else if (value.type == 3)
        outcome.text = text_of(value);
    outcome.quality = value.quality;
    outcome.first_pass = value.first_pass;
    outcome.loop_ended = value.loop_ended;
    return outcome;
}

void expect_same(const Outcome& got, const Outcome& want, const std::string& name) {
    EXPECT_EQ(got.type, want.type) << name;
    EXPECT_EQ(got.integer, want.integer) << name;
    EXPECT_TRUE(got.real == want.real || (std::isnan(got.real) && std::isnan(want.real)))
        << name << ": " << got.real << " against " << want.real;
    EXPECT_EQ(to_utf8(got.text), to_utf8(want.text)) << name;
    EXPECT_EQ(got.quality, want.quality) << name;
    EXPECT_EQ(got.first_pass, want.first_pass) << name;
    EXPECT_EQ(got.loop_ended, want.loop_ended) << name;
}

// Runs the block twice (the decode, then the plan) and its walked form once: all three
// give the same; the first outcome is returned.
Outcome run_checked(const std::vector<uint8_t>& block, const std::string& name) {
    const Outcome first = outcome_of(execute(block));
    const Outcome again = outcome_of(execute(block));
    const Outcome walked = outcome_of(execute(walked_form(block)));
    expect_same(again, first, name + " (second run)");
    expect_same(first, walked, name + " (against the walk)");
    return first;
}

Outcome integer_outcome(int32_t value, uint16_t quality = 192) {
    Outcome outcome;
    outcome.type = 1;
    outcome.integer = value;
    outcome.quality = quality;
    return outcome;
}
Outcome real_outcome(double value, uint16_t quality = 192) {
    Outcome outcome;
    outcome.type = 2;
    outcome.real = value;
    outcome.quality = quality;
    return outcome;
}
Outcome text_outcome(const char16_t* value, uint16_t quality = 192) {
    Outcome outcome;
    outcome.type = 3;
    outcome.text = value;
    outcome.quality = quality;
    return outcome;
}

void expect_result(const std::vector<uint8_t>& block, const Outcome& want,
                   const std::string& name) {
    expect_same(run_checked(block, name), want, name);
}

void expect_text_result(const char16_t* text, const Outcome& want) {
    expect_result(compiled(text), want, to_utf8(text));
}

TEST_F(ExpressionPlansTest, OneBufferCompiledAgainAndAgainGivesEachExpressionsResult) {
    ASSERT_EQ(opened, 1);
    set(u"A", 10);
    set(u"B", 4);
    set_text(u"T", u"pump");
    std::vector<uint8_t> buffer(buffer_size, 0xCD);
    struct Step {
        const char16_t* text;
        Outcome want;
        bool numeric;
    };
    const Step steps[] = {
        {u"A + 1", integer_outcome(11), true},
        {u"A * 2", integer_outcome(20), true},
        // The same size and shape, another tag.
        {u"B * 2", integer_outcome(8), true},
        {u"T + A", text_outcome(u"pump10"), true},
        {u"IF(A > 5, 1, 2)", integer_outcome(1), false},
        {u"\"x\" + A", text_outcome(u"x10"), false},
        {u"A - 3", integer_outcome(7), true},
        {u"A + 1", integer_outcome(11), true},
    };
    for (const Step& step : steps) {
        compile_into(buffer, step.text);
        EXPECT_EQ(has_plan(buffer), step.numeric) << to_utf8(step.text);
        expect_result(buffer, step.want, to_utf8(step.text));
    }

    // A constant changed in place, one byte of it: the run reads the new constant.
    compile_into(buffer, u"A + 100");
    expect_result(buffer, integer_outcome(110), "A + 100");
    const int size = size_of(buffer);
    int constant = -1;
    for (int i = expression_header_size; i + 6 <= size; ++i)
        if (buffer[i] == TokInteger && buffer[i + 1] == 0 && buffer[i + 2] == 100 &&
            buffer[i + 3] == 0 && buffer[i + 4] == 0 && buffer[i + 5] == 0)
            constant = i + 2;
    ASSERT_GE(constant, 0);
    buffer[constant] = 101;
    expect_result(buffer, integer_outcome(111), "A + 101 edited in place");
    buffer[constant + 1] = 1; // 357
    expect_result(buffer, integer_outcome(367), "A + 357 edited in place");
}

TEST_F(ExpressionPlansTest, NumericExpressionsGiveTheTypeValueAndQualityOfTheWalk) {
    ASSERT_EQ(opened, 1);
    set(u"A", 7);
    set(u"B", -3);
    set(u"Big", INT_MAX);
    set(u"Low", INT_MIN);
    set_real(u"R", 2.5);
    set_real(u"Zero", 0.0);
    struct Case {
        const char16_t* text;
        Outcome want;
    };
    const Case cases[] = {
        {u"A", integer_outcome(7)},
        {u"R", real_outcome(2.5)},
        {u"A + B", integer_outcome(4)},
        {u"A - B * 2", integer_outcome(13)},
        {u"(A - B) * (A + B)", integer_outcome(40)},
        {u"Big + 1", integer_outcome(INT_MIN)},
        {u"1 + Big", integer_outcome(INT_MIN)},
        {u"Low - 1", integer_outcome(INT_MAX)},
        {u"0 - Low", integer_outcome(INT_MIN)},
        {u"Big * 2", integer_outcome(-2)},
        {u"Low * -1", integer_outcome(INT_MIN)},
        {u"-Low", integer_outcome(INT_MIN)},
        {u"-A", integer_outcome(-7)},
        {u"-R", real_outcome(-2.5)},
        {u"--A", integer_outcome(7)},
        {u"A + R", real_outcome(9.5)},
        {u"R * A", real_outcome(17.5)},
        {u"A - 0.5", real_outcome(6.5)},
        {u"Big + 0.5", real_outcome(2147483647.5)},
        {u"A / 2", real_outcome(3.5)},
        {u"A / B", real_outcome(7.0 / -3.0)},
        {u"Low / -1", real_outcome(2147483648.0)},
        {u"R / A * 2", real_outcome(2.5 / 7.0 * 2)},
        {u"1 / R", real_outcome(0.4)},
        {u"A > B", integer_outcome(1)},
        {u"A < B", integer_outcome(0)},
        {u"A = 7.0", integer_outcome(1)},
        {u"R <> 2.5", integer_outcome(0)},
        {u"A >= 7", integer_outcome(1)},
        {u"B <= -4", integer_outcome(0)},
        {u"R + 0.1 = 2.6", integer_outcome(1)},
        {u"A & 3", integer_outcome(3)},
        {u"A | 8", integer_outcome(15)},
        {u"A ^ 5", integer_outcome(2)},
        {u"R | 1", integer_outcome(3)},
        {u"~A", integer_outcome(-8)},
        {u"A << 2", integer_outcome(28)},
        {u"A << 33", integer_outcome(14)},
        {u"B >> 28", integer_outcome(15)},
        {u"1 << B", integer_outcome(536870912)},
        {u"A AND B", integer_outcome(1)},
        {u"A AND Zero", integer_outcome(0)},
        {u"Zero OR R", integer_outcome(1)},
        {u"A XOR B", integer_outcome(0)},
        {u"NOT A", integer_outcome(0)},
        {u"NOT Zero", integer_outcome(1)},
        {u"NOT (A > 8) AND R > 2", integer_outcome(1)},
        {u"A * 2 + B * 3 - R / 5", real_outcome(14 - 9 - 0.5)},
        {u"(A + 1) * (A + 2) * (A + 3) - (B - 1) * (B - 2)", integer_outcome(720 - 20)},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = compiled(c.text);
        EXPECT_TRUE(has_plan(block)) << to_utf8(c.text);
        EXPECT_FALSE(has_plan(walked_form(block))) << to_utf8(c.text);
        expect_result(block, c.want, to_utf8(c.text));
    }
}

TEST_F(ExpressionPlansTest, ABadTagSpoilsTheResultAndALoneTagKeepsItsQuality) {
    ASSERT_EQ(opened, 1);
    set(u"A", 5, 216);
    set(u"Bad", 3, 0);
    set(u"B", 2, 64);
    struct Case {
        const char16_t* text;
        Outcome want;
    };
    const Case cases[] = {
        {u"A", integer_outcome(5, 216)},
        {u"Bad", integer_outcome(3, 0)},
        {u"B", integer_outcome(2, 64)},
        {u"A + 1", integer_outcome(6)},
        {u"Bad + 1", integer_outcome(4, 0)},
        {u"1 + Bad", integer_outcome(4, 0)},
        {u"A * Bad", integer_outcome(15, 0)},
        {u"B + 1", integer_outcome(3, 0)},
        {u"-Bad", integer_outcome(-3, 0)},
        {u"-A", integer_outcome(-5)},
        {u"Bad > 1", integer_outcome(1, 0)},
        {u"NOT Bad", integer_outcome(0, 0)},
        {u"A / Bad", real_outcome(5.0 / 3.0, 0)},
        {u"(A + 1) * 2 + Bad - Bad", integer_outcome(12, 0)},
    };
    for (const Case& c : cases)
        expect_text_result(c.text, c.want);
}

// Expressions of real tags alone run on a stack of reals; whatever they meet that is no
// real (an integer tag, integer arithmetic of constants, a zero divisor, a text) gives
// what the walk gives all the same.
TEST_F(ExpressionPlansTest, ExpressionsOfRealTagsGiveTheWalksResult) {
    ASSERT_EQ(opened, 1);
    set_real(u"R", 2.5);
    set_real(u"Zero", 0.0);
    set(u"A", 7);
    struct Case {
        const char16_t* text;
        Outcome want;
    };
    const Case cases[] = {
        {u"R + R * R", real_outcome(2.5 + 2.5 * 2.5)},
        {u"(R + R) * (R - Zero) / (R + 1.5)", real_outcome(5.0 * 2.5 / 4.0)},
        {u"R*R + R*R - 2.5*R*R", real_outcome(2.5 * 2.5 * 2 - 2.5 * 2.5 * 2.5)},
        {u"-R * R + R / 4 - R", real_outcome(-6.25 + 0.625 - 2.5)},
        {u"R * 2 + 1", real_outcome(6.0)},
        {u"7 / 2 + R", real_outcome(6.0)},
        {u"-(R - R) - Zero", real_outcome(0.0)},
        // Integer arithmetic of constants wraps as integers do.
        {u"R + 2147483647 * 2", real_outcome(2.5 - 2)},
        {u"2 * 3 - R", real_outcome(3.5)},
        // An integer tag among reals.
        {u"R * A", real_outcome(17.5)},
        {u"A + R * R", real_outcome(13.25)},
        // Zero divisors: 0.0 of quality 0, from the walk.
        {u"R / Zero", real_outcome(0.0, 0)},
        {u"R / (R - R)", real_outcome(0.0, 0)},
        {u"R / -Zero", real_outcome(0.0, 0)},
        // A text among them, and operators the path has none for.
        {u"R + T", text_outcome(u"2.5")},
        {u"R > Zero", integer_outcome(1)},
    };
    for (const Case& c : cases)
        expect_text_result(c.text, c.want);

    // Qualities: each tag's is ANDed in, a result made by an operator is 192 or 0, a lone
    // tag keeps its own.
    const CVar r = var(u"R");
    VXWriteDoubleEx(&r, 1.5, 216, nullptr, -1);
    expect_text_result(u"R", real_outcome(1.5, 216));
    expect_text_result(u"R * R", real_outcome(2.25));
    VXWriteDoubleEx(&r, 1.5, 64, nullptr, -1);
    expect_text_result(u"R", real_outcome(1.5, 64));
    expect_text_result(u"-R", real_outcome(-1.5, 0));
    expect_text_result(u"Zero + R * 2", real_outcome(3.0, 0));
}

TEST_F(ExpressionPlansTest, ADivisionByZeroIsLeftToTheWalkOnEveryRun) {
    ASSERT_EQ(opened, 1);
    set(u"A", 6);
    set(u"B", 0);
    set_real(u"Zero", 0.0);
    CAlarmsRuntime& alarms = AlarmsRuntime();
    alarms.m_eventSettings.Enabled = 1;
    alarms.m_eventSettings.TypeEnabled[5] = 1;
    struct Case {
        const char16_t* text;
        Outcome want;
    };
    const Case cases[] = {
        {u"A / B", real_outcome(0.0, 0)},           {u"A / Zero", real_outcome(0.0, 0)},
        {u"A / 0", real_outcome(0.0, 0)},           {u"A / (B * 2)", real_outcome(0.0, 0)},
        {u"A / (A - A) + 1", real_outcome(1.0, 0)}, {u"A / -Zero", real_outcome(0.0, 0)},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = compiled(c.text);
        for (int run = 0; run < 3; ++run) {
            const std::string name = to_utf8(c.text) + " run " + std::to_string(run);
            alarms.m_recentEvents.clear();
            TraceCapture trace;
            expect_same(outcome_of(execute(block)), c.want, name);
            EXPECT_TRUE(trace.holds(u"Division by zero")) << name;
            ASSERT_EQ(alarms.m_recentEvents.size(), 1u) << name;
            EXPECT_EQ(alarms.m_recentEvents.back().Type, 6) << name;
            EXPECT_EQ(alarms.m_recentEvents.back().Message.GetString(),
                      std::u16string(u"Division by zero"))
                << name;
        }
        expect_result(block, c.want, to_utf8(c.text));
    }
    // Once the divisor is no longer zero the same block divides, and quietly.
    const std::vector<uint8_t> block = compiled(u"A / B");
    execute(block);
    set(u"B", 4);
    alarms.m_recentEvents.clear();
    TraceCapture trace;
    expect_result(block, real_outcome(1.5), "A / B with B 4");
    EXPECT_FALSE(trace.holds(u"Division by zero"));
    EXPECT_TRUE(alarms.m_recentEvents.empty());
}

TEST_F(ExpressionPlansTest, TextsElementsAndBlockedTagsAreReadAsTheWalkReadsThem) {
    ASSERT_EQ(opened, 1);
    set(u"A", 3);
    set_text(u"T", u"12");
    for (int i = 0; i < 5; ++i) {
        CVar element = var(u"Arr");
        element.index = static_cast<int16_t>(-i);
        VXWriteInt(&element, 100 + i, -1);
    }
    CVar speed{};
    DBGetVar(&speed, u"M1.Speed");
    VXWriteDouble(&speed, 1.25, -1);
    expect_text_result(u"A + T", text_outcome(u"312"));
    expect_text_result(u"T * 2", real_outcome(24));
    expect_text_result(u"-T", real_outcome(-12));
    expect_text_result(u"Arr[2] + 1", integer_outcome(103));
    expect_text_result(u"1 + Arr[4]", integer_outcome(105));
    expect_text_result(u"M1.Speed * 2", real_outcome(2.5));
    expect_text_result(u"A + M1.Speed", real_outcome(4.25));

    // A digital tag and member, written with more than one.
    set(u"Dig", 5);
    CVar running{};
    DBGetVar(&running, u"M1.Running");
    VXWriteInt(&running, 3, -1);
    for (const char16_t* text : {u"Dig", u"Dig + 1", u"-Dig", u"M1.Running * 3", u"A - M1.Running"})
        run_checked(compiled(text), to_utf8(text));

    // A real that is no number, and one beyond every number.
    for (const double real : {std::nan(""), HUGE_VAL}) {
        set_real(u"R", real);
        for (const char16_t* text : {u"R", u"R + 1", u"R = R", u"R <> R", u"R > 1", u"NOT R",
                                     u"R | 0", u"R * 0", u"A / R", u"-R", u"R AND 1", u"R << 1"})
            run_checked(compiled(text), to_utf8(text) + " of " + std::to_string(real));
    }

    // An index tag: the element follows it, also beyond the array's end.
    const std::vector<uint8_t> indexed = compiled(u"Arr[I] + 1");
    const std::vector<uint8_t> fused = compiled(u"A * Arr[I]");
    set(u"I", 1);
    expect_result(indexed, integer_outcome(102), "Arr[I] + 1 with I 1");
    expect_result(fused, integer_outcome(303), "A * Arr[I] with I 1");
    set(u"I", 3);
    expect_result(indexed, integer_outcome(104), "Arr[I] + 1 with I 3");
    expect_result(fused, integer_outcome(309), "A * Arr[I] with I 3");
    for (const int index : {-1, 5, 40})
        for (const std::vector<uint8_t>* block : {&indexed, &fused}) {
            set(u"I", index);
            run_checked(*block, "index " + std::to_string(index));
        }

    // The text tag holding a number's text now and a word later.
    const std::vector<uint8_t> text_sum = compiled(u"T + 1");
    expect_result(text_sum, text_outcome(u"121"), "T + 1");
    set_text(u"T", u"x");
    expect_result(text_sum, text_outcome(u"x1"), "T + 1 with T x");

    // A blocked tag reads its substitute, as the walk reads it.
    const std::vector<uint8_t> sum = compiled(u"A + 1");
    const std::vector<uint8_t> lone = compiled(u"A");
    expect_result(sum, integer_outcome(4), "A + 1");
    expect_result(lone, integer_outcome(3), "A");
    CVar blocked{};
    DBGetVar(&blocked, u"A->Blocked");
    ASSERT_NE(blocked.tag, 0);
    VXWriteString(&blocked, u"1", -1);
    const Outcome while_blocked = run_checked(sum, "A + 1 while A is blocked");
    EXPECT_EQ(while_blocked.quality, 0);
    EXPECT_EQ(run_checked(lone, "A while A is blocked").quality, 0);
    VXWriteString(&blocked, u"0", -1);
    expect_result(sum, integer_outcome(4), "A + 1 unblocked");
    expect_result(lone, integer_outcome(3), "A unblocked");
}

std::u16string repeated(std::u16string_view part, int count) {
    std::u16string text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

TEST_F(ExpressionPlansTest, FormsBeyondAPlanAreWalked) {
    ASSERT_EQ(opened, 1);
    set(u"A", 3, 216);
    // Fields and internal tags are read in general.
    for (const char16_t* text : {u"A->Quality + 1", u"2 * A->Quality", u"A->Quality",
                                 u"_Clock - _Clock", u"A + _Clock * 0"})
        run_checked(compiled(text), to_utf8(text));
    expect_text_result(u"A->Quality + 1", integer_outcome(217));

    // Chains of negations about the most steps a plan takes, and sums and nestings about
    // the largest block it takes.
    for (int count = 60; count <= 68; ++count) {
        const std::u16string negations = repeated(u"-", count) + u"A";
        expect_text_result(negations.c_str(), integer_outcome(count % 2 == 0 ? 3 : -3));
        const std::u16string nots = repeated(u"NOT ", count) + u"A";
        expect_text_result(nots.c_str(), integer_outcome(count % 2 == 0 ? 1 : 0));
    }
    for (int count = 28; count <= 34; ++count) {
        const std::u16string sum = u"A" + repeated(u" + 1", count);
        expect_text_result(sum.c_str(), integer_outcome(3 + count));
        const std::u16string nested = repeated(u"1 + (", count) + u"A" + repeated(u")", count);
        expect_text_result(nested.c_str(), integer_outcome(3 + count));
    }

    // CHANGED: the plan leaves the block alone and each run sees the writes of the cycle.
    test_support::ExpressionBlock changed;
    changed.tag(u"A").code(TokChanged).integer(1).op(TokAdd);
    const std::vector<uint8_t> changed_block(changed.data(),
                                             changed.data() + changed.bytes().size());
    EXPECT_FALSE(has_plan(changed_block));
    // A was written at the start.
    EXPECT_EQ(outcome_of(execute(changed_block)).integer, 2);
    VXTerminateChangedVar();
    EXPECT_EQ(outcome_of(execute(changed_block)).integer, 1);
    set(u"A", 4);
    EXPECT_EQ(outcome_of(execute(changed_block)).integer, 2);
    EXPECT_EQ(outcome_of(execute(changed_block)).integer, 2);
    VXTerminateChangedVar();
    EXPECT_EQ(outcome_of(execute(changed_block)).integer, 1);
}

TEST_F(ExpressionPlansTest, OperatorsAndSizesEditedInPlaceAreSeen) {
    ASSERT_EQ(opened, 1);
    set(u"A", 10);
    std::vector<uint8_t> buffer(buffer_size, 0xCD);
    compile_into(buffer, u"A + 1 + 2");
    expect_result(buffer, integer_outcome(13), "A + 1 + 2");
    const int size = size_of(buffer);
    ASSERT_EQ(buffer[size - 2], TokAdd);
    buffer[size - 2] = TokSubtract;
    expect_result(buffer, integer_outcome(9), "A + 1 - 2");
    buffer[size - 2] = TokMultiply;
    expect_result(buffer, integer_outcome(22), "(A + 1) * 2");
    {
        // No operator at all: the walk reports the token, on every run.
        buffer[size - 2] = 77;
        for (int run = 0; run < 2; ++run) {
            TraceCapture trace;
            const Outcome outcome = outcome_of(execute(buffer));
            EXPECT_EQ(outcome.quality, 0);
            EXPECT_TRUE(trace.holds(u"Invalid token = 77")) << run;
        }
    }
    buffer[size - 2] = TokAdd;
    expect_result(buffer, integer_outcome(13), "A + 1 + 2 again");
    {
        // The size field cut before the last operator: two values are left.
        buffer[0] = static_cast<uint8_t>(size - 2);
        for (int run = 0; run < 2; ++run) {
            TraceCapture trace;
            const Outcome outcome = outcome_of(execute(buffer));
            EXPECT_EQ(outcome.quality, 0) << run;
            EXPECT_TRUE(trace.holds(u"stack has more than 1 element")) << run;
        }
        // Cut before the last constant as well: a whole expression again.
        buffer[0] = static_cast<uint8_t>(size - 8);
        expect_result(buffer, integer_outcome(11), "A + 1 cut from A + 1 + 2");
        buffer[0] = static_cast<uint8_t>(size);
        expect_result(buffer, integer_outcome(13), "A + 1 + 2 whole again");
    }
}

TEST_F(ExpressionPlansTest, PlansFollowTheDatabaseClosedAndOpenedAgain) {
    ASSERT_EQ(opened, 1);
    set(u"A", 20);
    set(u"B", 5);
    const std::vector<uint8_t> sum = compiled(u"A + B");
    const std::vector<uint8_t> product = compiled(u"2 * B - A");
    const std::vector<uint8_t> lone = compiled(u"B");
    const std::vector<uint8_t>* blocks[] = {&sum, &product, &lone};
    expect_result(sum, integer_outcome(25), "A + B");
    expect_result(product, integer_outcome(-10), "2 * B - A");
    expect_result(lone, integer_outcome(5), "B");

    // Closed: no tag resolves.
    DBClose(0);
    for (const std::vector<uint8_t>* block : blocks)
        run_checked(*block, "closed");
    EXPECT_EQ(outcome_of(execute(sum)).quality, 0);

    // The same list again: the tags start anew.
    ASSERT_EQ(DBOpen(), 1);
    set(u"A", 1);
    set(u"B", 2);
    expect_result(sum, integer_outcome(3), "A + B reopened");
    expect_result(product, integer_outcome(3), "2 * B - A reopened");

    // The same tag numbers name other tags: a real and a text.
    DBClose(0);
    write_tags({u"Application tags", u"0|P|0|2|-|P", u"#1|Q|0|3|-|Q", u"#2|R|0|2|-|R"});
    ASSERT_EQ(DBOpen(), 1);
    set_real(u"P", 0.5);
    set_text(u"Q", u"7");
    expect_result(sum, text_outcome(u"0.57"), "P + Q");
    expect_result(product, real_outcome(13.5), "2 * Q - P");
    expect_result(lone, text_outcome(u"7"), "Q");

    // Fewer tags: B's number names none.
    DBClose(0);
    write_tags({u"Application tags", u"0|P|0|1|-|P"});
    ASSERT_EQ(DBOpen(), 1);
    set(u"P", 9);
    for (const std::vector<uint8_t>* block : blocks)
        run_checked(*block, "fewer tags");
    EXPECT_EQ(outcome_of(execute(sum)).quality, 0);
    EXPECT_EQ(outcome_of(execute(lone)).quality, 0);

    // One more internal tag: A's number is now the internal tag's.
    DBClose(0);
    fixture.write_program_file(
        "tagi.bin", {u"Internal tags", u"0|_Clock|0|1|-|Seconds", u"#1|_Spare|0|1|-|Spare"});
    write_tags({u"Application tags", u"0|A|0|1|-|A", u"#1|B|0|1|-|B"});
    ASSERT_EQ(DBOpen(), 1);
    set(u"A", 30);
    set(u"B", 40);
    for (const std::vector<uint8_t>* block : blocks)
        run_checked(*block, "one more internal tag");
    expect_text_result(u"A + B", integer_outcome(70));
}

TEST_F(ExpressionPlansTest, MoreBlocksThanPlacesAllGiveTheirOwnResults) {
    ASSERT_EQ(opened, 1);
    constexpr int count = 600;
    std::vector<std::vector<uint8_t>> blocks;
    blocks.reserve(count);
    for (int k = 0; k < count; ++k) {
        const std::u16string text =
            k % 3 == 0   ? u"A + " + std::u16string(test_support::to_u16(std::to_string(k)))
            : k % 3 == 1 ? u"A * " + std::u16string(test_support::to_u16(std::to_string(k)))
                         : std::u16string(test_support::to_u16(std::to_string(k))) + u" - B";
        blocks.push_back(compiled(text.c_str()));
    }
    for (int round = 0; round < 3; ++round) {
        set(u"A", round + 1);
        set(u"B", 10 * round);
        for (int k = 0; k < count; ++k) {
            const int want = k % 3 == 0   ? round + 1 + k
                             : k % 3 == 1 ? (round + 1) * k
                                          : k - 10 * round;
            const CMathValue result = execute(blocks[k]);
            ASSERT_EQ(result.type, 1) << k;
            ASSERT_EQ(result.payload.integer, want) << "block " << k << " round " << round;
            ASSERT_EQ(result.quality, 192) << k;
        }
        // Backwards, so that places are taken over in the other order.
        for (int k = count - 1; k >= 0; --k) {
            const int want = k % 3 == 0   ? round + 1 + k
                             : k % 3 == 1 ? (round + 1) * k
                                          : k - 10 * round;
            ASSERT_EQ(execute(blocks[k]).payload.integer, want)
                << "block " << k << " round " << round;
        }
    }
}

TEST_F(ExpressionPlansTest, EachRunReadsTheValuesWrittenSinceTheLast) {
    ASSERT_EQ(opened, 1);
    const std::vector<uint8_t> mixed = compiled(u"A * R + B");
    const std::vector<uint8_t> lone = compiled(u"A");
    struct Write {
        int a;
        uint16_t a_quality;
        double r;
        int b;
        Outcome mixed;
        Outcome lone;
    };
    const Write writes[] = {
        {2, 192, 1.5, 1, real_outcome(4.0), integer_outcome(2)},
        {4, 192, 1.5, 1, real_outcome(7.0), integer_outcome(4)},
        {4, 0, 0.25, -1, real_outcome(0.0, 0), integer_outcome(4, 0)},
        {-8, 192, 0.25, 10, real_outcome(8.0), integer_outcome(-8)},
    };
    for (const Write& w : writes) {
        set(u"A", w.a, w.a_quality);
        set_real(u"R", w.r);
        set(u"B", w.b);
        const std::string name = "A " + std::to_string(w.a);
        expect_same(outcome_of(execute(mixed)), w.mixed, "A * R + B, " + name);
        expect_same(outcome_of(execute(lone)), w.lone, "A, " + name);
    }
}

} // namespace

// Whether a result is the walk's to the bit: a real's sign of zero too, any NaN for a NaN.
bool same_to_the_bit(const Outcome& got, const Outcome& want) {
    const bool same_real =
        std::isnan(want.real)
            ? std::isnan(got.real)
            : got.real == want.real && std::signbit(got.real) == std::signbit(want.real);
    return got.type == want.type && got.integer == want.integer && same_real &&
           got.text == want.text && got.quality == want.quality &&
           got.first_pass == want.first_pass && got.loop_ended == want.loop_ended;
}

std::string described(const Outcome& outcome) {
    std::ostringstream text;
    text << "type " << outcome.type << ", integer " << outcome.integer << ", real " << outcome.real
         << ", text \"" << to_utf8(outcome.text) << "\", quality " << outcome.quality;
    return text.str();
}

// Runs the block three times (the decode, then its plan with the headers found) against
// its walked form; false, with a failure, at the first difference.
bool runs_to_the_bit(const std::vector<uint8_t>& block, const std::string& name) {
    const Outcome walked = outcome_of(execute(walked_form(block)));
    for (int run = 1; run <= 3; ++run) {
        const Outcome got = outcome_of(execute(block));
        if (!same_to_the_bit(got, walked)) {
            ADD_FAILURE() << name << ", run " << run << ": " << described(got)
                          << " against the walk's " << described(walked);
            return false;
        }
    }
    return true;
}

// An integer constant negated among reals is negated as an integer: -0 is the integer
// 0, which adds no sign to a zero, and -0x80000000 wraps to itself.
TEST_F(ExpressionPlansTest, ANegatedIntegerConstantAmongRealsIsNegatedAsTheWalkNegatesIt) {
    ASSERT_EQ(opened, 1);
    set_real(u"R", 2.5);
    // A write of the value a tag holds changes nothing, and -0.0 equals 0.0.
    set_real(u"Zero", 1.0);
    set_real(u"Zero", -0.0);
    const char16_t* const texts[] = {
        u"R + -0x80000000", u"-0x80000000 - R", u"R * 2 - -(0x80000000)", u"Zero - -0",
        u"R * -0",          u"-0.0 + Zero",     u"-(-0x80000000) / 2.5",
    };
    for (const char16_t* text : texts) {
        const std::vector<uint8_t> block = compiled(text);
        ASSERT_TRUE(has_plan(block)) << to_utf8(text);
        runs_to_the_bit(block, to_utf8(text));
    }
}

// Random expressions of real and integer tags, constants, the four operators, negation
// and parentheses, over tag values that include zeros of both signs, NaN and infinities
// and qualities good and bad: every run of a block gives the walk's result to the bit.
TEST_F(ExpressionPlansTest, RandomExpressionsOfRealsGiveTheWalksResultToTheBit) {
    ASSERT_EQ(opened, 1);
    constexpr double inf = std::numeric_limits<double>::infinity();
    const char16_t* const leaves[] = {
        u"R", u"Zero", u"A",          u"B",          u"R",          u"Zero", u"R",   u"0",
        u"1", u"7",    u"0x80000000", u"2147483647", u"0x7FFFFFFF", u"2.5",  u"0.0", u"-3"};
    const double reals[] = {0.0,  -0.0,  std::numeric_limits<double>::quiet_NaN(),  inf, -inf, 2.5,
                            -1.5, 1e300, std::numeric_limits<double>::denorm_min(), 3.0};
    const int integers[] = {0, 1, -1, 7, INT_MIN, INT_MAX};
    const uint16_t qualities[] = {192, 216, 64, 0, 0xC3, 0xFFFF};
    std::mt19937 random(12345);
    const auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    const std::function<std::u16string(int)> expression = [&](int depth) -> std::u16string {
        const auto choice = random() % 10;
        if (depth <= 0 || choice < 3)
            return pick(leaves);
        if (choice == 3)
            return u"-" + expression(depth - 1);
        if (choice == 4)
            return u"(" + expression(depth - 1) + u")";
        const char16_t* const operators[] = {u" + ", u" - ", u" * ", u" / "};
        std::u16string text = expression(depth - 1);
        text += pick(operators);
        text += expression(depth - 1);
        return text;
    };
    const CVar r = var(u"R");
    const CVar zero = var(u"Zero");
    for (int n = 0; n < 300; ++n) {
        const std::u16string text = expression(static_cast<int>(random() % 5) + 1);
        const std::vector<uint8_t> block = compiled(text.c_str());
        if (!has_plan(block))
            continue;
        for (int state = 0; state < 4; ++state) {
            VXWriteDoubleEx(&r, pick(reals), pick(qualities), nullptr, -1);
            VXWriteDoubleEx(&zero, pick(reals), pick(qualities), nullptr, -1);
            set(u"A", pick(integers), pick(qualities));
            set(u"B", pick(integers), pick(qualities));
            if (!runs_to_the_bit(block, to_utf8(text.c_str()) + ", tag state " +
                                            std::to_string(state + 1)))
                break;
        }
    }
}
