// Tests of the expression executor: the operators with the language's type rules, IF and
// its untaken branches, calls and their argument-count check, tags with their quality,
// CHANGED, mnemonics, labelled constants, division by zero with its report and event, the
// conversions, and the refusal of corrupt blocks without reading outside them.
#include "alarms/alarms_runtime.h"
#include "exports/mt.h"
#include "foundation/record_pools.h"
#include "script/expression_executor.h"
#include "script/math_conversions.h"

#include "tests/script/expression_blocks.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using test_support::dirty_value;
using test_support::ExpressionBlock;
using test_support::ScriptSample;
using test_support::text_of;
using test_support::TraceCapture;

// Numbers of the functions as the call tokens carry them. They must agree with the function
// catalogue: number 4, for example, is the one whose refused call is traced under the name MOD
// below.
constexpr int function_if = 0;
constexpr int function_abs = 3;
constexpr int function_mod = 4;
constexpr int function_max = 11;

// Runs the block through the exported MTExecute rather than the executor itself. The result starts
// out dirty, so a field the executor fails to write shows up as a wrong value instead of a lucky
// zero. The defaults are the place that the error traces below quote as Group = 0, Item = 0, Task
// = -1.
CMathValue run(ExpressionBlock& block, int group = 0, int item = 0, int task = -1,
               const char16_t* screen = nullptr) {
    CMathValue result = dirty_value();
    MTExecute(block.data(), &result, group, item, task, screen);
    return result;
}

// GoogleTest builds a new fixture object for each test, so the sample is set up before each test
// body and destroyed after it.
class ExpressionExecutorTest : public ::testing::Test {
protected:
    ScriptSample sample;
};

// One expression with the value it must give. The type selects the field that is compared: 1 is an
// integer, 2 a real, 3 a text, and -1 means no value, for which only type and quality are checked.
struct Case {
    const char* name;
    std::function<void(ExpressionBlock&)> build;
    int type;
    // A double holds every 32-bit integer exactly, so INT_MIN and INT_MAX survive the cast back in
    // expect_case.
    double number; // the integer or the real
    std::u16string text;
    uint16_t quality;
};

// Runs one case in a fresh block and compares only the payload member that belongs to the expected
// type, since the others hold nothing meaningful. The checks are EXPECT, so one wrong case does
// not hide the cases after it; the name in the message tells which one failed.
void expect_case(const Case& c) {
    ExpressionBlock block;
    c.build(block);
    const CMathValue result = run(block);
    EXPECT_EQ(result.type, c.type) << c.name;
    EXPECT_EQ(result.quality, c.quality) << c.name;
    if (c.type == 1) {
        EXPECT_EQ(result.payload.integer, static_cast<int32_t>(c.number)) << c.name;
    } else if (c.type == 2) {
        EXPECT_DOUBLE_EQ(result.payload.real, c.number) << c.name;
    } else if (c.type == 3) {
        EXPECT_EQ(std::u16string(result.payload.text), c.text) << c.name;
    }
}

