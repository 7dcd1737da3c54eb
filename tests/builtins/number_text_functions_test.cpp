// STR and NUM: the text each kind of value gives, and the hexadecimal and decimal readings
// of texts.
#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/value_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::CValueCase;
using test_support::expect_value;
using test_support::to_utf8;

class NumberTextFunctionsTest : public BuiltinFixture {};

TEST_F(NumberTextFunctionsTest, StrWritesIntegersWholeAndEveryOtherNumberWithSixDecimals) {
    set_real(u"R", 1.0);
    set_text(u"T", u"pump 3");
    struct Case {
        const char16_t* expression;
        std::u16string text;
        uint16_t quality = 192;
    };
    // The type decides the format, so the real 1.0 keeps its decimals while 7 has none. A tiny
    // negative number rounds to zero but keeps its sign, as with printf's %f, and 0x80000000 is
    // written as a signed integer.
    const Case cases[] = {
        {u"STR(2.5)", u"2.500000"},
        {u"STR(7)", u"7"},
        {u"STR(-7)", u"-7"},
        {u"STR(0x80000000)", u"-2147483648"},
        {u"STR(R)", u"1.000000"},
        {u"STR(1/3)", u"0.333333"},
        {u"STR(-0.0000004)", u"-0.000000"},
        {u"STR(T)", u"pump 3"},
        {u"STR(\"\")", u""},
        {u"STR(IF(0, 1))", u"0.000000"}, // no value
        {u"STR(Bad)", u"0", 0},
    };
    for (const Case& c : cases) {
        const CBuiltinOutcome outcome = evaluate(c.expression);
        const std::string label = to_utf8(c.expression);
        // Without a compiled expression there is no result to look at, so the test stops here.
        ASSERT_EQ(outcome.compile_error, 0) << label;
        EXPECT_EQ(outcome.type(), 3) << label;
        EXPECT_EQ(outcome.text(), c.text) << label;
        EXPECT_EQ(outcome.quality(), c.quality) << label;
    }
    // A value of a type no expression writes reads as 0; the longest text stays whole.
    EXPECT_EQ(call(25, {of_type(7, 12345)}).text(), u"0.000000");
    // Type 0 is written whole like an integer, unlike type 7 above, whose 12345 is ignored.
    EXPECT_EQ(call(25, {of_type(0, 12)}).text(), u"12");
    const std::u16string longest(1025, u'x');
    EXPECT_EQ(call(25, {text(longest)}).text(), longest);
}

TEST_F(NumberTextFunctionsTest, NumReadsHexadecimalAfterThePrefixAndDecimalOtherwise) {
    // NUM gives a real even for an integer argument. A bad hexadecimal digit makes the whole text
    // 0, so "0x1G" is not 1, while a decimal text keeps its leading part. Hexadecimal values are
    // cut to 32 bits and read as signed: 0x123456789 becomes 0x23456789 = 591751049, and
    // 0xFFFFFFFF becomes -1.
    const CValueCase cases[] = {
        {u"NUM(\"0x1F\")", 2, 31.0},
        {u"NUM(\"0X1f\")", 2, 31.0},
        {u"NUM(\"0xabcdef\")", 2, 11259375.0},
        {u"NUM(\"0x1G\")", 2, 0.0},
        {u"NUM(\"0x\")", 2, 0.0},
        {u"NUM(\"0x 1\")", 2, 0.0},
        {u"NUM(\"0xFFFFFFFF\")", 2, -1.0},
        {u"NUM(\"0x80000000\")", 2, -2147483648.0},
        {u"NUM(\"0x123456789\")", 2, 591751049.0}, // the low 32 bits
        {u"NUM(\"12.5abc\")", 2, 12.5},
        {u"NUM(\" -3e2\")", 2, -300.0},
        {u"NUM(\"abc\")", 2, 0.0},
        {u"NUM(\"x1F\")", 2, 0.0},
        {u"NUM(7)", 2, 7.0},
        {u"NUM(2.5)", 2, 2.5},
        {u"NUM(0x1F)", 2, 31.0}, // a number, not a text
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

} // namespace
