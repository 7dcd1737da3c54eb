// The helpers of the handlers: text results cut at their limit, the failure and stub
// forms, tag-name resolution and the array walk over the fixture's tags.
#include "builtins/builtin_helpers.h"

#include "tests/builtins/builtin_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::to_utf8;

// Checks the helpers that handlers use to write results, read arguments and reach tags, calling
// them directly and not through an expression. Result records begin full of garbage, so a field
// that a helper leaves unwritten shows as a wrong value. Argument records come from the fixture's
// builders, and tag names are resolved against the database that the fixture's constructor opens.
// The array-walk tests write tag values before they open a walk, because an index tag or an
// indirect tag decides where it starts.
class BuiltinHelpersTest : public BuiltinFixture {};

// The quality alone starts at a known value: a 0 found later was written by the helper, while 192
// may simply have been left as it was.
CMathValue garbage_result() {
    CMathValue result;
    std::memset(&result, 0x5A, sizeof result);
    result.quality = 192;
    return result;
}

TEST_F(BuiltinHelpersTest, TextResultsAreCutAt1025Characters) {
    // The lengths close in on the limit from both sides: 1024 and 1025 are kept whole, while 1026
    // loses one character.
    for (const size_t length : {0u, 1024u, 1025u, 1026u, 5000u}) {
        CMathValue result = garbage_result();
        set_text_result(&result, std::u16string(length, u'y'));
        const size_t kept = std::min<size_t>(length, 1025);
        EXPECT_EQ(result.type, 3) << length;
        // The payload is read up to its first zero, so this matches only if a terminator directly
        // follows the kept characters in the garbage.
        EXPECT_EQ(std::u16string(result.payload.text), std::u16string(kept, u'y')) << length;
        EXPECT_EQ(result.quality, 192) << length;
    }
}

TEST_F(BuiltinHelpersTest, FailureFormsSetTypeValueAndQuality) {
    struct Case {
        const char* name;
        // Helpers that take just the result fit this pointer as they are; fail_with_code needs a
        // code as well, so a lambda without captures, which converts to the pointer, supplies -3.
        void (*fail)(CMathValue*);
        int32_t type;
        double value; // the integer or real value; texts are empty
        uint16_t quality;
    };
    // The zero and empty forms must turn the quality from 192 to 0. The other forms end with 192,
    // because there the integer or the type -1 tells the caller what happened.
    const Case cases[] = {
        {"zero", fail_with_zero, 1, 0, 0},
        {"zero real", fail_with_zero_real, 2, 0.0, 0},
        {"empty text", fail_with_empty_text, 3, 0, 0},
        {"no viewer", fail_no_viewer, 1, -10000, 192},
        {"code", [](CMathValue* result) { fail_with_code(result, -3); }, 1, -3, 192},
        {"no value", set_no_value_result, -1, 0, 192},
    };
    for (const Case& c : cases) {
        CMathValue result = garbage_result();
        c.fail(&result);
        EXPECT_EQ(result.type, c.type) << c.name;
        EXPECT_EQ(result.quality, c.quality) << c.name;
        // The type decides which payload member is compared; a result of type -1 must still hold
        // the integer 0.
        if (c.type == 1 || c.type == -1) {
            EXPECT_EQ(result.payload.integer, static_cast<int32_t>(c.value)) << c.name;
        } else if (c.type == 2) {
            EXPECT_EQ(result.payload.real, c.value) << c.name;
        } else {
            EXPECT_EQ(result.payload.text[0], 0) << c.name;
        }
    }
}

// Two stubs as the handler table holds them.
constexpr BuiltinHandler unsupported = unsupported_stub<u"User1">;
constexpr BuiltinHandler not_for_ce = not_available_for_ce_stub<u"Pdf">;