// The blocks are postfix: operands are pushed first and the operator takes them off the stack. Two
// integers stay an integer except in division, which gives a real even for 7 / 2 = 3.5; a real
// operand makes the sum real; a text operand turns + into joining.
TEST_F(ExpressionExecutorTest, OperatorsFollowTheTypeRules) {
    using B = ExpressionBlock;
    // Integer results wrap at 32 bits: 65536 * 65536 is 2^32, which leaves 0. Shift counts use
    // their low five bits, so 33 shifts by 1 and -1 by 31, and -1 shifted right by 28 with zeros
    // coming in is 15. Comparisons work to six decimals: 1.0000001 equals 1, while 1.0000004 and
    // 1.0000006 fall on different sides of the rounding. The logical operators do not truncate, so
    // 0.5 counts as true, but the bitwise ones do: 12.9 | 3 is 12 | 3 = 15.
    const Case cases[] = {
        {"text joins", [](B& b) { b.text(u"ab").integer(1).op(TokAdd); }, 3, 0, u"ab1", 192},
        {"text joins a real", [](B& b) { b.real(2.5).text(u"x").op(TokAdd); }, 3, 0, u"2.5x", 192},
        {"integer plus real", [](B& b) { b.integer(1).real(2.5).op(TokAdd); }, 2, 3.5, u"", 192},
        {"division is real", [](B& b) { b.integer(7).integer(2).op(TokDivide); }, 2, 3.5, u"", 192},
        {"integer minus", [](B& b) { b.integer(7).integer(2).op(TokSubtract); }, 1, 5, u"", 192},
        {"integer times", [](B& b) { b.integer(6).integer(7).op(TokMultiply); }, 1, 42, u"", 192},
        {"texts equal ignoring case", [](B& b) { b.text(u"ABC").text(u"abc").op(TokEqual); }, 1, 1,
         u"", 192},
        {"reals equal to six decimals",
         [](B& b) { b.real(0.1).real(0.2).op(TokAdd).real(0.3).op(TokEqual); }, 1, 1, u"", 192},
        {"integer equals a real",
         [](B& b) { b.integer(1).real(1.5).real(0.5).op(TokSubtract).op(TokEqual); }, 1, 1, u"",
         192},
        {"differ after the sixth decimal", [](B& b) { b.real(1.0000001).integer(1).op(TokEqual); },
         1, 1, u"", 192},
        {"reals apart keep their order", [](B& b) { b.real(2.5).real(2.500003).op(TokLess); }, 1, 1,
         u"", 192},
        {"a negative real below an integer", [](B& b) { b.real(-1.5).integer(-1).op(TokLess); }, 1,
         1, u"", 192},
        {"close reals part at the sixth decimal",
         [](B& b) { b.real(1.0000004).real(1.0000006).op(TokLess); }, 1, 1, u"", 192},
        {"large reals", [](B& b) { b.real(5e12).real(5e12 + 1).op(TokGreaterOrEqual); }, 1, 0, u"",
         192},
        {"NaN equals nothing", [](B& b) { b.real(std::nan("")).real(std::nan("")).op(TokEqual); },
         1, 0, u"", 192},
        {"NaN differs from itself",
         [](B& b) { b.real(std::nan("")).real(std::nan("")).op(TokNotEqual); }, 1, 1, u"", 192},
        {"texts compare as texts", [](B& b) { b.text(u"2").text(u"10").op(TokLess); }, 1, 0, u"",
         192},
        {"text against number compares texts", [](B& b) { b.text(u"b").text(u"A").op(TokGreater); },
         1, 1, u"", 192},
        {"not equal", [](B& b) { b.integer(2).integer(3).op(TokNotEqual); }, 1, 1, u"", 192},
        {"less or equal", [](B& b) { b.real(2.0).integer(2).op(TokLessOrEqual); }, 1, 1, u"", 192},
        {"greater or equal", [](B& b) { b.integer(1).integer(2).op(TokGreaterOrEqual); }, 1, 0, u"",
         192},
        {"shift right brings zeros",
         [](B& b) { b.integer(1).op(TokNegate).integer(28).op(TokShiftRight); }, 1, 15, u"", 192},
        {"shift left modulo 32", [](B& b) { b.integer(1).integer(33).op(TokShiftLeft); }, 1, 2, u"",
         192},
        {"shift by 32 is by 0", [](B& b) { b.integer(5).integer(32).op(TokShiftRight); }, 1, 5, u"",
         192},
        {"shift by -1 is by 31", [](B& b) { b.integer(1).integer(-1).op(TokShiftLeft); }, 1,
         INT_MIN, u"", 192},
        {"sum wraps", [](B& b) { b.integer(INT_MAX).integer(1).op(TokAdd); }, 1, INT_MIN, u"", 192},
        {"difference wraps", [](B& b) { b.integer(INT_MIN).integer(1).op(TokSubtract); }, 1,
         INT_MAX, u"", 192},
        {"product wraps", [](B& b) { b.integer(65536).integer(65536).op(TokMultiply); }, 1, 0, u"",
         192},
        {"INT_MIN times -1 wraps", [](B& b) { b.integer(INT_MIN).integer(-1).op(TokMultiply); }, 1,
         INT_MIN, u"", 192},
        {"negated INT_MIN wraps", [](B& b) { b.integer(INT_MIN).op(TokNegate); }, 1, INT_MIN, u"",
         192},
        {"INT_MIN / -1 is real", [](B& b) { b.integer(INT_MIN).integer(-1).op(TokDivide); }, 2,
         2147483648.0, u"", 192},
        {"negated real", [](B& b) { b.real(1.5).op(TokNegate); }, 2, -1.5, u"", 192},
        {"negated text is real", [](B& b) { b.text(u"4x").op(TokNegate); }, 2, -4, u"", 192},
        {"complement", [](B& b) { b.integer(0).op(TokComplement); }, 1, -1, u"", 192},
        {"bitwise and", [](B& b) { b.integer(12).integer(10).op(TokBitAnd); }, 1, 8, u"", 192},
        {"bitwise or of reals", [](B& b) { b.real(12.9).integer(3).op(TokBitOr); }, 1, 15, u"",
         192},
        {"bitwise xor", [](B& b) { b.integer(12).integer(10).op(TokBitXor); }, 1, 6, u"", 192},
        {"NOT of 0", [](B& b) { b.integer(0).op(TokNot); }, 1, 1, u"", 192},
        {"NOT of a text reads its number", [](B& b) { b.text(u"0").op(TokNot); }, 1, 1, u"", 192},
        {"NOT of a real", [](B& b) { b.real(0.5).op(TokNot); }, 1, 0, u"", 192},
        {"AND of reals", [](B& b) { b.integer(2).real(0.5).op(TokAnd); }, 1, 1, u"", 192},
        {"AND of integers", [](B& b) { b.integer(2).integer(0).op(TokAnd); }, 1, 0, u"", 192},
        {"OR", [](B& b) { b.integer(0).integer(3).op(TokOr); }, 1, 1, u"", 192},
        {"XOR", [](B& b) { b.real(0.4).integer(0).op(TokXor); }, 1, 1, u"", 192},
        {"XOR of two truths", [](B& b) { b.integer(1).integer(1).op(TokXor); }, 1, 0, u"", 192},
        {"labelled number", [](B& b) { b.labelled(u"Lim:100"); }, 2, 100, u"", 192},
        {"labelled text", [](B& b) { b.labelled(u"Msg:\"Hi there\""); }, 3, 0, u"Hi there", 192},
        {"labelled without colon", [](B& b) { b.labelled(u"plain"); }, 2, 0, u"", 192},
        {"FOR mark does nothing", [](B& b) { b.code(TokFor).integer(3); }, 1, 3, u"", 192},
    };
    for (const Case& c : cases)
        expect_case(c);
}

