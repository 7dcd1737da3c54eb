// Tests of the worksheet runner: FOR/NEXT loops (nested, skipped, unmatched), GOTO to
// label rows with the comparison by the GOTO value's type, the group condition, missing
// row numbers, groups outside the host's arrays and the step limit of a loop that the
// worksheet never ends.
#include "exports/mt.h"
#include "script/script_runtime.h"
#include "script/worksheet_runner.h"

#include "tests/script/expression_blocks.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

namespace {

using test_support::ExpressionBlock;
using test_support::ScriptSample;
using test_support::TraceCapture;

// One group of a worksheet, built row by row; the blocks live as long as the sheet.
class Sheet {
public:
    // The three arrays are indexed by group and have one element here, so the sheet is group 0,
    // which the traces report as "Group = 1". The condition starts as null, which matters only
    // when run() is told to use it.
    Sheet() : rows(1), labels(1), conditions(1, nullptr) {}

    // Callers keep the returned reference while they add more blocks. That works because
    // emplace_back on a deque leaves references to the existing elements valid; a vector could
    // move them.
    ExpressionBlock& block() { return blocks_.emplace_back(); }
    // target = expression
    void row(int number, const char16_t* target, ExpressionBlock& expression) {
        // Assigning through the map key replaces an earlier row of the same number. The row keeps
        // only the pointer from data(), so the block must outlive the run.
        rows[0][static_cast<uint16_t>(number)] = {ScriptSample::var(target), expression.data()};
    }
    // The loop variable is the row's target, and start, end and step are pushed in that order
    // before the closing for_step token. The runner thus gets the whole loop head from one
    // expression.
    void for_row(int number, const char16_t* variable, int start, int end, int step) {
        ExpressionBlock& b = block();
        b.code(TokFor).integer(start).integer(end).integer(step).for_step();
        row(number, variable, b);
    }
    // A NEXT row is known by the special tag number in its target, not by its expression, so the
    // block stays empty. It names no loop variable; the runner pairs it with the innermost open
    // FOR.
    void next_row(int number) {
        CVar next{};
        next.tag = worksheet_next_tag;
        rows[0][static_cast<uint16_t>(number)] = {next, block().data()};
    }
    // As with NEXT, the target's tag number marks the row. The expression gives the value that is
    // looked for among the label rows.
    void goto_row(int number, ExpressionBlock& expression) {
        CVar go{};
        go.tag = worksheet_goto_tag;
        rows[0][static_cast<uint16_t>(number)] = {go, expression.data()};
    }
    // target = target + addend
    void add_row(int number, const char16_t* target, const char16_t* addend) {
        ExpressionBlock& b = block();
        b.tag(target).tag(addend).op(TokAdd);
        row(number, target, b);
    }
    // Only the row number is listed. The value a GOTO is compared with comes from the expression
    // of that row, so a label needs a row() call as well.
    void label(int number) { labels[0].push_back(static_cast<uint16_t>(number)); }
    // The flag is 0 by default, so the null condition of a new sheet does not keep the group from
    // running. The group index is fixed at 0, the only one the arrays hold.
    void run(int use_condition = 0) {
        MTExecuteList(&conditions, &rows, &labels, 0, use_condition, -1, 0, 0);
    }

    // The outer index is the group and the map key is the row number, counted from 0. Gaps between
    // the keys are allowed.
    std::vector<std::map<uint16_t, WorksheetRow>> rows;
    std::vector<std::vector<uint16_t>> labels;
    // A null entry counts as a missing condition: with the flag set, the group does not run.
    std::vector<const unsigned char*> conditions;

private:
    // Owns the expressions that rows and conditions point into.
    std::deque<ExpressionBlock> blocks_;
};

class WorksheetRunnerTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so no test inherits the sample of another.
    ScriptSample sample;
};

TEST_F(WorksheetRunnerTest, ForNextRunsTheBodyAndLeavesTheFirstValuePastTheEnd) {
    ScriptSample::set(u"X", 10);
    Sheet sheet;
    sheet.for_row(0, u"I", 1, 3, 1);
    sheet.add_row(1, u"X", u"I");
    sheet.next_row(2);
    sheet.run();
    EXPECT_EQ(ScriptSample::integer(u"I"), 4);
    EXPECT_EQ(ScriptSample::integer(u"X"), 16);
}

