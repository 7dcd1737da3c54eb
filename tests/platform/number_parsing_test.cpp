// Tests of number parsing in the C locale: strtod, strtol, strtoul, atoi and strtoll
// forms for a 32-bit long, with the count of characters each one used.

#include "platform/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// One input for text_to_double. The consumed count is in UTF-16 units from the start of the text,
// so it includes leading blanks and the sign.
struct RealCase {
    const char* name;
    std::u16string_view text;
    double value;
    size_t consumed;
};

TEST(TextToDouble, ParsesTheLongestDecimalPrefix) {
    // An exponent counts only if a digit follows it: "1e+" is read as "1" with 1 unit used.
    // Out-of-range values still use up all their digits, as in the long overflow row, where 9
    // digits, the "e" and 18 exponent digits make 28. "0.0001e-321" equals 1e-325, less than half
    // the smallest denormal, so it rounds to zero.
    const RealCase cases[] = {
        {"zero", u"0", 0.0, 1},
        {"integer", u"42", 42.0, 2},
        {"leading blanks", u"  \t\n42", 42.0, 6},
        {"ideographic space is white space", u"\u30007", 7.0, 2},
        {"minus", u"-1.5", -1.5, 4},
        {"plus", u"+2.25", 2.25, 5},
        {"exponent", u"1e5", 1e5, 3},
        {"upper-case exponent with sign", u"1E+5", 1e5, 4},
        {"negative exponent", u"2.5e-3", 0.0025, 6},
        {"no integer digits", u".5", 0.5, 2},
        {"no fraction digits", u"5.", 5.0, 2},
        {"exponent without digits", u"1e", 1.0, 1},
        {"exponent sign without digits", u"1e+", 1.0, 1},
        {"exponent followed by a letter", u"1ex", 1.0, 1},
        {"trailing text", u"12abc", 12.0, 2},
        {"comma is not the decimal point", u"1,5", 1.0, 1},
        {"hex float stops after 0", u"0x1p3", 0.0, 1},
        {"hex integer stops after 0", u"0x10", 0.0, 1},
        {"correctly rounded", u"0.1", 0.1, 3},
        {"largest double", u"1.7976931348623157e308", 1.7976931348623157e308, 22},
        {"smallest denormal", u"4.9406564584124654e-324", 4.9406564584124654e-324, 23},
        {"many leading zeros", u"0000000000000000000000012.5", 12.5, 27},
        {"overflow", u"1e400", HUGE_VAL, 5},
        {"negative overflow", u"-1e400", -HUGE_VAL, 6},
        {"long overflow", u"123456789e999999999999999999", HUGE_VAL, 28},
        {"underflow", u"1e-400", 0.0, 6},
        {"underflow with leading fraction zeros", u"0.0001e-321", 0.0, 11},
        {"zero with huge exponent", u"0e999999", 0.0, 8},
    };
    for (const RealCase& test : cases) {
        // No row expects 99, so a parser that left the count unwritten would fail the check below.
        size_t consumed = 99;
        // Exact comparison on purpose: the result has to be the same double the compiler makes of
        // the literal, with no tolerance for rounding.
        EXPECT_EQ(platform::text_to_double(test.text, &consumed), test.value) << test.name;
        EXPECT_EQ(consumed, test.consumed) << test.name;
    }
}

TEST(TextToDouble, NoNumberGivesZeroAndNothingConsumed) {
    // Signs, points and exponents without a digit before them are no number. Neither are the words
    // for infinity and NaN, which strtod would accept, nor digits outside ASCII. Leading blanks
    // are not counted either when no number follows.
    const std::u16string_view cases[] = {
        u"",    u"   ",       u"-",   u"+",      u".",  u"-.",     u"-.e5",   u"e5",
        u"inf", u"-infinity", u"nan", u"NAN(1)", u"x1", u"\u0661", u"\uFF11",
    };
    for (const std::u16string_view text : cases) {
        size_t consumed = 99;
        EXPECT_EQ(platform::text_to_double(text, &consumed), 0.0)
            << testing::PrintToString(std::u16string(text));
        EXPECT_EQ(consumed, 0u) << testing::PrintToString(std::u16string(text));
    }
}