// An IF is laid out as condition, condition mark, first branch, THEN mark, second branch, ELSE
// mark, and last the call of function 0 with its argument count. The marks let the executor skip a
// branch, and the call at the end leaves the chosen value.
TEST_F(ExpressionExecutorTest, IfTakesOneBranchAndRunsNothingOfTheOther) {
    using B = ExpressionBlock;
    const Case cases[] = {
        {"IF(0, ABS(1), 5)",
         [](B& b) {
             // The condition is 0, so the walk must pass over both the pushed 1 and the ABS call,
             // and go on at the 5 behind the THEN mark.
             b.integer(0).code(TokIfCondition).integer(1).call(function_abs, 1).code(TokIfThen);
             b.integer(5).code(TokIfElse).call(function_if, 3);
         },
         1, 5, u"", 192},
        {"IF(1, 5, ABS(1))",
         [](B& b) {
             // The mirror case: the first branch is taken, and the call to be skipped stands
             // between the THEN and ELSE marks.
             b.integer(1).code(TokIfCondition).integer(5).code(TokIfThen).integer(1);
             b.call(function_abs, 1).code(TokIfElse).call(function_if, 3);
         },
         1, 5, u"", 192},
        {"IF(1, 7)",
         [](B& b) {
             // The two-argument form has no ELSE mark; the call with count 2 follows the THEN mark
             // directly.
             b.integer(1).code(TokIfCondition).integer(7).code(TokIfThen).call(function_if, 2);
         },
         1, 7, u"", 192},
        {"IF(0, 7) has no value",
         [](B& b) {
             // With a false condition and no second branch there is nothing to return, so the type
             // is -1. This is not an error: the quality stays 192.
             b.integer(0).code(TokIfCondition).integer(7).code(TokIfThen).call(function_if, 2);
         },
         -1, 0, u"", 192},
        {"nested IF(1, IF(0, 1, 2), 3)",
         [](B& b) {
             // The inner IF lies wholly inside the first branch of the outer one, so its marks
             // must be matched to their own level. The inner condition 0 selects 2, the outer
             // condition 1 passes that 2 on, and the 3 is skipped.
             b.integer(1).code(TokIfCondition);
             b.integer(0).code(TokIfCondition).integer(1).code(TokIfThen).integer(2);
             b.code(TokIfElse).call(function_if, 3).code(TokIfThen).integer(3);
             b.code(TokIfElse).call(function_if, 3);
         },
         1, 2, u"", 192},
        {"IF() has no value", [](B& b) { b.call(function_if, 0); }, -1, 0, u"", 192},
        // The else part starts with a call token 1024 that is no two-argument IF.
        {"IF(1, 2, IF())",
         [](B& b) {
             b.integer(1).code(TokIfCondition).integer(2).code(TokIfThen).call(function_if, 0);
             b.code(TokIfElse).call(function_if, 3);
         },
         1, 2, u"", 192},
        {"IF(0, 2, IF()) takes the empty value",
         [](B& b) {
             // Here the branch with the empty IF is the one taken, so its missing value becomes
             // the result of the outer IF, still with quality 192.
             b.integer(0).code(TokIfCondition).integer(2).code(TokIfThen).call(function_if, 0);
             b.code(TokIfElse).call(function_if, 3);
         },
         -1, 0, u"", 192},
        {"an operator in the untaken branch gives 0",
         [](B& b) {
             // Had 1 / 0 been carried out, it would have traced a message and brought the quality
             // down to 0. The expected quality of 192 and the empty trace together show that it
             // was not.
             b.integer(0).code(TokIfCondition).integer(1).integer(0).op(TokDivide);
             b.code(TokIfThen).integer(4).code(TokIfElse).call(function_if, 3);
         },
         1, 4, u"", 192},
    };
    for (const Case& c : cases) {
        // The capture is made inside the loop so that the lines of one case cannot be counted
        // against the next.
        TraceCapture trace;
        expect_case(c);
        // Neither ABS nor a division ran.
        EXPECT_TRUE(trace.lines.empty()) << c.name << ": " << trace.lines.size();
    }
}

// A refused count is told apart from a function number that is not in the catalogue: this one
// gives an empty text of type 3, the other gives type -1. Both have quality 0.
TEST_F(ExpressionExecutorTest, ACallWithACountTheCatalogueRefusesGivesAnEmptyBadText) {
    TraceCapture trace;
    ExpressionBlock block;
    // MOD gets one argument, and that one value is on the stack, so the refusal comes from the
    // count and not from a stack that runs empty.
    block.integer(1).call(function_mod, 1);
    const CMathValue result = run(block);
    EXPECT_EQ(result.type, 3);
    EXPECT_EQ(std::u16string(result.payload.text), u"");
    EXPECT_EQ(result.quality, 0);
    EXPECT_TRUE(
        trace.holds(u"Script error, invalid number of parameters specified for function: MOD"));
}

TEST_F(ExpressionExecutorTest, CallsTakeTheirArgumentsFirstArgumentFirst) {
    // All eight values go to the call, the greatest pushed first, and the stack then
    // holds the call's one value.
    TraceCapture trace;
    ExpressionBlock block;
    // The 10 lies at the bottom under 1 to 7. A call that took only the upper seven values would
    // answer 7 and leave the 10 behind, which would also trace that the stack has more than one
    // element.
    block.integer(10);
    for (int i = 1; i < 8; ++i)
        block.integer(i);
    block.call(function_max, 8);
    const CMathValue result = run(block);
    EXPECT_EQ(result.type, 1);
    EXPECT_EQ(result.payload.integer, 10);
    EXPECT_FALSE(trace.holds(u"stack has"));
}

