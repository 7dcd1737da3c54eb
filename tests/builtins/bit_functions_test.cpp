// SETBIT, RESETBIT and GETBIT on the tags of the fixture: the bit number taken modulo 32,
// the codes for wrong argument types and unknown names, and no write on those; SWAP16 and
// SWAP32 on numbers.
#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/value_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::CValueCase;
using test_support::expect_value;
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

TEST_F(BitFunctionsTest, ResetBitClearsTheBitOrAnswersACode) {
    struct Case {
        CMathValue name, bit;
        int32_t code;
        int32_t after; // I after the call, from 7
    };
    const Case cases[] = {
        {text(u"I"), integer(33), 0, 5}, // bit 33 is bit 1
        {text(u"I"), integer(3), 0, 7},  // already clear
        {text(u"I"), integer(-32), 0, 6},
        {text(u"I"), real(1.0), 1, 7}, // a real is not an integer
        {text(u"I"), text(u"1"), 1, 7},
        {integer(1), integer(1), 1, 7},
        {text(u"Nothing"), integer(1), 2, 7},
        {text(u""), integer(1), 2, 7},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        set_integer(u"I", 7);
        const CBuiltinOutcome outcome = call(141, {c.name, c.bit});
        const std::string label = "RESETBIT case " + std::to_string(i);
        EXPECT_EQ(outcome.type(), 1) << label;
        EXPECT_EQ(outcome.integer(), c.code) << label;
        EXPECT_EQ(outcome.quality(), 192) << label;
        EXPECT_EQ(read_integer(u"I"), c.after) << label;
    }
    // Through an expression, on an element of the array.
    set_integer(u"Arr[4]", -1);
    expect_value(evaluate(u"RESETBIT(\"Arr[4]\", 31)"), {u"RESETBIT(\"Arr[4]\", 31)", 1, 0});
    EXPECT_EQ(read_integer(u"Arr[4]"), 0x7FFFFFFF);
}

TEST_F(BitFunctionsTest, GetBitReadsANumberOrANamedTag) {
    set_integer(u"I", 8);
    set_integer(u"Arr[2]", 0x40000000);
    const CValueCase cases[] = {
        {u"GETBIT(5, 2)", 1, 1},
        {u"GETBIT(5, 1)", 1, 0},
        {u"GETBIT(5, 34)", 1, 1}, // bit 34 is bit 2
        {u"GETBIT(0x80000000, 31)", 1, 1},
        {u"GETBIT(0x80000000, -1)", 1, 1},
        {u"GETBIT(5.9, 0)", 1, 1}, // the number truncated
        {u"GETBIT(5, 2.9)", 1, 1},
        {u"GETBIT(\"I\", 3)", 1, 1},
        {u"GETBIT(\"I\", 2)", 1, 0},
        {u"GETBIT(\"Arr[2]\", 30)", 1, 1},
        {u"GETBIT(\"Nothing\", 1)", 1, -2},
        {u"GETBIT(\"5\", 0)", 1, -2}, // a text is always a name
        {u"GETBIT(Bad, 0)", 1, 0, 0},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(BitFunctionsTest, SwapsExchangeBytesAndHalves) {
    const CValueCase cases[] = {
        {u"SWAP16(258)", 1, 513},
        {u"SWAP16(65794)", 1, 513}, // the high half is dropped
        {u"SWAP16(-1)", 1, 65535},
        {u"SWAP16(0x80000001)", 1, 256},
        {u"SWAP16(\"258\")", 1, 513},
        {u"SWAP32(1)", 1, 65536},
        {u"SWAP32(65536)", 1, 1},
        {u"SWAP32(0xFFFF0000)", 1, 65535},
        {u"SWAP32(0x8001)", 1, static_cast<double>(INT32_MIN + 0x10000)},
        {u"SWAP32(65536.9)", 1, 1},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

} // namespace