// The inner body adds 1 + 2 + 3 + 4 = 10 in a pass, and three outer passes give 30. The inner FOR
// must start again from 1 each time the outer loop reaches row 1; otherwise J would already be
// past its end in the second pass.
TEST_F(WorksheetRunnerTest, NestedLoopsRunTheInnerLoopForEachOuterPass) {
    ScriptSample::set(u"X", 0);
    Sheet sheet;
    sheet.for_row(0, u"I", 1, 3, 1);
    sheet.for_row(1, u"J", 1, 4, 1);
    sheet.add_row(2, u"X", u"J");
    sheet.next_row(3);
    sheet.next_row(4);
    sheet.run();
    EXPECT_EQ(ScriptSample::integer(u"X"), 3 * (1 + 2 + 3 + 4));
    EXPECT_EQ(ScriptSample::integer(u"I"), 4);
    EXPECT_EQ(ScriptSample::integer(u"J"), 5);
}

// The start value is written before the end is tested, so J holds 5 although its body never runs.
// The skip must also drop the inner loop, or the NEXT in row 5 would belong to J and not to I. X
// collects I = 1 and 2, which makes 3.
TEST_F(WorksheetRunnerTest, ALoopThatEndsAtOnceSkipsToBehindItsNext) {
    ScriptSample::set(u"X", 0);
    ScriptSample::set(u"A", 0);
    Sheet sheet;
    sheet.for_row(0, u"I", 1, 2, 1);
    sheet.for_row(1, u"J", 5, 3, 1); // ends at once
    sheet.add_row(2, u"A", u"J");    // never runs
    sheet.next_row(3);
    sheet.add_row(4, u"X", u"I");
    sheet.next_row(5); // still finds the outer FOR on top
    sheet.run();
    EXPECT_EQ(ScriptSample::integer(u"J"), 5);
    EXPECT_EQ(ScriptSample::integer(u"A"), 0);
    EXPECT_EQ(ScriptSample::integer(u"X"), 3);
    EXPECT_EQ(ScriptSample::integer(u"I"), 3);
}

TEST_F(WorksheetRunnerTest, UnmatchedForAndNextAreTraced) {
    {
        TraceCapture trace;
        ScriptSample::set(u"X", 0);
        Sheet sheet;
        // A NEXT with no open loop is traced and then passed over: the row behind it still runs
        // and sets X to 1. The trace counts from 1, so row 0 is reported as row 1.
        sheet.next_row(0);
        sheet.add_row(1, u"X", u"X");
        ExpressionBlock& one = sheet.block();
        one.integer(1);
        sheet.row(1, u"X", one);
        sheet.run();
        EXPECT_TRUE(trace.holds(u"NEXT without FOR. Group = 1, row = 1"));
        EXPECT_EQ(ScriptSample::integer(u"X"), 1);
    }
    {
        TraceCapture trace;
        ScriptSample::set(u"X", 0);
        Sheet sheet;
        // 5 is already past 3, so the runner looks for the matching NEXT to jump behind. There is
        // none, and unlike a stray NEXT this ends the group, so X keeps its 0.
        sheet.for_row(0, u"I", 5, 3, 1);
        ExpressionBlock& one = sheet.block();
        one.integer(1);
        sheet.row(1, u"X", one);
        sheet.run();
        EXPECT_TRUE(trace.holds(u"FOR without NEXT. Group = 1, row = 1"));
        EXPECT_EQ(ScriptSample::integer(u"X"), 0); // the group ended
    }
}

