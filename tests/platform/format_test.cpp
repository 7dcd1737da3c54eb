// Tests of the printf-style UTF-16 formatter: every conversion with its flags, widths
// and precisions, arguments of another kind, missing arguments and unknown forms.

#include "platform/format.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace {

using platform::Format;

// actual owns the formatted result, while expected is a view and must refer to text that outlives
// the check, such as the literals used in the tables.
struct FormatCase {
    const char* name;
    std::u16string actual;
    std::u16string_view expected;
};

// The Format calls run while the caller builds the list, before this loop starts. A mismatch is
// reported by row name and the loop goes on, but an exception inside Format would end the test
// without naming a row.
void check_cases(std::initializer_list<FormatCase> cases) {
    for (const FormatCase& test : cases)
        EXPECT_EQ(test.actual, test.expected) << test.name;
}

// Width counts the sign, precision counts digits alone: "%05d" of -42 gives "-0042", five
// characters, while "%.3d" of -7 gives "-007". A precision also switches the zero flag off, so
// "%08.3d" of 7 is padded with spaces.
TEST(Format, SignedIntegers) {
    // The conversion decides how many bits of an integer argument are used. 5000000000 under %d
    // keeps its low 32 bits, 5000000000 - 4294967296 = 705032704; 70000 under %hd keeps 16 bits,
    // 70000 - 65536 = 4464.
    check_cases({
        {"plain", Format(u"%d", 42), u"42"},
        {"i", Format(u"%i", -42), u"-42"},
        {"width", Format(u"%5d", 42), u"   42"},
        {"left", Format(u"%-8d|", 42), u"42      |"},
        {"zero padding", Format(u"%05d", 42), u"00042"},
        {"zero padding after the sign", Format(u"%05d", -42), u"-0042"},
        {"zero padding ignored when left", Format(u"%-05d|", 42), u"42   |"},
        {"plus", Format(u"%+d", 42), u"+42"},
        {"plus of a negative", Format(u"%+d", -42), u"-42"},
        {"space", Format(u"% d", 42), u" 42"},
        {"plus wins over space", Format(u"%+ d", 42), u"+42"},
        {"precision", Format(u"%.3d", 7), u"007"},
        {"precision of a negative", Format(u"%.3d", -7), u"-007"},
        {"width and precision", Format(u"%8.3d", 7), u"     007"},
        {"zero flag ignored with precision", Format(u"%08.3d", 7), u"     007"},
        {"precision 0 of 0 is empty", Format(u"[%.0d]", 0), u"[]"},
        {"width narrower than the number", Format(u"%2d", 12345), u"12345"},
        {"smallest", Format(u"%d", std::numeric_limits<int32_t>::min()), u"-2147483648"},
        {"unsigned argument as signed", Format(u"%d", 4294967295u), u"-1"},
        {"64-bit argument cut to 32 bits", Format(u"%d", int64_t{5'000'000'000}), u"705032704"},
        {"long", Format(u"%ld", -5), u"-5"},
        {"short", Format(u"%hd", 70000), u"4464"},
        {"I32", Format(u"%I32d", -3), u"-3"},
    });
}

// Negative arguments are shown as two's complement in the size of the conversion: -42 under %x is
// 2^32 - 42, ffffffd6, and -1 under %hu is 65535.
TEST(Format, UnsignedIntegers) {
    // The 0x prefix counts towards the width, so "%#010x" of 255 has eight digits after it. Zero
    // gets no prefix, and for octal it stays a single "0" since the digit already starts with one.
    check_cases({
        {"u", Format(u"%u", 42u), u"42"},
        {"u of -1", Format(u"%u", -1), u"4294967295"},
        {"hex of a negative is 32-bit two's complement", Format(u"%x", -42), u"ffffffd6"},
        {"upper-case hex", Format(u"%X", 255), u"FF"},
        {"alternate hex", Format(u"%#x", 255), u"0xff"},
        {"alternate upper-case hex", Format(u"%#X", 255), u"0XFF"},
        {"alternate hex of 0", Format(u"%#x", 0), u"0"},
        {"zero-padded hex", Format(u"%08x", 0xBEEF), u"0000beef"},
        {"zero-padded alternate hex", Format(u"%#010x", 255), u"0x000000ff"},
        {"two hex digits", Format(u"%02x", 5), u"05"},
        {"octal", Format(u"%o", 8), u"10"},
        {"alternate octal", Format(u"%#o", 8), u"010"},
        {"alternate octal of 0", Format(u"%#o", 0), u"0"},
        {"plus is for signed only", Format(u"%+u", 5u), u"5"},
        {"lu", Format(u"%lu", 7u), u"7"},
        {"lx", Format(u"%lx", 255), u"ff"},
        {"short unsigned", Format(u"%hu", -1), u"65535"},
        {"char16_t as a number", Format(u"%u", char16_t{0x20AC}), u"8364"},
    });
}

// The ll and I64 prefixes both select 64 bits. The int -42 is widened with its sign before it is
// printed, so %llx gives ffffffffffffffd6 and not the 32-bit ffffffd6 of %x.
TEST(Format, SixtyFourBitIntegers) {
    // The smallest int64_t has no positive counterpart in its own type, so negating it as a signed
    // value would overflow; this row covers that edge. In the width row the number takes 11
    // characters, sign included, so width 12 adds one space.
    check_cases({
        {"lld", Format(u"%lld", int64_t{5'000'000'000}), u"5000000000"},
        {"lld smallest", Format(u"%lld", std::numeric_limits<int64_t>::min()),
         u"-9223372036854775808"},
        {"llu largest", Format(u"%llu", std::numeric_limits<uint64_t>::max()),
         u"18446744073709551615"},
        {"llx", Format(u"%llx", uint64_t{0x123456789ABCDEF}), u"123456789abcdef"},
        {"llx of a negative", Format(u"%llx", -42), u"ffffffffffffffd6"},
        {"I64d", Format(u"%I64d", int64_t{-5'000'000'000}), u"-5000000000"},
        {"I64u", Format(u"%I64u", uint64_t{10'000'000'000}), u"10000000000"},
        {"I64x", Format(u"%I64X", uint64_t{0xFFFFFFFFFF}), u"FFFFFFFFFF"},
        {"width on 64-bit", Format(u"%12lld|", int64_t{-5'000'000'000}), u" -5000000000|"},
    });
}

// Rounding works on the stored binary value. 2.675 is stored slightly below its decimal text and
// gives 2.67, and 0.05 is stored slightly above and gives 0.1. 0.5, 1.5 and 2.5 are stored
// exactly, so they are true ties and go to the even neighbour.
TEST(Format, FixedReals) {
    const double infinity = std::numeric_limits<double>::infinity();
    // The zero flag applies to digits alone: infinity under "%06f" is padded with spaces, as zeros
    // before "inf" would make no number. The case of the conversion letter also sets the case of
    // inf and nan, and negative zero keeps its sign.
    check_cases({
        {"default precision", Format(u"%f", 1.5), u"1.500000"},
        {"two decimals", Format(u"%.2f", 99.5), u"99.50"},
        {"F", Format(u"%F", 2.0), u"2.000000"},
        {"no decimals rounds half to even (0.5)", Format(u"%.0f", 0.5), u"0"},
        {"no decimals rounds half to even (1.5)", Format(u"%.0f", 1.5), u"2"},
        {"no decimals rounds half to even (2.5)", Format(u"%.0f", 2.5), u"2"},
        {"rounding follows the binary value", Format(u"%.2f", 2.675), u"2.67"},
        {"rounding up", Format(u"%.1f", 0.05), u"0.1"},
        {"zero padding", Format(u"%08.3f", 3.14159), u"0003.142"},
        {"zero padding after the sign", Format(u"%08.3f", -3.14159), u"-003.142"},
        {"left", Format(u"%-8.2f|", 3.14159), u"3.14    |"},
        {"plus", Format(u"%+.1f", 2.0), u"+2.0"},
        {"space", Format(u"% .1f", 2.0), u" 2.0"},
        {"alternate keeps the point", Format(u"%#.0f", 3.0), u"3."},
        {"negative zero", Format(u"%f", -0.0), u"-0.000000"},
        {"large", Format(u"%f", 1e20), u"100000000000000000000.000000"},
        {"tiny", Format(u"%.3f", 1e-20), u"0.000"},
        {"many decimals", Format(u"%.20f", 0.1), u"0.10000000000000000555"},
        {"float argument", Format(u"%.2f", 0.25f), u"0.25"},
        {"infinity", Format(u"%f", infinity), u"inf"},
        {"negative infinity", Format(u"%f", -infinity), u"-inf"},
        {"upper-case infinity", Format(u"%F", infinity), u"INF"},
        {"infinity is not zero-padded", Format(u"%06f", infinity), u"   inf"},
        {"not a number", Format(u"%f", std::nan("")), u"nan"},
        {"upper-case not a number", Format(u"%E", std::nan("")), u"NAN"},
    });
}

// %g chooses its form from the exponent after rounding to the precision, six digits by default:
// fixed from -4 up to, but not including, the precision. 999999.5 rounds to 1.00000e+06, whose
// exponent 6 is no longer below 6, so the result is 1e+06 and not 1000000.
TEST(Format, ExponentAndGeneralReals) {
    // Exponents have at least two digits and grow to three when needed. The # flag keeps the zeros
    // that %g would strip, so 1.5 becomes 1.50000 with six significant digits, and it keeps the
    // point in "5.e+00" where no decimals follow.
    check_cases({
        {"e", Format(u"%e", 1.5), u"1.500000e+00"},
        {"E", Format(u"%E", 12345.678), u"1.234568E+04"},
        {"e of zero", Format(u"%e", 0.0), u"0.000000e+00"},
        {"three-digit exponent", Format(u"%e", 1e-300), u"1.000000e-300"},
        {"e without decimals", Format(u"%.0e", 5.0), u"5e+00"},
        {"alternate e without decimals", Format(u"%#.0e", 5.0), u"5.e+00"},
        {"e with width", Format(u"%10.3e", 12345.678), u" 1.235e+04"},
        {"e zero-padded", Format(u"%012.3e", -12345.678), u"-001.235e+04"},
        {"g small", Format(u"%g", 0.0001), u"0.0001"},
        {"g below 1e-4 is scientific", Format(u"%g", 0.00001), u"1e-05"},
        {"g six digits", Format(u"%g", 123456.0), u"123456"},
        {"g seven digits is scientific", Format(u"%g", 1234567.0), u"1.23457e+06"},
        {"g strips zeros", Format(u"%g", 1.5), u"1.5"},
        {"g integer", Format(u"%g", 100.0), u"100"},
        {"g zero", Format(u"%g", 0.0), u"0"},
        {"g rounding changes the form", Format(u"%g", 999999.5), u"1e+06"},
        {"G", Format(u"%G", 1e-10), u"1E-10"},
        {"g precision", Format(u"%.3g", 3.14159), u"3.14"},
        {"g precision 0 is 1", Format(u"%.0g", 3.7), u"4"},
        {"g ten digits", Format(u"%.10g", 0.1), u"0.1"},
        {"alternate g keeps zeros", Format(u"%#g", 1.5), u"1.50000"},
        {"alternate g of an integer", Format(u"%#g", 100.0), u"100.000"},
        {"alternate g scientific", Format(u"%#.2g", 1e10), u"1.0e+10"},
        {"g negative", Format(u"%g", -2.5), u"-2.5"},
        {"g width", Format(u"%8g|", 2.5), u"     2.5|"},
    });
}

// The formatter goes by the kind of the argument actually passed, so a mismatch is converted and
// not read as raw memory. Narrow text under %s is decoded as ANSI and wide text under %hs stays
// wide.
TEST(Format, ArgumentsOfAnotherKindAreConverted) {
    // Reals are clamped where integers are cut: 1e20 under %d gives 2147483647. Clamping to 64
    // bits first and then cutting to 32 would give -1 instead. The largest uint64_t has no exact
    // double and becomes 2^64, hence the final 6 in its row. Text under %d is not parsed, so "12"
    // gives 0.
    check_cases({
        {"real for %d truncates", Format(u"%d", 3.9), u"3"},
        {"negative real for %d", Format(u"%d", -3.9), u"-3"},
        {"large real for %d saturates", Format(u"%d", 1e20), u"2147483647"},
        {"large negative real for %d saturates", Format(u"%d", -1e20), u"-2147483648"},
        {"not a number for %d", Format(u"%d", std::nan("")), u"0"},
        {"real for %lld", Format(u"%lld", 1e19), u"9223372036854775807"},
        {"negative real for %u", Format(u"%u", -1.0), u"4294967295"},
        {"large real for %u", Format(u"%u", 1e20), u"4294967295"},
        {"integer for %f", Format(u"%f", 42), u"42.000000"},
        {"negative integer for %.1f", Format(u"%.1f", -3), u"-3.0"},
        {"largest unsigned for %.0f", Format(u"%.0f", std::numeric_limits<uint64_t>::max()),
         u"18446744073709551616"},
        {"text for %d", Format(u"%d", u"12"), u"0"},
        {"integer for %s", Format(u"%s", 42), u"42"},
        {"unsigned for %s", Format(u"%s", 42u), u"42"},
        {"real for %s", Format(u"%s", 2.5), u"2.5"},
        {"narrow text for %s is ANSI", Format(u"%s", "caf\xE9"), u"caf\u00E9"},
        {"wide text for %hs", Format(u"%hs", u"wide"), u"wide"},
        {"text for %c gives its first character", Format(u"%c", u"xyz"), u"x"},
    });
}

TEST(Format, CharactersAndTexts) {
    // The null pointers are typed variables because a bare nullptr would not tell whether wide or
    // narrow text is meant.
    const char16_t* null_text = nullptr;
    const char* null_narrow = nullptr;
    const std::u16string owned = u"owned";
    // Precision counts UTF-16 units and is applied before the width. U+1F600 takes two units, so
    // "%.1s" writes nothing sooner than half a pair, and "%.2s" keeps it whole. "%5.1s" of "abc"
    // cuts to "a" first and then adds four spaces.
    check_cases({
        {"character", Format(u"%c", u'A'), u"A"},
        {"character beyond Latin-1", Format(u"%c", char16_t{0x20AC}), u"\u20AC"},
        {"character from an int", Format(u"%c", 65), u"A"},
        {"character with width", Format(u"%3c", u'x'), u"  x"},
        {"character left", Format(u"%-3c|", u'x'), u"x  |"},
        {"narrow character is ANSI", Format(u"%hc", '\x80'), u"\u20AC"},
        {"character 0 writes nothing", Format(u"[%c]", 0), u"[]"},
        {"text", Format(u"%s", u"abc"), u"abc"},
        {"owned text", Format(u"<%s>", owned), u"<owned>"},
        {"text view", Format(u"%s", std::u16string_view(u"view")), u"view"},
        {"ls", Format(u"%ls", u"wide"), u"wide"},
        {"right-aligned", Format(u"%5s", u"ab"), u"   ab"},
        {"left-aligned", Format(u"%-5s|", u"ab"), u"ab   |"},
        {"cut", Format(u"%.3s", u"abcdef"), u"abc"},
        {"cut and aligned", Format(u"%5.1s", u"abc"), u"    a"},
        {"zero flag pads texts with spaces", Format(u"%05s", u"ab"), u"   ab"},
        {"cut never splits a pair", Format(u"[%.1s]", u"\U0001F600x"), u"[]"},
        {"cut keeps a whole pair", Format(u"%.2s", u"\U0001F600x"), u"\U0001F600"},
        {"null text is empty", Format(u"[%s]", null_text), u"[]"},
        {"null narrow text is empty", Format(u"[%hs]", null_narrow), u"[]"},
        {"hs is ANSI", Format(u"%hs", "caf\xE9"), u"caf\u00E9"},
        {"S is ANSI", Format(u"%S", "\x80 5"), u"\u20AC 5"},
        {"hs of a std::string", Format(u"%hs", std::string("std")), u"std"},
        {"hs width", Format(u"%6hs|", "ab"), u"    ab|"},
        {"hs cut", Format(u"%.2hs", "abc"), u"ab"},
    });
}

// Pointers print as upper-case hex without a prefix, padded with zeros to 8 digits; longer values
// are not cut. Null is eight zeros and not a special word.
TEST(Format, Pointers) {
    const void* small = reinterpret_cast<const void*>(uintptr_t{0x1234});
    // Needs 64-bit pointers: the braces make the compiler reject the constant where uintptr_t is
    // too narrow, where a cast would cut it.
    const void* large = reinterpret_cast<const void*>(uintptr_t{0x123456789A});
    const void* null = nullptr;
    check_cases({
        {"at least 8 digits", Format(u"%p", small), u"00001234"},
        {"more when needed", Format(u"%p", large), u"123456789A"},
        {"null", Format(u"%p", null), u"00000000"},
        {"width", Format(u"%10p|", small), u"  00001234|"},
    });
}

// Stars take their arguments from the same list as the values, in the order width, precision,
// value. In "%*d,%d" with 3, 1, 2 the star uses up 3, which leaves 1 and 2 to be printed.
TEST(Format, StarWidthAndPrecision) {
    // A negative star width means left alignment with its absolute value, so -5 pads 42 to "42
    // ". A negative star precision counts as not given, which brings back the default of six
    // decimals.
    check_cases({
        {"star width", Format(u"%*d", 5, 42), u"   42"},
        {"star width left", Format(u"%-*d|", 5, 42), u"42   |"},
        {"negative star width is left", Format(u"%*d|", -5, 42), u"42   |"},
        {"star precision", Format(u"%.*f", 2, 3.14159), u"3.14"},
        {"star width and precision", Format(u"%*.*f", 8, 2, 3.14159), u"    3.14"},
        {"negative star precision is none", Format(u"%.*f", -1, 1.5), u"1.500000"},
        {"star precision of a text", Format(u"%.*s", 2, u"abcdef"), u"ab"},
        {"star then more conversions", Format(u"%*d,%d", 3, 1, 2), u"  1,2"},
    });
}

// An unknown or unfinished conversion is copied as it stands and uses up no argument: in "a%yb%d"
// the 1 still goes to %d. Keeping this matters, as otherwise one unknown letter would shift all
// values after it.
TEST(Format, PercentUnknownAndMissing) {
    // A missing argument acts as zero or as empty text, also for a star. With no arguments "%*d"
    // has width 0 and value 0 and gives "0".
    check_cases({
        {"percent", Format(u"100%%"), u"100%"},
        {"percent after a number", Format(u"%d%%", 5), u"5%"},
        {"header example", Format(u"%s=%05d (%.2f%%)", u"Level", 42, 99.5),
         u"Level=00042 (99.50%)"},
        {"no conversion", Format(u"plain text"), u"plain text"},
        {"empty format", Format(u""), u""},
        {"unknown conversion", Format(u"%q"), u"%q"},
        {"unknown conversion with flags", Format(u"%-5q"), u"%-5q"},
        {"unknown conversion takes no argument", Format(u"a%yb%d", 1), u"a%yb1"},
        {"lone percent at the end", Format(u"50%"), u"50%"},
        {"unfinished at the end", Format(u"%-"), u"%-"},
        {"length without conversion", Format(u"%l"), u"%l"},
        {"missing integer", Format(u"%d"), u"0"},
        {"missing text", Format(u"[%s]"), u"[]"},
        {"missing real", Format(u"%f"), u"0.000000"},
        {"missing character", Format(u"[%c]"), u"[]"},
        {"missing second argument", Format(u"%d %d", 1), u"1 0"},
        {"missing star width", Format(u"%*d"), u"0"},
        {"extra arguments are ignored", Format(u"%d", 1, 2, 3), u"1"},
        {"surrogate pairs in the format are copied", Format(u"\U0001F600%d", 1), u"\U0001F6001"},
    });
}

// Width and precision taken from arguments are limited to 65535, so a wrong argument cannot ask
// for gigabytes of text.
TEST(Format, HugeStarWidthIsBounded) {
    const std::u16string text = Format(u"%*d", 2'000'000'000, 1);
    // 65534 spaces and the digit. In the precision case below, "1." adds two characters to the
    // 65535 decimals.
    EXPECT_EQ(text.size(), 65535u);
    EXPECT_EQ(text.back(), u'1');
    EXPECT_EQ(Format(u"%.*f", 2'000'000'000, 1.0).size(), 2u + 65535u);
}

// Hosts may set any locale; numbers are read and written in the C locale all the same.
// The fixture compiles a German locale (decimal comma) into a fresh folder and makes it
// the process locale, after checking that the C library does follow it.
class DecimalCommaLocale : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string and holds the real folder name afterwards.
        std::string folder_template =
            (std::filesystem::temp_directory_path() / "format_locale_XXXXXX").string();
        ASSERT_NE(mkdtemp(folder_template.data()), nullptr);
        // Stored once the folder exists. If mkdtemp fails, folder_ stays empty and TearDown
        // deletes nothing.
        folder_ = folder_template;
        // Because the output name contains a slash, localedef writes to that path and not to the
        // system's locale storage. Its last part has to match the name given to setlocale below.
        const std::string command =
            "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        // Skipping here leaves SetUp and keeps the test body from running, but TearDown still runs
        // and removes the folder.
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "localedef or the de_DE locale source is not installed";
        const char* previous_path = std::getenv("LOCPATH");
        // Copied because a later setenv may invalidate the pointer from getenv. The optional keeps
        // a variable that is not set apart from one set to empty text.
        previous_path_ = previous_path ? std::optional<std::string>(previous_path) : std::nullopt;
        // A null second argument asks for the current locale without changing it. The result is
        // copied because the next setlocale call may overwrite it.
        previous_locale_ = std::setlocale(LC_ALL, nullptr);
        // Has to come before setlocale, which looks in LOCPATH for the compiled locale.
        setenv("LOCPATH", folder_.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
        // Set after the switch has succeeded, so TearDown restores the locale when there is a
        // change to undo, also if the probe below fails.
        locale_set_ = true;
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        // Proves that the decimal comma is in force for the C library. Without this check the
        // tests below could pass simply because the locale had no effect.
        ASSERT_STREQ(probe, "1,5") << "the C library does not follow the locale";
    }

    void TearDown() override {
        if (locale_set_)
            std::setlocale(LC_ALL, previous_locale_.c_str());
        if (previous_path_)
            setenv("LOCPATH", previous_path_->c_str(), 1);
        else
            unsetenv("LOCPATH");
        // Runs after the locale has been switched back, so the process no longer uses the locale
        // stored in this folder.
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

private:
    std::string folder_;
    std::string previous_locale_;
    std::optional<std::string> previous_path_;
    bool locale_set_ = false;
};

TEST_F(DecimalCommaLocale, FormatWritesAPoint) {
    // Here snprintf would write "1,5" for the first value, as the fixture has just checked, so the
    // points show that Format does not take its decimal sign from the process locale.
    EXPECT_EQ(Format(u"%.1f %g %e %G", 1.5, 2.5, 3.5, 1e-10), u"1.5 2.5 3.500000e+00 1E-10");
}

TEST_F(DecimalCommaLocale, ParsingReadsAPoint) {
    size_t consumed = 0;
    EXPECT_EQ(platform::text_to_double(u"1.5", &consumed), 1.5);
    EXPECT_EQ(consumed, 3u);
    // The comma ends the number: the value is 1.0 with one character consumed. A parser that
    // followed the German locale would read 1.5 and consume all three.
    EXPECT_EQ(platform::text_to_double(u"1,5", &consumed), 1.0);
    // consumed is written anew by each call; the 3 from the previous parse does not add up with
    // it.
    EXPECT_EQ(consumed, 1u);
}

} // namespace