// Each block below checks one route by which a tag's type or quality reaches the result. Quality
// is carried beside the value and does not stop the calculation.
TEST_F(ExpressionExecutorTest, TagsAreReadByTheirTypeAndTheirQualityTravels) {
    ScriptSample::set(u"A", 41);
    ScriptSample::set_real(u"R", 0.25);
    ScriptSample::set_text(u"T", u"pump");
    // The third argument is the quality. With the value 3 and quality 0, the sum further down is
    // still worked out as 3 + 1 = 4, but its quality is 0.
    ScriptSample::set(u"Bad", 3, 0);
    {
        ExpressionBlock block;
        block.tag(u"A").integer(1).op(TokAdd);
        const CMathValue result = run(block);
        EXPECT_EQ(result.type, 1);
        EXPECT_EQ(result.payload.integer, 42);
        EXPECT_EQ(result.quality, 192);
    }
    {
        ExpressionBlock block;
        // The real is written out as 0.25 before joining, so the result is a text although only
        // one operand was one.
        block.tag(u"R").tag(u"T").op(TokAdd);
        const CMathValue result = run(block);
        EXPECT_EQ(std::u16string(result.payload.text), u"0.25pump");
    }
    {
        ExpressionBlock block;
        block.tag(u"Bad").integer(1).op(TokAdd);
        const CMathValue result = run(block);
        EXPECT_EQ(result.payload.integer, 4);
        EXPECT_EQ(result.quality, 0);
    }
    {
        // IF(1, A, Bad): the untaken argument's quality counts too.
        ExpressionBlock block;
        block.integer(1).code(TokIfCondition).tag(u"A").code(TokIfThen).tag(u"Bad");
        block.code(TokIfElse).call(function_if, 3);
        const CMathValue result = run(block);
        EXPECT_EQ(result.type, 1);
        EXPECT_EQ(result.payload.integer, 41);
        EXPECT_EQ(result.quality, 0);
    }
    {
        // A reference that does not resolve reads 0 with quality 0.
        CVar missing{};
        missing.tag = 999;
        ExpressionBlock block;
        block.tag(missing);
        const CMathValue result = run(block);
        EXPECT_EQ(result.payload.integer, 0);
        EXPECT_EQ(result.quality, 0);
    }
}

// The same block is run three times, so the differing answers can only come from the state of the
// tag and not from the expression.
TEST_F(ExpressionExecutorTest, ChangedSeesTheWritesOfTheCycle) {
    ExpressionBlock block;
    block.changed(u"A");
    EXPECT_EQ(run(block).payload.integer, 0);
    // The write marks A as changed within the current cycle, and the next run sees it.
    ScriptSample::set(u"A", 5);
    const CMathValue changed = run(block);
    EXPECT_EQ(changed.type, 1);
    EXPECT_EQ(changed.payload.integer, 1);
    EXPECT_EQ(changed.quality, 192);
    // Ends the cycle. After it the earlier write no longer counts as a change, although A still
    // holds 5.
    VXTerminateChangedVar();
    EXPECT_EQ(run(block).payload.integer, 0);
}

// A division by zero has three effects that are checked separately: a real 0 with quality 0 as the
// value, a traced message, and an event that depends on the alarm settings.
TEST_F(ExpressionExecutorTest, DivisionByZeroIsReportedAndRaisesASystemWarning) {
    CAlarmsRuntime& alarms = AlarmsRuntime();
    alarms.m_eventSettings.Enabled = 1;
    // The switches are indexed from 0 while event types count from 1, so entry 5 governs the type
    // 6 that is expected below.
    alarms.m_eventSettings.TypeEnabled[5] = 1;
    // The runtime is shared with code outside this test, so old events are dropped first;
    // otherwise the count of exactly one would depend on what ran before.
    alarms.m_recentEvents.clear();
    {
        TraceCapture trace;
        ExpressionBlock block;
        block.integer(5).integer(0).op(TokDivide);
        const CMathValue result = run(block);
        EXPECT_EQ(result.type, 2);
        EXPECT_EQ(result.payload.real, 0.0);
        EXPECT_EQ(result.quality, 0);
        EXPECT_TRUE(trace.holds(u"Division by zero"));
        // This is an ASSERT because the next lines call back(), which must not be done on an empty
        // list.
        ASSERT_EQ(alarms.m_recentEvents.size(), 1u);
        EXPECT_EQ(alarms.m_recentEvents.back().Type, 6);
        EXPECT_EQ(alarms.m_recentEvents.back().Message.GetString(),
                  std::u16string(u"Division by zero"));
    }
    {
        // The enclosing expression still completes.
        ExpressionBlock block;
        // The division leaves a real 0 on the stack and the addition makes it 1.0. The result is
        // therefore real although both remaining operands were written as integers, and the
        // quality of 0 is kept.
        block.integer(5).integer(0).op(TokDivide).integer(1).op(TokAdd);
        const CMathValue result = run(block);
        EXPECT_EQ(result.type, 2);
        EXPECT_EQ(result.payload.real, 1.0);
        EXPECT_EQ(result.quality, 0);
    }
    // With type 6 off the message is still traced, but no event is raised.
    alarms.m_eventSettings.TypeEnabled[5] = 0;
    // The block just above divided by zero too and may have added its own event, so the list is
    // emptied again before checking that none is raised.
    alarms.m_recentEvents.clear();
    TraceCapture trace;
    ExpressionBlock block;
    // The divisor is a text, which is read as the number 0 before dividing, so it counts as a
    // division by zero as well.
    block.real(1.5).text(u"0").op(TokDivide);
    run(block);
    EXPECT_TRUE(trace.holds(u"Division by zero"));
    EXPECT_TRUE(alarms.m_recentEvents.empty());
}