TEST_F(WorksheetRunnerTest, GotoJumpsBehindTheMatchingLabel) {
    // One GOTO value against one label value. The two functions fill the expression blocks, and
    // matches tells whether the jump must be taken.
    struct Jump {
        const char* name;
        std::function<void(ExpressionBlock&)> go;
        std::function<void(ExpressionBlock&)> label;
        bool matches;
    };
    // The label's value is converted to the type of the GOTO value before the comparison, so the
    // order of the two matters. Integer 2 meets 2.5 as 2 and matches, while real 2.5 meets 2 as
    // 2.0 and does not. Text "3" meets the integer 3 as "3" and matches.
    const Jump jumps[] = {
        {"integers", [](ExpressionBlock& b) { b.integer(2); },
         [](ExpressionBlock& b) { b.integer(2); }, true},
        {"integer against a real label", [](ExpressionBlock& b) { b.integer(2); },
         [](ExpressionBlock& b) { b.real(2.5); }, true},
        {"real against an integer label", [](ExpressionBlock& b) { b.real(2.5); },
         [](ExpressionBlock& b) { b.integer(2); }, false},
        {"texts count case", [](ExpressionBlock& b) { b.text(u"ABC"); },
         [](ExpressionBlock& b) { b.text(u"abc"); }, false},
        {"equal texts", [](ExpressionBlock& b) { b.text(u"ABC"); },
         [](ExpressionBlock& b) { b.text(u"ABC"); }, true},
        {"text against a number label", [](ExpressionBlock& b) { b.text(u"3"); },
         [](ExpressionBlock& b) { b.integer(3); }, true},
    };
    for (const Jump& j : jumps) {
        TraceCapture trace;
        // The tags are set again in each pass, because a 7 or a 1 left from the previous pair
        // would hide a wrong result.
        ScriptSample::set(u"X", 0);
        ScriptSample::set(u"A", 0);
        Sheet sheet;
        ExpressionBlock& go = sheet.block();
        j.go(go);
        sheet.goto_row(0, go);
        ExpressionBlock& skipped = sheet.block();
        skipped.integer(7);
        sheet.row(1, u"A", skipped); // skipped by a taken jump
        ExpressionBlock& label = sheet.block();
        j.label(label);
        sheet.row(2, u"B", label);
        // Row 2 becomes a label only by this entry. Its expression then supplies the value to
        // compare.
        sheet.label(2);
        ExpressionBlock& after = sheet.block();
        after.integer(1);
        sheet.row(3, u"X", after);
        sheet.run();
        // Without a match the runner goes on with the next row, so A becomes 7 and X still becomes
        // 1. With a match row 1 is passed over and A stays 0. X is therefore 1 in both cases, and
        // A alone shows which way was taken.
        EXPECT_EQ(ScriptSample::integer(u"A"), j.matches ? 0 : 7) << j.name;
        EXPECT_EQ(ScriptSample::integer(u"X"), 1) << j.name;
        // The trace has to appear exactly when no label matches, so a taken jump must leave none.
        EXPECT_EQ(trace.holds(u"GOTO without label. Group = 1, row = 1"), !j.matches) << j.name;
    }
}

TEST_F(WorksheetRunnerTest, OfTwoEqualLabelsTheOneListedLastWins) {
    ScriptSample::set(u"A", 0);
    // B holds 1 before the run, so the sum in row 4 is 1 whether or not a label row writes its
    // target.
    ScriptSample::set(u"B", 1);
    ScriptSample::set(u"X", 0);
    Sheet sheet;
    ExpressionBlock& go = sheet.block();
    go.integer(1);
    sheet.goto_row(0, go);
    ExpressionBlock& first = sheet.block();
    first.integer(1);
    sheet.row(1, u"B", first);
    ExpressionBlock& a = sheet.block();
    a.integer(9);
    sheet.row(2, u"A", a);
    ExpressionBlock& second = sheet.block();
    second.integer(1);
    sheet.row(3, u"B", second);
    sheet.add_row(4, u"X", u"B");
    // Rows 1 and 3 both have the value 1, and row 3 is listed last. The jump lands on row 4 and
    // passes over row 2, so A stays 0. If the first entry won, row 2 would run and set A to 9.
    sheet.label(1);
    sheet.label(3);
    sheet.run();
    EXPECT_EQ(ScriptSample::integer(u"A"), 0);
    EXPECT_EQ(ScriptSample::integer(u"X"), 1);
}