// Zero and minus zero compare equal, so only signbit can tell them apart. The sign must also
// survive underflow: -1e-400 becomes minus zero. The calls here also show that the consumed
// argument may be omitted.
TEST(TextToDouble, KeepsTheSignOfZeroAndWorksWithoutConsumed) {
    EXPECT_TRUE(std::signbit(platform::text_to_double(u"-0")));
    EXPECT_TRUE(std::signbit(platform::text_to_double(u"-1e-400")));
    EXPECT_FALSE(std::signbit(platform::text_to_double(u"0.0")));
    EXPECT_EQ(platform::text_to_double(u"3.25"), 3.25);
}

// One input for text_to_long. Base 0 lets the prefix choose: "0x" for hexadecimal, a leading "0"
// for octal, otherwise decimal.
struct LongCase {
    const char* name;
    std::u16string_view text;
    int base;
    int32_t value;
    size_t consumed;
};

// Values out of range are clamped, while the remaining digits are still consumed: the 20 nines
// give the maximum and a count of 20. The negative side reaches one further, so 2147483648 is
// clamped but -2147483648 is exact.
TEST(TextToLong, ParsesLikeStrtolWithA32BitLong) {
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    // A "0x" prefix counts only in base 16 or 0 and only before a hex digit; otherwise parsing
    // stops after the "0" with 1 unit used. Digits end at the base: "1012" in base 2 reads 101,
    // which is 5, and uses 3 units. An invalid base gives 0 and consumes nothing, just like text
    // without digits.
    const LongCase cases[] = {
        {"decimal", u"42", 10, 42, 2},
        {"blanks, sign and trailing text", u"  -42xyz", 10, -42, 5},
        {"plus", u"+7", 10, 7, 2},
        {"decimal point ends it", u"12.9", 10, 12, 2},
        {"largest", u"2147483647", 10, max, 10},
        {"one past the largest saturates", u"2147483648", 10, max, 10},
        {"smallest", u"-2147483648", 10, min, 11},
        {"one below the smallest saturates", u"-2147483649", 10, min, 11},
        {"far too large, all digits used", u"99999999999999999999x", 10, max, 20},
        {"leading zeros are no overflow", u"000000000000002147483647", 10, max, 24},
        {"hex with prefix", u"0x1A", 16, 26, 4},
        {"hex without prefix", u"1a", 16, 26, 2},
        {"hex upper-case prefix", u"0X1f", 16, 31, 4},
        {"negative hex", u"-0x10", 16, -16, 5},
        {"hex largest", u"0x7FFFFFFF", 16, max, 10},
        {"hex one past the largest", u"0x80000000", 16, max, 10},
        {"hex smallest", u"-0x80000000", 16, min, 11},
        {"hex prefix without digit", u"0x", 16, 0, 1},
        {"hex prefix before a non-digit", u"0xg", 16, 0, 1},
        {"base 0 hex", u"0x1A", 0, 26, 4},
        {"base 0 octal", u"017", 0, 15, 3},
        {"base 0 octal stops at 8", u"08", 0, 0, 1},
        {"base 0 decimal", u"17", 0, 17, 2},
        {"base 0 zero", u"0", 0, 0, 1},
        {"base 8", u"777", 8, 511, 3},
        {"base 8 ignores 0x", u"0x7", 8, 0, 1},
        {"base 10 ignores 0x", u"0x7", 10, 0, 1},
        {"leading zero in base 10 is decimal", u"017", 10, 17, 3},
        {"base 2", u"1012", 2, 5, 3},
        {"base 36", u"zZ", 36, 35 * 36 + 35, 2},
        {"no digits", u"abc", 10, 0, 0},
        {"empty", u"", 10, 0, 0},
        {"only a sign", u"-", 10, 0, 0},
        {"blank between sign and digits", u"- 1", 10, 0, 0},
        {"two signs", u"+-1", 10, 0, 0},
        {"fullwidth digit is no digit", u"\uFF11", 10, 0, 0},
        {"base 1 is invalid", u"1", 1, 0, 0},
        {"base 37 is invalid", u"1", 37, 0, 0},
        {"negative base is invalid", u"1", -2, 0, 0},
    };
    for (const LongCase& test : cases) {
        size_t consumed = 99;
        EXPECT_EQ(platform::text_to_long(test.text, &consumed, test.base), test.value) << test.name;
        EXPECT_EQ(consumed, test.consumed) << test.name;
    }
}

