// SETBIT on the tags of the fixture: the bit number taken modulo 32, the codes for wrong
// argument types and unknown names, and no write on those.
#include "tests/builtins/builtin_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::to_utf8;

class BitFunctionsTest : public BuiltinFixture {};

TEST_F(BitFunctionsTest, SetBitWritesTheBitOrAnswersACode) {
    struct Case {
        const char16_t* expression;
        const char16_t* tag; // the tag the case looks at
        int32_t start;
        int32_t code;
        int32_t after;
    };
    // R holds the real 1.0 (a constant 1.0 compiles as the integer 1).
    const Case cases[] = {
        {u"SETBIT(\"I\", 33)", u"I", 4, 0, 6}, // bit 33 is bit 1
        {u"SETBIT(\"I\", 2)", u"I", 4, 0, 4},  // already set
        {u"SETBIT(\"I\", 31)", u"I", 0, 0, INT32_MIN},
        {u"SETBIT(\"I\", -1)", u"I", 0, 0, INT32_MIN}, // -1 names bit 31
        {u"SETBIT(\"Arr[3]\", 0)", u"Arr[3]", 8, 0, 9},
        {u"SETBIT(\"Arr[3]\", 0)", u"Arr[2]", 8, 0, 8},
        {u"SETBIT(\"I\", R)", u"I", 4, 1, 4}, // a real is not an integer
        {u"SETBIT(\"I\", \"1\")", u"I", 4, 1, 4},
        {u"SETBIT(7, 1)", u"I", 4, 1, 4}, // a number is not a name
        {u"SETBIT(\"Nothing\", 1)", u"I", 4, 2, 4},
        {u"SETBIT(\"\", 1)", u"I", 4, 2, 4},
    };
    set_real(u"R", 1.0);
    for (const Case& c : cases) {
        set_integer(c.tag, c.start);
        const CBuiltinOutcome outcome = evaluate(c.expression);
        const std::string label = to_utf8(c.expression) + " on " + to_utf8(c.tag);
        ASSERT_EQ(outcome.compile_error, 0) << label;
        EXPECT_EQ(outcome.type(), 1) << label;
        EXPECT_EQ(outcome.integer(), c.code) << label;
        EXPECT_EQ(outcome.quality(), 192) << label;
        EXPECT_EQ(read_integer(c.tag), c.after) << label;
    }
}

TEST_F(BitFunctionsTest, SetBitWritesATagOfBadQualityAndTheEngineMarksTheResult) {
    // The handler runs and writes whatever the quality of its arguments.
    set_integer(u"I", 0);
    const CBuiltinOutcome outcome = evaluate(u"SETBIT(\"I\", Bad + 3)");
    EXPECT_EQ(outcome.integer(), 0);
    EXPECT_EQ(outcome.quality(), 0);
    EXPECT_EQ(read_integer(u"I"), 8);
}

} // namespace
