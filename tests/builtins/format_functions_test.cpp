// STRFROMINT, STRFROMREAL and FORMAT: radix texts of negative values, the C-style form
// read by the runtime itself (one conversion, the kind of its letter, capped fields, the
// rest as text), the locale's separators and the mask language.
#include "builtins/builtin_format.h"
#include "platform/user_locale.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/expected_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CExpectedResult;
using test_support::CExpressionCase;
using test_support::expect_cases;
using test_support::expect_result;
using test_support::text_result;
using test_support::to_utf8;

// Most of these tests evaluate expressions and count on the default locale; the number format test
// below replaces it.
class FormatFunctionsTest : public BuiltinFixture {
protected:
    // The locale is shared platform state, so the default is put back after each test, also after
    // one that failed halfway.
    void TearDown() override { platform::set_user_locale(CUserLocale{}); }
};

// A negative value is written as "-" and the digits of its magnitude, not as its bit pattern: -255
// gives -FF. The smallest integer is the edge case, since its magnitude 2147483648 doesn't fit a
// signed 32-bit value. Radixes 2 and 36 work, while 1, 37 and -16 give an empty text.
TEST_F(FormatFunctionsTest, StrFromIntWritesTheDigitsOfTheRadix) {
    expect_cases({
        {u"STRFROMINT(255, 16)", text_result(u"FF")},
        {u"STRFROMINT(10, 2)", text_result(u"1010")},
        {u"STRFROMINT(0, 2)", text_result(u"0")},
        {u"STRFROMINT(35, 36)", text_result(u"Z")},
        {u"STRFROMINT(2147483647, 36)", text_result(u"ZIK0ZJ")},
        {u"STRFROMINT(-255, 16)", text_result(u"-FF")},
        {u"STRFROMINT(-2147483648, 16)", text_result(u"-80000000")},
        {u"STRFROMINT(-2147483648, 2)", text_result(u"-1" + std::u16string(31, u'0'))},
        {u"STRFROMINT(-1, 10)", text_result(u"-1")},
        {u"STRFROMINT(10, 37)", text_result(u"", 0)},
        {u"STRFROMINT(10, 1)", text_result(u"", 0)},
        {u"STRFROMINT(10, -16)", text_result(u"", 0)},
        {u"STRFROMINT(\"12\", 10)", text_result(u"12")}, // the text's leading integer
    });
}

TEST_F(FormatFunctionsTest, StrFromRealTakesOnlyARealAPrecisionAndALetter) {
    // A direct call with the precision 5000. The text stops at 1025 characters: "3." and 1023
    // zeros.
    const std::u16string longest = [] {
        const auto outcome = call(296, {real(3.0), integer(5000), text(u"f")});
        return outcome.text();
    }();
    EXPECT_EQ(longest, u"3." + std::u16string(1023, u'0'));
    // Arguments aren't converted here: the integer 3 is refused as the value, whereas FORMAT
    // widens it, and 2.5 is refused as the precision. The letter must be a single f, e or E; a
    // capital F is refused although E is taken.
    expect_cases({
        {u"STRFROMREAL(3.14159, 2, \"f\")", text_result(u"3.14")},
        {u"STRFROMREAL(3.14159, 0, \"f\")", text_result(u"3")},
        {u"STRFROMREAL(1234.5, 2, \"e\")", text_result(u"1.23e+03")},
        {u"STRFROMREAL(1234.5, 1, \"E\")", text_result(u"1.2E+03")},
        {u"STRFROMREAL(3, 2, \"f\")", text_result(u"", 0)},
        {u"STRFROMREAL(3.14159, 2, \"F\")", text_result(u"", 0)},
        {u"STRFROMREAL(3.14159, 2, \"ff\")", text_result(u"", 0)},
        {u"STRFROMREAL(3.14159, 2, \"d\")", text_result(u"", 0)},
        {u"STRFROMREAL(3.14159, -1, \"f\")", text_result(u"", 0)},
        {u"STRFROMREAL(3.14159, 2.5, \"f\")", text_result(u"", 0)},
        {u"STRFROMREAL(3.14159, 2, 5)", text_result(u"", 0)},
    });
}