// One input for text_to_ulong, with the same columns as LongCase but an unsigned expected value.
struct UnsignedCase {
    const char* name;
    std::u16string_view text;
    int base;
    uint32_t value;
    size_t consumed;
};

TEST(TextToUlong, ParsesLikeStrtoulWithA32BitLong) {
    constexpr uint32_t max = std::numeric_limits<uint32_t>::max();
    // A minus sign is accepted and negates modulo 2^32, so -1 gives 4294967295 and -4294967295
    // gives 1. The range check applies to the digits before negation: 4294967296 does not fit, so
    // its negative gives the maximum too, where plain wrapping would give 0.
    const UnsignedCase cases[] = {
        {"decimal", u"  7", 10, 7, 3},
        {"largest", u"4294967295", 10, max, 10},
        {"one past the largest saturates", u"4294967296", 10, max, 10},
        {"minus one negates modulo 2^32", u"-1", 10, max, 2},
        {"negated largest", u"-4294967295", 10, 1, 11},
        {"negative overflow saturates", u"-4294967296", 10, max, 11},
        {"hex largest", u"0xFFFFFFFF", 16, max, 10},
        {"hex one past the largest", u"0x100000000", 16, max, 11},
        {"base 0 octal", u"0777", 0, 511, 4},
        {"plus", u"+12", 10, 12, 3},
        {"no digits", u"x", 10, 0, 0},
    };
    for (const UnsignedCase& test : cases) {
        size_t consumed = 99;
        EXPECT_EQ(platform::text_to_ulong(test.text, &consumed, test.base), test.value)
            << test.name;
        EXPECT_EQ(consumed, test.consumed) << test.name;
    }
}

// Base 10 is fixed, so "0x10" stops after its zero and "010" is ten, not eight. Large values are
// clamped, not wrapped: 3000000000 gives 2147483647, where wrapping to 32 bits would give
// -1294967296.
TEST(TextToInt, IsDecimalTextToLong) {
    EXPECT_EQ(platform::text_to_int(u"  -42xyz"), -42);
    EXPECT_EQ(platform::text_to_int(u"0x10"), 0);
    EXPECT_EQ(platform::text_to_int(u"010"), 10);
    EXPECT_EQ(platform::text_to_int(u"3000000000"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(platform::text_to_int(u"-3000000000"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(platform::text_to_int(u""), 0);
}

// The same rules as text_to_long in base 10, with the limits of 64 bits: 5000000000 passes through
// unchanged, and one step beyond either limit gives that limit with all digits consumed.
TEST(TextToInt64, ParsesDecimalWithSaturation) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    // There is no base column because text_to_int64 is called without a base; "0x10" therefore
    // yields 0 with 1 unit used.
    const struct {
        const char* name;
        std::u16string_view text;
        int64_t value;
        size_t consumed;
    } cases[] = {
        {"beyond 32 bits", u"5000000000", 5'000'000'000, 10},
        {"largest", u"9223372036854775807", max, 19},
        {"one past the largest", u"9223372036854775808", max, 19},
        {"smallest", u"-9223372036854775808", min, 20},
        {"one below the smallest", u"-9223372036854775809", min, 20},
        {"blanks and trailing text", u" 12abc", 12, 3},
        {"no hex prefix in base 10", u"0x10", 0, 1},
        {"no digits", u"-", 0, 0},
    };
    for (const auto& test : cases) {
        size_t consumed = 99;
        EXPECT_EQ(platform::text_to_int64(test.text, &consumed), test.value) << test.name;
        EXPECT_EQ(consumed, test.consumed) << test.name;
    }
}

} // namespace
