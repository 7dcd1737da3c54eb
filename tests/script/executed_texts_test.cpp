// The executor's examples written as expression texts: compiled with MTCompile and run
// with MTExecute, as a host runs them, and a FOR/NEXT worksheet of compiled rows.
#include "alarms/alarms_runtime.h"
#include "exports/mt.h"

#include "tests/script/expression_blocks.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using test_support::ScriptSample;
using test_support::text_of;
using test_support::TraceCapture;

// Compiles expression texts with MTCompile, runs the blocks with MTExecute or MTExecuteList, and
// checks the result record, the trace, the events or the tags written. The compile helper returns
// a block, and execute adds a single run on a result filled with a pattern. The tests work on the
// tags that ScriptSample sets up, so the fixture must exist before a text that names a tag is
// compiled. Texts with FOR or CHANGED need the allow flag 1.
std::vector<uint8_t> compile(const char16_t* text, int allow = 0) {
    std::vector<uint8_t> block(2048, 0);
    int force = 1;
    EXPECT_EQ(MTCompile(text, block.data(), static_cast<int>(block.size()), allow, &force), 0)
        << test_support::to_utf8(text);
    return block;
}

CMathValue execute(const char16_t* text, int allow = 0) {
    const std::vector<uint8_t> block = compile(text, allow);
    CMathValue result = test_support::dirty_value();
    MTExecute(block.data(), &result, 0, 0, -1, nullptr);
    return result;
}

class ExecutedTextsTest : public ::testing::Test {
protected:
    ScriptSample sample;
};

TEST_F(ExecutedTextsTest, TheExamplesGiveTheirTypeValueAndQuality) {
    ScriptSample::set(u"A", 41);
    ScriptSample::set(u"B", 2);
    ScriptSample::set(u"Bad", 7, 0);
    struct Example {
        const char16_t* text;
        int type;
        std::u16string value; // as MTGetString gives it
        uint16_t quality;
    };
    // Type 1 is an integer, 2 a real and 3 a text. The shift -1 >> 28 fills with zeros, so
    // 0xFFFFFFFF becomes 15, and 1 << 33 takes the count modulo 32, so it shifts by 1 and gives 2.
    // The sum 0.1 + 0.2 equals 0.3 although the two doubles differ in their last bits. IF(1, A,
    // Bad) takes its value 41 from A but still gets quality 0 from the branch not chosen.
    const Example examples[] = {
        {u"\"ab\" + 1", 3, u"ab1", 192},
        {u"1 + 2.5", 2, u"3.5", 192},
        {u"7 / 2", 2, u"3.5", 192},
        {u"7 - 2", 1, u"5", 192},
        {u"\"ABC\" = \"abc\"", 1, u"1", 192},
        {u"0.1 + 0.2 = 0.3", 1, u"1", 192},
        {u"1 = 1.5 - 0.5", 1, u"1", 192},
        {u"-1 >> 28", 1, u"15", 192},
        {u"1 << 33", 1, u"2", 192},
        {u"5 / 0", 2, u"0", 0},
        {u"5 / 0 + 1", 2, u"1", 0},
        {u"IF(0, ABS(1), 5)", 1, u"5", 192},
        {u"IF(1, 5, ABS(1))", 1, u"5", 192},
        {u"IF(A > 40, A + 1, B)", 1, u"42", 192},
        {u"A + B * 2", 1, u"45", 192},
        {u"Bad + 1", 1, u"8", 0},
        {u"IF(1, A, Bad)", 1, u"41", 0},
        {u"0.1 * 3", 2, u"0.30000000000000004", 192},
        {u"2147483647 + 1", 1, u"-2147483648", 192},
        {u"NOT (A = 41) OR B = 2", 1, u"1", 192},
        {u"\"\"", 3, u"", 192},
        {u"", 0, u"0", 0},
    };
    for (const Example& e : examples) {
        TraceCapture trace;
        const CMathValue result = execute(e.text);
        EXPECT_EQ(result.type, e.type) << test_support::to_utf8(e.text);
        EXPECT_EQ(text_of(result), e.value) << test_support::to_utf8(e.text);
        EXPECT_EQ(result.quality, e.quality) << test_support::to_utf8(e.text);
        // ABS has no handler yet: it would trace that it is not available.
        EXPECT_FALSE(trace.holds(u"ABS")) << test_support::to_utf8(e.text);
    }
}

TEST_F(ExecutedTextsTest, DivisionByZeroTracesAndRaisesTheEvent) {
    CAlarmsRuntime& alarms = AlarmsRuntime();
    alarms.m_eventSettings.Enabled = 1;
    alarms.m_eventSettings.TypeEnabled[5] = 1;
    // Events left by earlier work would otherwise count in the size check below.
    alarms.m_recentEvents.clear();
    TraceCapture trace;
    const CMathValue result = execute(u"5 / 0");
    EXPECT_EQ(result.quality, 0);
    EXPECT_TRUE(trace.holds(u"Division by zero"));
    ASSERT_EQ(alarms.m_recentEvents.size(), 1u);
    EXPECT_EQ(alarms.m_recentEvents.front().Type, 6);
}

TEST_F(ExecutedTextsTest, ChangedAfterWrites) {
    // One block serves all three runs, with a write to A only between the first and the second.
    const std::vector<uint8_t> block = compile(u"CHANGED(A)", 1);
    CMathValue result{};
    MTExecute(block.data(), &result, 0, 0, -1, nullptr);
    EXPECT_EQ(result.payload.integer, 0);
    ScriptSample::set(u"A", 1);
    MTExecute(block.data(), &result, 0, 0, -1, nullptr);
    EXPECT_EQ(result.payload.integer, 1);
    VXTerminateChangedVar();
    MTExecute(block.data(), &result, 0, 0, -1, nullptr);
    EXPECT_EQ(result.payload.integer, 0);
}

TEST_F(ExecutedTextsTest, AForNextWorksheetOfCompiledRows) {
    ScriptSample::set(u"X", 10);
    ScriptSample::set_real(u"S", 0.0);
    // The rows keep bare pointers into these blocks, so the blocks must live until MTExecuteList
    // returns; growing a deque at its end leaves its elements in place.
    std::deque<std::vector<uint8_t>> blocks;
    auto row = [&](const char16_t* target, const char16_t* text) {
        blocks.push_back(compile(text, 1));
        return WorksheetRow{ScriptSample::var(target), blocks.back().data()};
    };
    std::vector<std::map<uint16_t, WorksheetRow>> rows(1);
    rows[0][0] = row(u"I", u"FOR(1, 3, 1)");
    rows[0][1] = row(u"X", u"X + I");
    rows[0][2] = row(u"R", u"FOR(0.5, 1, 0.25)");
    rows[0][3] = row(u"S", u"S + R");
    // Both rows with this target close a loop: the first the inner loop over R, the second the
    // outer loop over I.
    CVar next{};
    next.tag = 14;
    blocks.push_back(compile(u""));
    rows[0][4] = {next, blocks.back().data()};
    rows[0][5] = {next, blocks.back().data()};
    MTExecuteList(nullptr, &rows, nullptr, 0, 0, -1, 0, 0);
    EXPECT_EQ(ScriptSample::integer(u"I"), 4);
    EXPECT_EQ(ScriptSample::integer(u"X"), 16);
    EXPECT_EQ(ScriptSample::real(u"R"), 1.25);
    EXPECT_EQ(ScriptSample::real(u"S"), 3 * (0.5 + 0.75 + 1.0));
}

} // namespace