TEST_F(BuiltinHelpersTest, StubsTraceTheirNameAndAnswerTheirFixedValue) {
    struct Case {
        BuiltinHandler stub;
        int32_t value;
        uint16_t quality;
        const char16_t* line;
    };
    const Case cases[] = {{unsupported, 0, 0, u"User1 function: unsupported."},
                          {not_for_ce, 1, 192, u"Pdf function is not available for CE"}};
    for (const Case& c : cases) {
        CMathValue result = garbage_result();
        test_support::TraceCapture trace;
        // With no arguments and a null array, a stub has to answer without reading either.
        c.stub(&result, 0, nullptr);
        EXPECT_EQ(result.type, 1) << to_utf8(c.line);
        EXPECT_EQ(result.payload.integer, c.value) << to_utf8(c.line);
        EXPECT_EQ(result.quality, c.quality) << to_utf8(c.line);
        // The count is asserted because the next check reads the first line.
        ASSERT_EQ(trace.lines.size(), 1u) << to_utf8(c.line);
        EXPECT_EQ(trace.lines[0], c.line);
    }
}

TEST_F(BuiltinHelpersTest, ArgumentsAreReadByTheirTypeField) {
    EXPECT_TRUE(is_integer(integer(5)));
    EXPECT_FALSE(is_integer(real(5.0)));
    // is_integer is narrower than is_number: a record of type 0 is a number but not an integer,
    // and type 7 counts as a number too, while the text 5 does not.
    EXPECT_FALSE(is_integer(of_type(0, 5)));
    EXPECT_TRUE(is_number(of_type(0, 5)));
    EXPECT_TRUE(is_number(of_type(7)));
    EXPECT_FALSE(is_number(text(u"5")));
    EXPECT_EQ(text_argument(text(u"abc")), u"abc");
    EXPECT_EQ(text_argument(integer(5)), u"");
    EXPECT_EQ(argument_string(real(2.5)), u"2.5");
    EXPECT_EQ(argument_string(integer(-7)), u"-7");
    // A text record without a terminator (no expression writes one) is read to its end.
    CMathValue unterminated = text(u"");
    std::fill(std::begin(unterminated.payload.text), std::end(unterminated.payload.text), u'z');
    EXPECT_EQ(text_argument(unterminated).size(), 1025u);
    CMathValue* arguments[] = {nullptr, nullptr};
    // The count comes first and the zero-based position last, so position 1 needs a count of at
    // least 2. A null array gives null even where the count is 2.
    EXPECT_EQ(optional_argument(1, arguments, 1), nullptr);
    EXPECT_EQ(optional_argument(2, arguments, 1), arguments[1]);
    EXPECT_EQ(optional_argument(2, nullptr, 0), nullptr);
}

TEST_F(BuiltinHelpersTest, TheLockFreeNumberReadersReadAsTheExportsDo) {
    // No expected numbers are written down: each reader has to agree with its export, also for
    // values beyond the integer range, NaN, texts with trailing letters and unusual types.
    const CMathValue arguments[] = {
        integer(-7),        integer(INT32_MIN), real(2.9),          real(-1e20),
        real(std::nan("")), text(u" 12.5abc"),  text(u"x"),         of_type(0, 5),
        of_type(-1, 9),     of_type(7, 12345),  real(2147483647.9), text(u"-3e2"),
    };
    for (const CMathValue& argument : arguments) {
        const std::string label = "type " + std::to_string(argument.type) + " \"" +
                                  to_utf8(argument_string(argument)) + "\"";
        EXPECT_EQ(argument_integer(argument), MTGetInteger(&argument)) << label;
        const double real_value = argument_real(argument);
        const double exported = MTGetReal(&argument);
        // NaN is unequal even to itself, so it needs a check of its own.
        if (std::isnan(exported))
            EXPECT_TRUE(std::isnan(real_value)) << label;
        else
            EXPECT_EQ(real_value, exported) << label;
    }
}