// A value of the wrong kind has two outcomes. With d, f or b a text value returns the format
// itself, while h and c return an empty text.
TEST_F(FormatFunctionsTest, CStyleConversions) {
    // The b conversion pads first and groups afterwards: 5 with %8b becomes 00000101, and groups
    // of 4 make it 0000 0101. The h conversion reads seconds: 3725 = 1 * 3600 + 2 * 60 + 5 gives
    // 01:02:05. For d a real loses its fraction, so 42.9 gives 42, and x shows -1 as its 32 bits.
    expect_cases({
        {u"FORMAT(\"%5.2f\", 3.14159)", text_result(u" 3.14")},
        {u"FORMAT(\"%x\", 255)", text_result(u"ff")},
        {u"FORMAT(\"%X\", -1)", text_result(u"FFFFFFFF")},
        {u"FORMAT(\"%o\", 8)", text_result(u"10")},
        {u"FORMAT(\"%D\", 42)", text_result(u"42")},
        {u"FORMAT(\"%05d\", 42.9)", text_result(u"00042")},
        {u"FORMAT(\"%d\", \"abc\")", text_result(u"%d")}, // a text: the format itself
        {u"FORMAT(\"%.1f\", 3)", text_result(u"3.0")},    // an integer is widened
        {u"FORMAT(\"%.1f\", \"3.5\")", text_result(u"%.1f")},
        {u"FORMAT(\"%g\", 0.5)", text_result(u"0.5")},
        {u"FORMAT(\"%.3e\", 12345.678)", text_result(u"1.235e+04")},
        {u"FORMAT(\"%08b\", 5)", text_result(u"00000101")},
        {u"FORMAT(\"%8b\", 5, 4)", text_result(u"0000 0101")},
        {u"FORMAT(\"%b\", 181, 4)", text_result(u"1011 0101")},
        {u"FORMAT(\"%b\", -1)", text_result(std::u16string(32, u'1'))},
        {u"FORMAT(\"%b\", \"5\")", text_result(u"%b")},
        {u"FORMAT(\"%h\", 3725)", text_result(u"01:02:05")},
        {u"FORMAT(\"%H\", 59)", text_result(u"00:00:59")},
        {u"FORMAT(\"%h\", \"3725\")", text_result(u"")},
        {u"FORMAT(\"[%5s]\", \"ab\")", text_result(u"[   ab]")},
        {u"FORMAT(\"%s!\", 42)", text_result(u"42!")},
        {u"FORMAT(\"%S\", \"ab\")", text_result(u"ab")},
        {u"FORMAT(\"%c\", 65)", text_result(u"A")},
        {u"FORMAT(\"X%C\", 65)", text_result(u"xA")}, // the whole format in lower case
        {u"FORMAT(\"%c\", \"A\")", text_result(u"")},
        {u"FORMAT(\"%d\")", text_result(u"")},
        {u"FORMAT(\"\", 5)", text_result(u"")},
        {u"FORMAT(5, 5)", text_result(u"")},
    });
}

// The first conversion takes the value, and the text around it may hold the same letters without
// changing the kind, as in "Count of boxes". A "%%" becomes one "%" and uses up no value, so
// "100%% %d" still converts its %d.
TEST_F(FormatFunctionsTest, TheKindIsTheConversionsLetterAndTheRestIsText) {
    expect_cases({
        {u"FORMAT(\"Total: %.2f\", 3.14159)", text_result(u"Total: 3.14")},
        {u"FORMAT(\"Count of boxes: %d\", 12)", text_result(u"Count of boxes: 12")},
        {u"FORMAT(\"%d of %d\", 5)", text_result(u"5 of %d")}, // a second one as written
        {u"FORMAT(\"%d%%\", 50)", text_result(u"50%")},
        {u"FORMAT(\"%%d\", 50)", text_result(u"%d")},
        {u"FORMAT(\"100%% %d\", 5)", text_result(u"100% 5")},
    });
}