TEST_F(WorksheetRunnerTest, ABackwardGotoLoopEndsWhenTheWorksheetEndsIt) {
    // 0: label A = 1;  1: X = X + B;  2: GOTO IF(X < 5, 1, 0)
    ScriptSample::set(u"X", 0);
    // B is the step of the count: X grows by 1 in each pass until the IF in row 2 chooses the
    // other value.
    ScriptSample::set(u"B", 1);
    Sheet sheet;
    ExpressionBlock& one = sheet.block();
    one.integer(1);
    sheet.row(0, u"A", one);
    sheet.label(0);
    sheet.add_row(1, u"X", u"B");
    ExpressionBlock& go = sheet.block();
    // While X is below 5 the value is 1, which matches the label, and the runner continues behind
    // row 0. At X = 5 the value is 0, no label has it, and the run passes the last row and ends.
    // The trace of the failed GOTO is therefore expected here.
    go.tag(u"X").integer(5).op(TokLess);
    // The three parts of the IF are pushed in order, each followed by its own marker token, and
    // the closing call takes them as 3 arguments.
    go.code(TokIfCondition).integer(1).code(TokIfThen).integer(0).code(TokIfElse).call(0, 3);
    sheet.goto_row(2, go);
    TraceCapture trace;
    sheet.run();
    EXPECT_EQ(ScriptSample::integer(u"X"), 5);
    EXPECT_TRUE(trace.holds(u"GOTO without label. Group = 1, row = 3"));
}

TEST_F(WorksheetRunnerTest, AGotoLoopThatNeverEndsStopsAtTheStepLimit) {
    ScriptSample::set(u"X", 0);
    ScriptSample::set(u"B", 1);
    Sheet sheet;
    ExpressionBlock& one = sheet.block();
    one.integer(1);
    sheet.row(0, u"A", one); // the label: value 1
    sheet.label(0);
    sheet.add_row(1, u"X", u"B");
    ExpressionBlock& go = sheet.block();
    go.integer(1);
    sheet.goto_row(2, go); // back to behind row 0, for ever
    // The setter returns the limit that was in force, which is kept so that the test can put it
    // back.
    const int previous = MTSetWorksheetStepLimit(100);
    TraceCapture trace;
    sheet.run();
    // Passing 0 does not mean a limit of zero: the next call reports the default limit, so 0
    // selects the default. That second call also restores the limit found at the start, which
    // later tests in this process depend on.
    EXPECT_EQ(MTSetWorksheetStepLimit(0), 100);
    EXPECT_EQ(MTSetWorksheetStepLimit(previous), CScriptRuntime::default_worksheet_step_limit);
    EXPECT_TRUE(trace.holds(u"Worksheet step limit reached. Group = 1"));
    // Rows 0, then (1, 2) again and again: 99 steps after the first.
    EXPECT_EQ(ScriptSample::integer(u"X"), 50);
}

TEST_F(WorksheetRunnerTest, TheConditionDecidesWhetherTheGroupRuns) {
    // One condition expression, the value of the use flag, and whether the group's only row must
    // run.
    struct Condition {
        const char* name;
        std::function<void(ExpressionBlock&)> build;
        bool empty;
        int use;
        bool runs;
    };
    // A number is true when it is not zero, and 0.5 counts as true, so a real is not cut to an
    // integer first. A text counts by the number it begins with: "1x" gives 1 and "x" gives none.
    // With the flag clear even a 0 lets the group run.
    const Condition conditions[] = {
        {"true integer", [](ExpressionBlock& b) { b.integer(2); }, false, 1, true},
        {"false integer", [](ExpressionBlock& b) { b.integer(0); }, false, 1, false},
        {"real", [](ExpressionBlock& b) { b.real(0.5); }, false, 1, true},
        {"text with a number", [](ExpressionBlock& b) { b.text(u"1x"); }, false, 1, true},
        {"text without a number", [](ExpressionBlock& b) { b.text(u"x"); }, false, 1, false},
        {"empty condition", [](ExpressionBlock&) {}, true, 1, false},
        {"flag clear ignores it", [](ExpressionBlock& b) { b.integer(0); }, false, 0, true},
    };
    for (const Condition& c : conditions) {
        ScriptSample::set(u"X", 0);
        Sheet sheet;
        ExpressionBlock& condition = sheet.block();
        c.build(condition);
        // This replaces the null entry of the new sheet. The block belongs to the sheet, so the
        // pointer stays good through the run.
        sheet.conditions[0] = condition.data();
        ExpressionBlock& one = sheet.block();
        one.integer(1);
        sheet.row(0, u"X", one);
        sheet.run(c.use);
        EXPECT_EQ(ScriptSample::integer(u"X"), c.runs ? 1 : 0) << c.name;
    }
    // A missing condition lets nothing run.
    ScriptSample::set(u"X", 0);
    // This sheet keeps the null condition of its constructor. With the flag set that stops the
    // group, just as an expression with no tokens does.
    Sheet sheet;
    ExpressionBlock& one = sheet.block();
    one.integer(1);
    sheet.row(0, u"X", one);
    sheet.run(1);
    EXPECT_EQ(ScriptSample::integer(u"X"), 0);
}