TEST_F(ExpressionExecutorTest, TheDivisionByZeroMessageNamesTheTaskAndThePlace) {
    // The task must exist for its name to be found. If no task number is given out, the test stops
    // here, since nearly all the expected texts start with that name.
    const int task = VXTaskInit2(u"Math", 1, 0, u"host");
    ASSERT_GE(task, 0);
    struct Place {
        CExecutionPlace place;
        std::u16string message;
    };
    // The fields are group, item, task and screen. A screen name that is neither null nor empty
    // takes the place of the group and line, and the items -1 to -4 then select a part of the
    // screen. Without a screen, item -1 is the group's header and group -1 leaves just the task
    // name. The last two rows use task numbers that yield no name, and then the place is left out
    // as well.
    const Place places[] = {
        {{2, 4, task, nullptr}, u"Math: Group 3, Line 5 (Division by zero)"},
        {{2, -1, task, nullptr}, u"Math: Group 3, Header (Division by zero)"},
        {{-1, 0, task, nullptr}, u"Math:(Division by zero)"},
        {{0, -1, task, u"Main"}, u"Math: Main (Division by zero)"},
        {{0, -2, task, u"Main"}, u"Math: Main, Screen Logics - Open (Division by zero)"},
        {{0, -3, task, u"Main"}, u"Math: Main, Screen Logics - While Open (Division by zero)"},
        {{0, -4, task, u"Main"}, u"Math: Main, Screen Logics - Close (Division by zero)"},
        {{0, 7, task, u"Main"}, u"Math: Main, Object (Division by zero)"},
        {{0, 7, task, u""}, u"Math: Group 1, Line 8 (Division by zero)"},
        {{0, 7, 63, u"Main"}, u"Division by zero"},
        {{0, 7, 64, u"Main"}, u"Division by zero"},
    };
    for (const Place& p : places)
        EXPECT_EQ(DivisionByZeroMessage(p.place), p.message) << test_support::to_utf8(p.message);
    // Ends the task so that it is not still registered when later tests run.
    VXTaskEnd(task);
}

// A mnemonic is looked up in the properties of the screen passed to the execution. If there is no
// screen, or the screen does not define it, the default stored in the expression is used.
TEST_F(ExpressionExecutorTest, MnemonicsComeFromTheScreenOrTheirDefault) {
    // Without this screen the lookups would fall back to their defaults and fail in a misleading
    // way, so the test stops if it is not added.
    ASSERT_EQ(VXAddScreen(u"Main", u"#Lim: 7 #Msg: \"Hi\" #Tag: B #K: 2"), 1);
    // A and B hold different values, so the text 12 or 3 tells whether the screen's tag or the
    // default tag was read.
    ScriptSample::set(u"B", 12);
    ScriptSample::set(u"A", 3);
    for (int i = 0; i < 5; ++i) {
        CVar element = ScriptSample::var(u"Arr");
        // A constant element number is stored negated in the reference. Element 2 is written
        // through index -2 and receives 102, the value that #K: 2 must find.
        element.index = static_cast<int16_t>(-i);
        VXWriteInt(&element, 100 + i, -1);
    }
    struct Mnemonic {
        const char* name;
        std::function<void(ExpressionBlock&)> build;
        const char16_t* screen;
        std::u16string text;
    };
    // The results are compared as text, so that one table can hold numbers, texts and tags alike.
    // An index whose mnemonic is not found falls back to element 0, which holds 100.
    const Mnemonic cases[] = {
        {"number from the screen", [](ExpressionBlock& b) { b.mnemonic(u"#Lim", 1.5); }, u"Main",
         u"7"},
        {"number default", [](ExpressionBlock& b) { b.mnemonic(u"#Lim", 1.5); }, nullptr, u"1.5"},
        {"text from the screen", [](ExpressionBlock& b) { b.mnemonic(u"#Msg", 0); }, u"Main",
         u"Hi"},
        {"text default", [](ExpressionBlock& b) { b.mnemonic_text(u"#Note", u"dflt"); }, u"Main",
         u"dflt"},
        {"tag from the screen",
         [](ExpressionBlock& b) { b.mnemonic_tag(u"#Tag", ScriptSample::var(u"A")); }, u"Main",
         u"12"},
        {"tag default",
         [](ExpressionBlock& b) { b.mnemonic_tag(u"#Tag", ScriptSample::var(u"A")); }, nullptr,
         u"3"},
        {"index from the screen",
         [](ExpressionBlock& b) { b.tag_with_mnemonic_index(ScriptSample::var(u"Arr"), u"#K"); },
         u"Main", u"102"},
        {"index without the mnemonic",
         [](ExpressionBlock& b) { b.tag_with_mnemonic_index(ScriptSample::var(u"Arr"), u"#K"); },
         nullptr, u"100"},
    };
    for (const Mnemonic& c : cases) {
        ExpressionBlock block;
        c.build(block);
        const CMathValue result = run(block, 0, 0, -1, c.screen);
        EXPECT_EQ(text_of(result), c.text) << c.name;
    }
    // Removes the screen again, as its definitions live outside the fixture and would otherwise
    // remain after the test.
    VXRemoveScreen(u"Main");
}