// FORMAT has one value to give. Forms such as %n, %p, %*d and %ld are copied as text, and a valid
// conversion after them still gets the value: "%lld|%s" gives "%lld|5". Further conversions after
// the first stay as written.
TEST_F(FormatFunctionsTest, FormatsThatAskForMoreThanOneValueAreText) {
    expect_cases({
        {u"FORMAT(\"%d%n\", 5)", text_result(u"5%n")},
        {u"FORMAT(\"%n%d\", 5)", text_result(u"%n5")},
        {u"FORMAT(\"%n\", 5)", text_result(u"%n5")}, // no conversion letter: a mask
        {u"FORMAT(\"%p %d\", 5)", text_result(u"%p 5")},
        {u"FORMAT(\"%*d\", 5)", text_result(u"%*d")},
        {u"FORMAT(\"%.*f\", 5)", text_result(u"%.*f")},
        {u"FORMAT(\"%ld\", 5)", text_result(u"%ld")},
        {u"FORMAT(\"%lld|%s\", 5)", text_result(u"%lld|5")},
        {u"FORMAT(\"%s %s %s\", \"a\")", text_result(u"a %s %s")},
    });
    // Widths and precisions stop at the longest text.
    const std::u16string wide = evaluate(u"FORMAT(\"%5000d\", 1234)").text();
    // The width 5000 is capped so that the whole text has 1025 characters: 1021 blanks and 4
    // digits.
    EXPECT_EQ(wide, std::u16string(1021, u' ') + u"1234");
    // This width has 20 digits, more than a 64-bit integer holds, and must end at the same cap
    // instead of overflowing.
    const std::u16string huge = evaluate(u"FORMAT(\"%99999999999999999999d\", 1)").text();
    EXPECT_EQ(huge, std::u16string(1024, u' ') + u"1");
    const std::u16string precise = evaluate(u"FORMAT(\"%.5000f\", 0.5)").text();
    // The precision is cut by the text's length: "0.5" and 1022 zeros make 1025 characters.
    EXPECT_EQ(precise, u"0.5" + std::u16string(1022, u'0'));
    const std::u16string bits = evaluate(u"FORMAT(\"%5000b\", 1, 1)").text();
    std::u16string grouped_bits; // 1024 zeros and a one, each after a blank
    for (int i = 0; i < 1025; ++i)
        grouped_bits += i == 0 ? u"0" : (i < 1024 ? u" 0" : u" 1");
    // The capped width gives 1025 digits, and the blanks between them bring the text to 2049
    // characters. Cut to 1025, it ends before the final 1.
    EXPECT_EQ(bits, grouped_bits.substr(0, 1025));
}

// The third argument is the decimal mark and the fourth the thousands mark. Marks are put in after
// the width: %10.2f pads 1234.50 to ten characters, and the added comma makes eleven. A mark
// longer than one character is an error even for %x, which uses none, but %s doesn't check it.
TEST_F(FormatFunctionsTest, SeparatorsOfTheLocale) {
    expect_cases({
        {u"FORMAT(\"%d\", 1234567, \"\", \".\")", text_result(u"1.234.567")},
        {u"FORMAT(\"%d\", -1234567, \"\", \".\")", text_result(u"-1.234.567")},
        {u"FORMAT(\"%d\", 1234567, \"\", \"\")", text_result(u"1234567")},
        {u"FORMAT(\"%d\", 1234567, \",\")", text_result(u"1234567")},
        {u"FORMAT(\"%.2f\", 1234.5, \",\", \".\")", text_result(u"1.234,50")},
        {u"FORMAT(\"%10.2f\", 1234.5, \"\", \",\")", text_result(u"   1,234.50")},
        {u"FORMAT(\"%.1f\", 0.5, \",\", \"\")", text_result(u"0,5")},
        {u"FORMAT(\"Total: %d\", 1234, \"\", \".\")", text_result(u"Total: 1.234")},
        {u"FORMAT(\"%x\", 1234567, \"\", \".\")", text_result(u"12d687")}, // not a number
        {u"FORMAT(\"%e\", 12345.0, \"\", \".\")", text_result(u"1.234500e+04")},
        {u"FORMAT(\"%d\", 1234567, 5)", text_result(u"1234567")},        // not a text
        {u"FORMAT(\"%d\", 1234567, \",\", 5)", text_result(u"1234567")}, // not a text
        {u"FORMAT(\"%d\", 1234567, \"\", \"..\")", text_result(u"Invalid Separator number.", 0)},
        {u"FORMAT(\"%d\", 1234567, \"::\")", text_result(u"Invalid Separator number.", 0)},
        {u"FORMAT(\"%x\", 255, \"::\", \"\")", text_result(u"Invalid Separator number.", 0)},
        {u"FORMAT(\"%s\", 5, \"::\", \"\")", text_result(u"5")}, // texts have none
    });
}