TEST_F(WorksheetRunnerTest, MissingRowNumbersAreSkippedAndCountTheEntriesOnly) {
    ScriptSample::set(u"A", 0);
    ScriptSample::set(u"B", 0);
    ScriptSample::set(u"X", 0);
    Sheet sheet;
    ExpressionBlock& one = sheet.block();
    one.integer(1);
    sheet.row(0, u"A", one);
    sheet.row(1, u"B", one);
    // One block serves all three rows, since rows only point at it. Row 2 is a gap and is passed
    // over without ending the run, but it uses up one of the three visits, so row 5 is not
    // reached.
    sheet.row(5, u"X", one); // three entries: rows 0 to 2 are visited
    sheet.run();
    EXPECT_EQ(ScriptSample::integer(u"A"), 1);
    EXPECT_EQ(ScriptSample::integer(u"B"), 1);
    EXPECT_EQ(ScriptSample::integer(u"X"), 0);
}

TEST_F(WorksheetRunnerTest, ResultsAreWrittenByTypeWithTheirQuality) {
    ScriptSample::set(u"Bad", 0);
    // T starts empty, so the "on" read back below can only come from the run.
    ScriptSample::set_text(u"T", u"");
    Sheet sheet;
    ExpressionBlock& text = sheet.block();
    text.text(u"on");
    sheet.row(0, u"T", text);
    ExpressionBlock& division = sheet.block();
    // Dividing by zero does not end the group. The result is still written to R, and its quality
    // of 0 marks it.
    division.integer(1).integer(0).op(TokDivide);
    sheet.row(1, u"R", division);
    sheet.run();
    char16_t value[64] = {};
    const CVar t = ScriptSample::var(u"T");
    VXReadString(&t, value, 64);
    EXPECT_EQ(std::u16string(value), u"on");
    const CVar r = ScriptSample::var(u"R");
    EXPECT_EQ(VXGetQuality(&r), 0);
}

TEST_F(WorksheetRunnerTest, AGroupOutsideTheArraysIsRefused) {
    Sheet sheet;
    TraceCapture trace;
    // The arrays hold one group, so index 3 is past the end and -1 is before the start. Both must
    // be refused before an array is indexed.
    MTExecuteList(&sheet.conditions, &sheet.rows, &sheet.labels, 3, 0, -1, 0, 0);
    MTExecuteList(&sheet.conditions, &sheet.rows, &sheet.labels, -1, 0, -1, 0, 0);
    // Null arrays are refused even for group 0.
    MTExecuteList(nullptr, nullptr, nullptr, 0, 1, -1, 0, 0);
    std::vector<const unsigned char*> no_conditions;
    // The rows have a group 0 here but the conditions do not, and the flag asks for one. Each
    // array is thus checked by its own size.
    MTExecuteList(&no_conditions, &sheet.rows, &sheet.labels, 0, 1, -1, 0, 0);
    // Four refused calls leave four trace lines, so a refusal is neither silent nor reported
    // twice.
    EXPECT_EQ(trace.lines.size(), 4u);
}

} // namespace
