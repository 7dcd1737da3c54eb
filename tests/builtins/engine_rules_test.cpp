// What the expression engine does around every handler, seen through whole expressions:
// a refused argument count, the untaken branch of IF, the argument quality rule, and IF
// itself.
#include "tests/builtins/builtin_fixture.h"
#include "tests/script/expression_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::to_utf8;

class EngineRulesTest : public BuiltinFixture {};

TEST_F(EngineRulesTest, AWrongCountForAnExactCountIsRefusedWithAnEmptyBadText) {
    // The compiler refuses such a call outright ...
    EXPECT_EQ(evaluate(u"MOD(1)").compile_error, 6);
    // ... so the executor meets one only in a block written otherwise (by an older
    // catalogue, or by hand); it refuses it too, without calling the handler.
    set_integer(u"I", 4);
    struct Case {
        const char* label;
        int function;
        const char16_t* name;
        std::vector<const char16_t*> texts; // the arguments, as text constants
    };
    const Case cases[] = {{"MOD(1)", 4, u"MOD", {u"1"}},
                          {"SETBIT(I, 1, 2)", 140, u"SETBIT", {u"I", u"1", u"2"}}};
    for (const Case& c : cases) {
        test_support::ExpressionBlock block;
        for (const char16_t* text : c.texts)
            block.text(text);
        block.call(c.function, static_cast<int16_t>(c.texts.size()));
        const CBuiltinOutcome outcome = execute(block.data());
        EXPECT_EQ(outcome.type(), 3) << c.label;
        EXPECT_EQ(outcome.text(), u"") << c.label;
        EXPECT_EQ(outcome.quality(), 0) << c.label;
        ASSERT_EQ(outcome.trace.size(), 1u) << c.label;
        EXPECT_EQ(outcome.trace[0],
                  u"Script error, invalid number of parameters specified for function: " +
                      std::u16string(c.name))
            << c.label;
    }
    // The refused SETBIT did not run.
    EXPECT_EQ(read_integer(u"I"), 4);
}

TEST_F(EngineRulesTest, ACallInTheUntakenBranchOfIfIsNotMade) {
    set_integer(u"I", 4);
    const CBuiltinOutcome untaken = evaluate(u"IF(0, SETBIT(\"I\", 0), 1)");
    EXPECT_EQ(untaken.type(), 1);
    EXPECT_EQ(untaken.integer(), 1);
    EXPECT_EQ(untaken.quality(), 192);
    EXPECT_EQ(read_integer(u"I"), 4);
    // The same call in the taken branch runs.
    const CBuiltinOutcome taken = evaluate(u"IF(1, SETBIT(\"I\", 0), 1)");
    EXPECT_EQ(taken.type(), 1);
    EXPECT_EQ(taken.integer(), 0);
    EXPECT_EQ(read_integer(u"I"), 5);
}

TEST_F(EngineRulesTest, AnArgumentOfBadQualityMakesTheResultBad) {
    struct Case {
        const char16_t* expression;
        int32_t value;
        uint16_t quality;
    };
    const Case cases[] = {
        {u"IF(1, 5, Bad)", 5, 0}, // the untaken branch is still an argument
        {u"IF(Bad, 5, 6)", 6, 0},
        {u"IF(1, 5, 6)", 5, 192},
    };
    for (const Case& c : cases) {
        const CBuiltinOutcome outcome = evaluate(c.expression);
        const std::string label = to_utf8(c.expression);
        ASSERT_EQ(outcome.compile_error, 0) << label;
        EXPECT_EQ(outcome.type(), 1) << label;
        EXPECT_EQ(outcome.integer(), c.value) << label;
        EXPECT_EQ(outcome.quality(), c.quality) << label;
    }
}

TEST_F(EngineRulesTest, IfCopiesTheTakenBranchOrHasNoValue) {
    struct Case {
        const char16_t* expression;
        int32_t type;
        std::u16string text; // MTGetString of the value
    };
    const Case cases[] = {
        {u"IF(1, 5)", 1, u"5"},          {u"IF(0, 5)", -1, u""},
        {u"IF(0.5, \"a\", 2)", 3, u"a"}, {u"IF(0, 1, 2.5)", 2, u"2.5"},
        {u"IF(\"0\", 1, 2)", 1, u"2"},   {u"IF()", -1, u""},
    };
    for (const Case& c : cases) {
        const CBuiltinOutcome outcome = evaluate(c.expression);
        const std::string label = to_utf8(c.expression);
        ASSERT_EQ(outcome.compile_error, 0) << label;
        EXPECT_EQ(outcome.type(), c.type) << label;
        char16_t text[1026] = {};
        MTGetString(text, &outcome.value);
        EXPECT_EQ(std::u16string(text), c.text) << label;
        EXPECT_EQ(outcome.quality(), 192) << label;
    }
}

TEST_F(EngineRulesTest, IfWithoutArgumentsHasNoValueOfGoodQuality) {
    const CBuiltinOutcome outcome = call(0, {});
    EXPECT_EQ(outcome.type(), -1);
    EXPECT_EQ(outcome.quality(), 192);
    EXPECT_EQ(outcome.value.first_pass, 0);
}

} // namespace