TEST_F(FormatFunctionsTest, TheLocaleNumberFormatShapesTheNumberText) {
    struct Case {
        const char* label;
        CUserLocale locale;
        // The mark given by the caller wins: "given marks" writes a comma under the default
        // locale. The row "the locale's decimal" gets its comma from the locale.
        const char16_t* decimal_mark;
        // The input has "." as its decimal mark whatever the locale is. Texts that aren't plain
        // numbers, such as 1.2e+05 or inf, come back unchanged.
        const char16_t* number;
        const char16_t* thousands;
        const char16_t* expected;
    };
    CUserLocale german;
    german.decimal_separator = u",";
    german.thousands_separator = u".";
    CUserLocale no_thousands;
    no_thousands.thousands_separator = u"";
    CUserLocale parentheses;
    // Order 0 encloses a negative number in parentheses; order 4 below puts the minus behind it
    // after a blank.
    parentheses.negative_order = 0;
    CUserLocale trailing_minus;
    trailing_minus.negative_order = 4;
    CUserLocale no_leading_zero;
    no_leading_zero.leading_zero = 0;
    CUserLocale indian;
    // The first digit counts from the right and the last one repeats: 123456789 is split into 789,
    // then 56, 34 and 12.
    indian.grouping = u"32";
    CUserLocale ungrouped;
    ungrouped.grouping = u"0";
    const Case cases[] = {
        {"en-US", {}, u"", u"1234567.25", u",", u"1,234,567.25"},
        {"given marks", {}, u",", u"1234567.25", u".", u"1.234.567,25"},
        {"the locale's decimal", german, u"", u"1234.5", u".", u"1.234,5"},
        {"no thousands in the locale", no_thousands, u"", u"1234567", u".", u"1234567"},
        {"parentheses", parentheses, u"", u"-1234", u",", u"(1,234)"},
        {"trailing minus", trailing_minus, u"", u"-12.5", u",", u"12.5 -"},
        {"no leading zero", no_leading_zero, u"", u"0.25", u",", u".25"},
        {"leading zero", {}, u"", u"0.25", u",", u"0.25"},
        {"groups of 3 then 2", indian, u"", u"123456789", u",", u"12,34,56,789"},
        {"no grouping", ungrouped, u"", u"123456789", u",", u"123456789"},
        {"padding kept", {}, u"", u"  001234", u",", u"  001,234"},
        {"only zeros", {}, u"", u"000", u",", u"000"},
        {"not a number", {}, u"", u"1.2e+05", u",", u"1.2e+05"},
        {"infinity", {}, u"", u"inf", u",", u"inf"},
        {"empty", {}, u"", u"", u",", u""},
        {"a sign alone", {}, u"", u"-", u",", u"-"},
    };
    for (const Case& c : cases) {
        platform::set_user_locale(c.locale);
        // A leftover text, so that a call which doesn't write its output is noticed, also in the
        // row whose result is empty.
        std::u16string out = u"stale";
        FormatLocaleNumber(c.decimal_mark, c.number, out, c.thousands);
        EXPECT_EQ(to_utf8(out), to_utf8(c.expected)) << c.label;
    }
}

// A thousands comma appears only where the mask has it, so 1234567 under #,##0 gives 1234,567, and
// it is dropped when no digit stands before it. Missing 0 places are filled. A mask without places
// is text followed by the rounded value: "abc" and 3.7 give abc4. The "%" is plain text and
// doesn't multiply by 100.
TEST_F(FormatFunctionsTest, Masks) {
    expect_cases({
        {u"FORMAT(\"#,##0.00\", 1234.567)", text_result(u"1,234.57")},
        {u"FORMAT(\"#,##0.00\", 12)", text_result(u"12.00")},
        {u"FORMAT(\"#,##0.00\", -1234.567)", text_result(u"-1,234.57")},
        {u"FORMAT(\"0000\", 5)", text_result(u"0005")},
        {u"FORMAT(\"0,000\", 5)", text_result(u"0,005")},
        {u"FORMAT(\"#,##0\", 1234567)", text_result(u"1234,567")},
        {u"FORMAT(\"#,##0\", 123)", text_result(u"123")},
        {u"FORMAT(\"#0.0 %\", -3.14)", text_result(u"-3.1 %")},
        {u"FORMAT(\"#.\", 5)", text_result(u"5.")},
        {u"FORMAT(\"abc\", 3.7)", text_result(u"abc4")},
        {u"FORMAT(\"$ #,##0.0 kg\", 1234.56)", text_result(u"$ 1,234.6 kg")},
        {u"FORMAT(\"a=#.0\", 3.7)", text_result(u"a=#.04")}, // "=" makes it all text
        {u"FORMAT(\"#.##\", \"2.5x\")", text_result(u"2.50")},
    });
}

TEST_F(FormatFunctionsTest, MaskResultsStopAtTheCapacity) {
    std::u16string out;
    // The full text would be "Value: 1.500"; the capacity 9 cuts it after the point.
    FormatValueMask(out, u"Value: 0.000", 9, 1.5);
    EXPECT_EQ(out, u"Value: 1.");
    // 1e300 has 301 digits, fewer than the mask's 1025 places, and the result fills the capacity
    // exactly.
    FormatValueMask(out, std::u16string(1025, u'0'), 1025, 1e300);
    EXPECT_EQ(out.size(), 1025u);
    // The mask alone already has 1025 characters, so the minus sign pushes the last zero out and
    // 1022 of the 1023 decimals remain.
    FormatValueMask(out, u"0." + std::u16string(1023, u'0'), 1025, -1.0);
    EXPECT_EQ(out, u"-1." + std::u16string(1022, u'0'));
}

} // namespace