TEST_F(ExpressionExecutorTest, ConversionsOfValues) {
    // One value is reused through the whole test, so each setter must fully replace what the one
    // before it left, including a change from text to number and back.
    CMathValue value = dirty_value();
    struct Real {
        double real;
        int32_t integer;
        std::u16string text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Conversion to integer cuts toward zero, so -2.9 gives -2, and stops at the limits instead of
    // wrapping: 1e20 and infinity give INT_MAX. NaN gives 0. The text form is written out in full
    // and has no exponent, even for 1e-25.
    const Real reals[] = {
        {1e20, INT_MAX, u"100000000000000000000"},
        {-1e20, INT_MIN, u"-100000000000000000000"},
        {-2.9, -2, u"-2.9"},
        {2.5, 2, u"2.5"},
        {3.0, 3, u"3"},
        {0.5, 0, u"0.5"},
        {100.0, 100, u"100"},
        {0.1, 0, u"0.1"},
        {1e-25, 0, u"0.0000000000000000000000001"},
        {2147483647.9, INT_MAX, u"2147483647.9"},
        {-2147483648.9, INT_MIN, u"-2147483648.9"},
        {nan, 0, u"nan"},
        {std::numeric_limits<double>::infinity(), INT_MAX, u"inf"},
    };
    for (const Real& r : reals) {
        SetMathReal(value, r.real);
        EXPECT_EQ(MTGetInteger(&value), r.integer) << r.real;
        EXPECT_EQ(text_of(value), r.text) << r.real;
        // NaN does not compare equal even to itself, so reading it back cannot be checked with
        // EXPECT_EQ.
        if (!std::isnan(r.real)) {
            EXPECT_EQ(MTGetReal(&value), r.real);
        }
    }
    // A text gives the number it begins with, here 12, and 0 if it begins with none. Asking for a
    // number does not alter the stored text.
    SetMathText(value, u"12abc");
    EXPECT_EQ(MTGetInteger(&value), 12);
    EXPECT_EQ(MTGetReal(&value), 12.0);
    EXPECT_EQ(text_of(value), u"12abc");
    SetMathText(value, u"abc");
    EXPECT_EQ(MTGetInteger(&value), 0);
    SetMathInteger(value, -42);
    EXPECT_EQ(MTGetReal(&value), -42.0);
    EXPECT_EQ(text_of(value), u"-42");
    // A missing value still reads as 0 or as an empty text, so callers of the getters need no
    // check of their own for type -1.
    SetMathNoValue(value);
    EXPECT_EQ(MTGetInteger(&value), 0);
    EXPECT_EQ(MTGetReal(&value), 0.0);
    EXPECT_EQ(text_of(value), u"");
}

// An empty expression is not an error, hence no trace, but it has no good quality either. Its type
// is 0, which differs from the -1 of an IF without a value. As the result starts dirty, the zeros
// prove that the loop fields are cleared too.
TEST_F(ExpressionExecutorTest, AnEmptyBlockClearsTheResultWithoutATrace) {
    TraceCapture trace;
    ExpressionBlock block;
    const CMathValue result = run(block);
    EXPECT_EQ(result.type, 0);
    EXPECT_EQ(result.payload.integer, 0);
    EXPECT_EQ(result.quality, 0);
    EXPECT_EQ(result.first_pass, 0);
    EXPECT_EQ(result.loop_ended, 0);
    EXPECT_TRUE(trace.lines.empty());
}

// Whatever is wrong with the stream, the quality must end as 0. Most cases give the cleared type
// 0; the exceptions are spelled out in the table, such as leftover values, where the bottom one is
// still returned.
TEST_F(ExpressionExecutorTest, MalformedStreamsAreExecutionErrors) {
    struct Malformed {
        const char* name;
        std::function<void(ExpressionBlock&)> build;
        // A piece of the expected message. If it is left empty, only the type and quality of the
        // case are checked.
        std::u16string trace;
        int type;
        // The value pushed first, which becomes the result when several are left on the stack.
        int32_t bottom; // when type is 1
    };
    // Positions count from behind the header and are taken after the token was read: an integer
    // uses 2 + 4 bytes, the unknown token 2 more, so 77 is reported at position 8.
    const Malformed cases[] = {
        {"unknown token", [](ExpressionBlock& b) { b.integer(1).code(77); },
         u"VOXAPI.DLL: Invalid token = 77, pos = 8", 0, 0},
        {"integer cut short",
         [](ExpressionBlock& b) {
             // The integer token calls for four bytes but only two follow, so the stream is 2 + 2
             // = 4 bytes long, the nExpSize in the message.
             b.code(TokInteger).raw({1, 0});
         },
         u"Execution error: pos = 5, nExpSize = 4, Group = 0, Item = 0, Task = -1.", 0, 0},
        {"text without its end",
         [](ExpressionBlock& b) {
             // The bytes FF FE mark a UTF-16 text. One character follows and no terminating zero,
             // so the search for the end must stop at the end of the block.
             b.code(TokText).raw({0xFF, 0xFE, 'a', 0});
         },
         u"VOXAPI.DLL: Invalid token = 4, pos = 2", 0, 0},
        {"8-bit text without its end",
         [](ExpressionBlock& b) {
             // Without the FF FE mark the text is read as 8-bit characters, which takes a
             // different path to the same missing terminator.
             b.code(TokText).raw({'a', 'b'});
         },
         u"stack has no elements", 0, 0},
        {"tag cut short",
         [](ExpressionBlock& b) {
             b.code(TokTag).raw({1, 0, 0});
         },
         u"stack has no elements", 0, 0},
        {"mnemonic cut short",
         [](ExpressionBlock& b) {
             b.code(TokMnemonic).raw({1, 0xFF, 0xFF, 0xFF, 0x7F});
         },
         u"stack has no elements", 0, 0},
        {"operator without operands", [](ExpressionBlock& b) { b.integer(1).op(TokAdd); },
         u"stack has no elements", 0, 0},
        {"call taking more than the stack", [](ExpressionBlock& b) { b.integer(1).call(3, 2); },
         u"stack has no elements", 0, 0},
        {"call with a negative count", [](ExpressionBlock& b) { b.call(9, -1); },
         u"stack has no elements", 0, 0},
        {"two values left", [](ExpressionBlock& b) { b.integer(1).integer(2); },
         u"Math::Execution error, stack has more than 1 element", 1, 1},
        {"THEN mark without IF", [](ExpressionBlock& b) { b.integer(1).code(TokIfThen); },
         u"stack has no elements", 0, 0},
        {"FOR step with two arguments",
         [](ExpressionBlock& b) {
             // The two raw bytes are the argument count, low byte first, so the step claims two
             // arguments. It is refused in the same way as a call with a wrong count: an empty
             // text of type 3.
             b.integer(1).integer(2).code(TokForStep).raw({2, 0});
         },
         u"invalid number of parameters specified for function: FOR", 3, 0},
        {"function number the catalogue skips", [](ExpressionBlock& b) { b.call(97, 0); },
         u"Script error, invalid function number: 97", -1, 0},
        {"number beyond the catalogue", [](ExpressionBlock& b) { b.call(500, 0); }, u"", -1, 0},
        {"operator through a call token", [](ExpressionBlock& b) { b.call(2048, 0); }, u"", -1, 0},
    };
    for (const Malformed& c : cases) {
        TraceCapture trace;
        ExpressionBlock block;
        c.build(block);
        const CMathValue result = run(block);
        EXPECT_EQ(result.type, c.type) << c.name;
        EXPECT_EQ(result.quality, 0) << c.name;
        if (c.type == 1) {
            EXPECT_EQ(result.payload.integer, c.bottom) << c.name;
        }
        EXPECT_TRUE(c.trace.empty() || trace.holds(c.trace)) << c.name;
    }
}

TEST_F(ExpressionExecutorTest, TheStackAndTheBranchLevelsAreBounded) {
    {
        TraceCapture trace;
        ExpressionBlock block;
        // Each integer takes 6 bytes, so 70 make 420. The stack holds 64, and the run stops at 64
        // * 6 = 384, as the second message says. Counting from 1 makes the bottom value 1, which
        // cannot be mistaken for a cleared result.
        for (int i = 0; i < 70; ++i)
            block.integer(i + 1);
        const CMathValue result = run(block);
        EXPECT_EQ(result.type, 1);
        EXPECT_EQ(result.payload.integer, 1);
        EXPECT_EQ(result.quality, 0);
        EXPECT_TRUE(trace.holds(u"Math::Execution error, stack has more than 64 elements"));
        EXPECT_TRUE(trace.holds(u"Execution error: pos = 384, nExpSize = 420"));
    }
    {
        TraceCapture trace;
        ExpressionBlock block;
        block.integer(1);
        // Opens 70 branch levels without closing one. The exact limit is not pinned down here,
        // only that going past it ends as an execution error.
        for (int i = 0; i < 70; ++i)
            block.code(TokIfCondition);
        const CMathValue result = run(block);
        EXPECT_EQ(result.quality, 0);
        EXPECT_TRUE(trace.holds(u"Execution error"));
    }
}

// Two limits apply to a walk: the size field in the block and, when ExecuteExpression is called
// directly, the number of bytes the caller says it has. The smaller one must win.
TEST_F(ExpressionExecutorTest, ReadsStayInsideTheBlockThatWasGiven) {
    // The size field claims more bytes than the caller has: the walk stops at what is
    // there and the execution is an error.
    ExpressionBlock block;
    block.integer(1).integer(2).op(TokAdd);
    // Called for its effect on the block, before the bytes are copied out; the returned pointer is
    // not needed.
    block.data();
    std::vector<uint8_t> bytes = block.bytes();
    // Only the low byte of the size is changed; the high byte is already 0 for so short a block.
    // The claimed 200 bytes less the 4 of the header give the 196 in the expected message.
    bytes[0] = 200;
    TraceCapture trace;
    CMathValue result = dirty_value();
    // Ten bytes cover the header and the first integer, 4 + 6, so the walk ends cleanly between
    // two tokens and must still be judged an error because the claimed size was not reached.
    ExecuteExpression(bytes.data(), 10, result, CExecutionPlace{});
    EXPECT_EQ(result.quality, 0);
    EXPECT_TRUE(trace.holds(u"nExpSize = 196"));
    // A size field below the header is an error, not a read before the block.
    bytes[0] = 2;
    bytes[1] = 0;
    result = dirty_value();
    // MTExecute is given no length, so the size field is all it can go by. A size of 2 is less
    // than the header, and taking the header off would give -2.
    MTExecute(bytes.data(), &result, 0, 0, -1, nullptr);
    EXPECT_EQ(result.type, 0);
    EXPECT_EQ(result.quality, 0);
}

// This entry point runs a single operation on values the caller has ready, with no token stream.
// Operators and catalogue functions share one numbering, so both can be passed as the first
// argument.
TEST_F(ExpressionExecutorTest, HalvetFunctionRunsOneOperationOnPreparedValues) {
    CMathValue left = dirty_value();
    CMathValue right = dirty_value();
    SetMathInteger(left, 7);
    SetMathInteger(right, 2);
    // Both operands have quality 0, yet the result is expected to keep 192: weighing the quality
    // of the arguments is left to the caller.
    left.quality = right.quality = 0; // not judged here
    CMathValue* arguments[] = {&left, &right};
    CMathValue result = dirty_value();
    result.quality = 192;
    MTExecuteHalvetFunction(OpSubtract, arguments, 2, &result, 0, 0, -1, nullptr);
    EXPECT_EQ(result.type, 1);
    EXPECT_EQ(result.payload.integer, 5);
    EXPECT_EQ(result.quality, 192);
    MTExecuteHalvetFunction(OpDivide, arguments, 2, &result, 0, 0, -1, nullptr);
    EXPECT_EQ(result.payload.real, 3.5);
    // Put back to 192 before the next call, since an operation can lower the quality and a value
    // left over from an earlier call would blur the check.
    result.quality = 192;
    // With prepared values there are no branches to skip. The first argument, 7, is the condition,
    // and as it is not 0 the second argument, 2, is the result.
    MTExecuteHalvetFunction(function_if, arguments, 2, &result, 0, 0, -1, nullptr);
    EXPECT_EQ(result.payload.integer, 2);
    // An operator given too few values gives no value.
    result.quality = 192;
    MTExecuteHalvetFunction(OpAdd, arguments, 1, &result, 0, 0, -1, nullptr);
    EXPECT_EQ(result.type, -1);
    EXPECT_EQ(result.quality, 0);
}

// The result record is also an input here: first_pass and loop_variable are set by the caller
// before the step, and loop_ended comes back from it. The arguments are start, end and step.
TEST_F(ExpressionExecutorTest, TheForStepCountsUpAndDownFromItsLoopVariable) {
    struct Step {
        const char* name;
        std::function<void(ExpressionBlock&)> build;
        int first_pass;
        int current; // the loop variable I before the step
        int type;
        double value;
        int ended;
    };
    // On the first pass the start value is given and the loop variable ignored, which is why it
    // holds an unrelated 9. Later passes add the step to the variable: 3 + 1 = 4 is beyond the end
    // 3, so the loop has ended. With step -1 the test is reversed: 2 - 1 = 1 still reaches the end
    // 1, but 1 - 1 = 0 does not.
    const Step steps[] = {
        {"first pass gives the start",
         [](ExpressionBlock& b) { b.code(TokFor).integer(1).integer(3).integer(1).for_step(); }, 1,
         9, 1, 1, 0},
        {"start beyond the end",
         [](ExpressionBlock& b) { b.code(TokFor).integer(5).integer(3).integer(1).for_step(); }, 1,
         9, 1, 5, 1},
        {"next pass adds the step",
         [](ExpressionBlock& b) { b.code(TokFor).integer(1).integer(3).integer(1).for_step(); }, 0,
         3, 1, 4, 1},
        {"counting down",
         [](ExpressionBlock& b) { b.code(TokFor).integer(3).integer(1).integer(-1).for_step(); }, 0,
         2, 1, 1, 0},
        {"counting down past the end",
         [](ExpressionBlock& b) { b.code(TokFor).integer(3).integer(1).integer(-1).for_step(); }, 0,
         1, 1, 0, 1},
        {"reals",
         [](ExpressionBlock& b) { b.code(TokFor).integer(0).integer(1).real(0.5).for_step(); }, 0,
         1, 2, 1.5, 1},
    };
    for (const Step& s : steps) {
        ScriptSample::set(u"I", s.current);
        ExpressionBlock block;
        s.build(block);
        // The helper run() makes its own result record, so it cannot be used where the loop fields
        // must be filled in beforehand.
        CMathValue result = dirty_value();
        result.first_pass = s.first_pass;
        result.loop_variable = ScriptSample::var(u"I");
        MTExecute(block.data(), &result, 0, 0, -1, nullptr);
        EXPECT_EQ(result.type, s.type) << s.name;
        EXPECT_EQ(MTGetReal(&result), s.value) << s.name;
        EXPECT_EQ(result.loop_ended, s.ended) << s.name;
        EXPECT_EQ(result.quality, 192) << s.name;
    }
}

// Numbers live in the executor's own slots and texts and calls in pooled records: however
// a run ends, every record it took is back in the pool.
TEST_F(ExpressionExecutorTest, EveryRunGivesItsRecordsBackToThePool) {
    ScriptSample::set(u"A", 3);
    ScriptSample::set_text(u"T", u"pump");
    using B = ExpressionBlock;
    // The list mixes runs that succeed with runs that stop early: an IF that is never closed,
    // several values left on the stack, an unknown token after a text, and a call that wants more
    // values than there are. In those cases pooled records may still be held when the run is given
    // up.
    const std::function<void(B&)> builds[] = {
        [](B& b) { b.tag(u"A").real(1.5).op(TokMultiply); },
        [](B& b) { b.tag(u"T").integer(1).op(TokAdd).text(u"x").op(TokEqual); },
        [](B& b) { b.tag(u"A").op(TokNegate).call(function_abs, 1).integer(2).op(TokAdd); },
        [](B& b) { b.integer(1).code(TokIfCondition).tag(u"T").code(TokIfThen).integer(2); },
        [](B& b) { b.text(u"a").text(u"b").integer(3); },
        [](B& b) { b.tag(u"A").integer(0).op(TokDivide); },
        [](B& b) { b.text(u"a").code(999); },
        [](B& b) { b.integer(1).integer(2).call(function_max, 3); },
    };
    CMyBaseSharedObjects<CMathValue>& pool = RecordPools().math_value_pool;
    for (size_t i = 0; i < std::size(builds); ++i) {
        ExpressionBlock block;
        builds[i](block);
        // This first run is not measured, so anything that happens only on first use is over
        // before the free records are counted.
        run(block);
        const std::ptrdiff_t free_before = pool.free_count();
        run(block);
        // The count must match exactly. Fewer free records would mean that one was kept, and more
        // would mean that one was given back twice or that the pool grew.
        EXPECT_EQ(pool.free_count(), free_before) << "expression " << i;
    }
}

} // namespace