TEST_F(BuiltinHelpersTest, TagNamesResolveOnlyFromTexts) {
    CVar reference{};
    EXPECT_TRUE(resolve_tag_name(text(u"I"), reference));
    EXPECT_EQ(reference.tag, var(u"I").tag);
    // The tag is M and its member Speed, so this lower-case name also shows that letter case does
    // not matter.
    EXPECT_TRUE(resolve_tag_name(text(u"m[1].speed"), reference));
    EXPECT_NE(reference.member, 0);
    for (const CMathValue& argument : {text(u"Nothing"), text(u""), integer(1), real(1.0)}) {
        // The planted 99 shows that a failed lookup clears the tag number instead of leaving the
        // old one.
        reference.tag = 99;
        EXPECT_FALSE(resolve_tag_name(argument, reference));
        EXPECT_EQ(reference.tag, 0);
    }
}

TEST_F(BuiltinHelpersTest, TheArrayWalkStartsWhereTheNameSaysAndEndsAtTheLastElement) {
    set_text(u"Ptr", u"Arr[2]");
    struct Case {
        const char16_t* name;
        int index_tag_value;
        int start;
        int size;
        int count;
    };
    const Case cases[] = {
        {u"Arr", 0, 0, 10, 11},     {u"Arr[3]", 0, 3, 10, 8},     {u"Arr[10]", 0, 10, 10, 1},
        {u"Arr[Idx]", 4, 4, 10, 7}, {u"Arr[Idx]", -1, -1, 10, 0}, {u"Arr[Idx]", 11, 11, 10, 0},
        {u"I", 0, 0, 0, 1},         {u"M[1].Speed", 0, 1, 3, 3},  {u"@Ptr", 0, 2, 10, 9},
    };
    for (const Case& c : cases) {
        set_integer(u"Idx", c.index_tag_value);
        CTagArrayWalk walk;
        const std::string label =
            to_utf8(c.name) + " with Idx " + std::to_string(c.index_tag_value);
        ASSERT_TRUE(walk.open(text(c.name))) << label;
        EXPECT_EQ(walk.start(), c.start) << label;
        EXPECT_EQ(walk.size(), c.size) << label;
        EXPECT_EQ(walk.count(), c.count) << label;
    }
    CTagArrayWalk walk;
    // After a failed open the count is 0, so a loop over the walk does nothing.
    EXPECT_FALSE(walk.open(text(u"Nothing")));
    EXPECT_EQ(walk.count(), 0);
    EXPECT_FALSE(walk.open(integer(3)));
    EXPECT_FALSE(walk.holds(0));
}

TEST_F(BuiltinHelpersTest, TheArrayWalkReachesEveryElementOfItsRange) {
    // Each value tells its element number, so a read from the wrong place is noticed.
    for (int element = 0; element <= 10; ++element) {
        const std::u16string name = u"Arr[" + test_support::to_u16(std::to_string(element)) + u"]";
        set_integer(name.c_str(), 100 + element);
    }
    set_integer(u"Idx", 7);
    CTagArrayWalk walk;
    ASSERT_TRUE(walk.open(text(u"Arr[Idx]")));
    // With Idx at 7 the count is 10 - 7 + 1 = 4, and element(i) counts from the start: i = 0 reads
    // Arr[7], which holds 107, and i = 3 reads Arr[10], which holds 110.
    for (int i = 0; i < walk.count(); ++i) {
        const CVar element = walk.element(i);
        EXPECT_EQ(VXReadIntExt(&element, nullptr, nullptr), 107 + i) << i;
    }
    // Unlike element(), holds() takes the element number in the array, not the distance from the
    // start: 10 is accepted although the walk has only four elements.
    EXPECT_TRUE(walk.holds(10));
    EXPECT_FALSE(walk.holds(11));
    // A member of a class array: its elements are the member's.
    set_real(u"M[2].Speed", 2.5);
    // The same walk is opened again and must forget Arr; one step on from M[1].Speed is
    // M[2].Speed.
    ASSERT_TRUE(walk.open(text(u"M[1].Speed")));
    const CVar second = walk.element(1);
    double value = 0.0;
    VXReadDoubleExt(&second, &value, nullptr, nullptr);
    EXPECT_EQ(value, 2.5);
}

} // namespace
