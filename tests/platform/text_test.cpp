// Tests of the UTF-16 text services: UTF-8 and Windows-1252 conversions, letter case,
// the comparison of names without regard to case, and the character classes.

#include "platform/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using platform::utf16_to_utf8;
using platform::utf8_to_utf16;

// Holds string objects and not pointers, so that a text can contain a NUL. The test of malformed
// bytes uses it in one direction, from UTF-8.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

TEST(Utf8Conversion, WellFormedTextConvertsBothWays) {
    // The rows sit on both sides of each change in encoded length and of the surrogate gap, where
    // a wrong limit shows first. The NUL row gives its length explicitly, since a plain literal
    // would end at the NUL.
    const Utf8Case cases[] = {
        {"empty", "", u""},
        {"ascii", "Tank 1", u"Tank 1"},
        {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"last one-byte U+007F", "\x7F", u"\u007F"},
        {"first two-byte U+0080", "\xC2\x80", u"\u0080"},
        {"a umlaut", "\xC3\xA4", u"\u00E4"},
        {"last two-byte U+07FF", "\xDF\xBF", u"\u07FF"},
        {"first three-byte U+0800", "\xE0\xA0\x80", u"\u0800"},
        {"euro sign", "\xE2\x82\xAC", u"\u20AC"},
        {"last before surrogates U+D7FF", "\xED\x9F\xBF", u"\uD7FF"},
        {"first after surrogates U+E000", "\xEE\x80\x80", u"\uE000"},
        {"last of the plane U+FFFF", "\xEF\xBF\xBF", u"\uFFFF"},
        {"first supplementary U+10000", "\xF0\x90\x80\x80", u"\U00010000"},
        {"emoji U+1F600", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"last code point U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"mixed", "x\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80y", u"x\u00E4\u20AC\U0001F600y"},
    };
    for (const Utf8Case& test : cases) {
        EXPECT_EQ(utf8_to_utf16(test.utf8), test.utf16) << test.name;
        EXPECT_EQ(utf16_to_utf8(test.utf16), test.utf8) << test.name;
    }
}

TEST(Utf8Conversion, SupplementaryCharacterBecomesSurrogatePair) {
    // Worked through: 0x1F600 - 0x10000 = 0xF600. Its upper ten bits, 0x3D, are added to 0xD800
    // and its lower ten, 0x200, to 0xDC00.
    const std::u16string text = utf8_to_utf16("\xF0\x9F\x98\x80");
    // Must stop the test on a wrong length, because the lines below index both units.
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0], 0xD83D);
    EXPECT_EQ(text[1], 0xDE00);
}

TEST(Utf8Conversion, MalformedBytesBecomeOneReplacementEach) {
    // A cut sequence that was valid so far gives one replacement for all its bytes, as E2 82 does.
    // Where the second byte is already impossible, as in E0 80 80, the lead and each following
    // byte are replaced separately. The byte that breaks a sequence is read afresh, so C3 C3 A4
    // still yields the umlaut. The literal before "A" is split because the hex escape would
    // otherwise take in the letter.
    const Utf8Case cases[] = {
        {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
        {"two continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"overlong two-byte NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"overlong C1 lead", "\xC1\xBF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded low surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"F5 lead byte", "\xF5\x80", u"\uFFFD\uFFFD"},
        {"FF byte", "\xFF", u"\uFFFD"},
        {"three-byte cut at the end", "ab\xE2\x82", u"ab\uFFFD"},
        {"four-byte cut at the end", "\xF0\x9F\x98", u"\uFFFD"},
        {"lead byte at the end", "x\xC3", u"x\uFFFD"},
        {"sequence broken by ASCII",
         "\xE2\x82"
         "A",
         u"\uFFFDA"},
        {"sequence broken by a new lead", "\xC3\xC3\xA4", u"\uFFFD\u00E4"},
    };
    // Checked in one direction, since a replacement character no longer tells which bytes it stood
    // for.
    for (const Utf8Case& test : cases)
        EXPECT_EQ(utf8_to_utf16(test.utf8), test.utf16) << test.name;
}

TEST(Utf8Conversion, LoneSurrogatesBecomeReplacement) {
    // U+FFFD in UTF-8, three bytes for each unpaired unit.
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"lone high", std::u16string{0xD800, u'a'}, replacement + "a"},
        {"lone low", std::u16string{u'a', 0xDC00}, "a" + replacement},
        {"high at the end", std::u16string{u'a', 0xDBFF}, "a" + replacement},
        {"reversed pair", std::u16string{0xDC00, 0xD800}, replacement + replacement},
        {"two highs then a low", std::u16string{0xD83D, 0xD83D, 0xDE00},
         replacement + "\xF0\x9F\x98\x80"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(utf16_to_utf8(test.utf16), test.utf8) << test.name;
}

TEST(Utf8Conversion, EveryCharacterRoundTrips) {
    std::u16string all;
    for (char32_t code = 1; code <= 0xFFFF; ++code) {
        // Surrogates are left out because a lone one turns into U+FFFD and could not come back.
        if (code < 0xD800 || code > 0xDFFF)
            all.push_back(static_cast<char16_t>(code));
    }
    for (char32_t code : {0x10000u, 0x1F600u, 0x10FFFFu}) {
        // The pairs are computed here and not by the converter, so that a mistake in its surrogate
        // arithmetic cannot hide itself. U+10FFFF has offset 0xFFFFF and gives DBFF DFFF.
        const char32_t offset = code - 0x10000;
        all.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
        all.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
    EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(all)), all);
}

TEST(AnsiCodePage, EveryByteRoundTrips) {
    // The counter is an int, since an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const char16_t wide = platform::ansi_to_wide(static_cast<unsigned char>(byte));
        // Compared with an int from 0 to 255, so bytes from 0x80 up must not come back as negative
        // values.
        EXPECT_EQ(platform::wide_to_ansi(wide), byte) << "byte " << byte;
    }
    // The text begins with a NUL byte, so the string conversions must go by length and not stop at
    // a terminator.
    std::string all_bytes;
    for (int byte = 0; byte <= 0xFF; ++byte)
        all_bytes.push_back(static_cast<char>(byte));
    EXPECT_EQ(platform::utf16_to_ansi(platform::ansi_to_utf16(all_bytes)), all_bytes);
}

TEST(AnsiCodePage, BytesMapToWindows1252Characters) {
    // Windows-1252 differs from Latin-1 between 0x80 and 0x9F, where most rows lie. The five bytes
    // with no character there, 81, 8D, 8F, 90 and 9D, map to the code of the same number, which is
    // what lets each byte round-trip.
    const struct {
        unsigned char byte;
        char16_t wide;
    } cases[] = {
        {0x00, 0x0000}, {0x41, u'A'},   {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
        {0x82, 0x201A}, {0x83, 0x0192}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8C, 0x0152},
        {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
        {0x93, 0x201C}, {0x96, 0x2013}, {0x97, 0x2014}, {0x99, 0x2122}, {0x9C, 0x0153},
        {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC4, 0x00C4}, {0xE9, 0x00E9},
        {0xFF, 0x00FF},
    };
    for (const auto& test : cases)
        EXPECT_EQ(platform::ansi_to_wide(test.byte), test.wide) << "byte " << int{test.byte};
}

TEST(AnsiCodePage, CharactersWithoutByteBecomeQuestionMark) {
    // Collects the characters that have a byte, using the opposite conversion; the loop below
    // expects '?' for the rest. The question mark itself is in the set and so is not tested as a
    // failure.
    std::set<char16_t> with_byte;
    for (int byte = 0; byte <= 0xFF; ++byte)
        with_byte.insert(platform::ansi_to_wide(static_cast<unsigned char>(byte)));
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const auto wide = static_cast<char16_t>(code);
        if (with_byte.count(wide) == 0) {
            // Stops at the first mismatch, as a broken table could otherwise report tens of
            // thousands of them.
            ASSERT_EQ(platform::wide_to_ansi(wide), '?') << "U+" << std::hex << code;
        }
    }
    // 256 different characters mean that no two bytes share one, so the way back is unambiguous.
    EXPECT_EQ(with_byte.size(), 256u);
}

TEST(AnsiCodePage, TextConversions) {
    EXPECT_EQ(platform::ansi_to_utf16("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
    EXPECT_EQ(platform::utf16_to_ansi(u"caf\u00E9 \u20AC"), "caf\xE9 \x80");
    // U+0100 is an A with a macron, yet it becomes '?' and not a plain A: no look-alike is
    // substituted.
    EXPECT_EQ(platform::utf16_to_ansi(u"\u0100\u4E2D"), "??");
    // A surrogate pair is taken as one character, while the lone surrogate on the next line also
    // yields one mark.
    EXPECT_EQ(platform::utf16_to_ansi(u"a\U0001F600b"), "a?b") << "one character, one '?'";
    EXPECT_EQ(platform::utf16_to_ansi(std::u16string{u'a', 0xD800}), "a?");
    EXPECT_EQ(platform::ansi_to_utf16(""), u"");
}

TEST(WideLength, CountsUpToTheTerminator) {
    // A null pointer counts as an empty text. Otherwise the length is in 16-bit units, so one
    // emoji counts as 2.
    EXPECT_EQ(platform::wide_length(nullptr), 0u);
    EXPECT_EQ(platform::wide_length(u""), 0u);
    EXPECT_EQ(platform::wide_length(u"Tank"), 4u);
    EXPECT_EQ(platform::wide_length(u"ab\0cd"), 2u);
    EXPECT_EQ(platform::wide_length(u"\U0001F600"), 2u);
}

// For letters whose two forms map to each other; mappings that work in one direction have their
// own table in OneWayAndMissingMappings.
struct CasePair {
    const char* name;
    char16_t lower;
    char16_t upper;
};

TEST(CaseMapping, LettersMapBetweenCases) {
    // The distance between the cases varies, so no single offset will do: 0x20 for a, 1 for a
    // macron, and -8 for the extended Greek alpha, whose capital has the higher code. The dz
    // digraph skips the title-case form that lies between its two cases.
    const CasePair cases[] = {
        {"a", u'a', u'A'},
        {"z", u'z', u'Z'},
        {"a grave", 0x00E0, 0x00C0},
        {"a umlaut", 0x00E4, 0x00C4},
        {"thorn", 0x00FE, 0x00DE},
        {"y umlaut", 0x00FF, 0x0178},
        {"a macron", 0x0101, 0x0100},
        {"l stroke", 0x0142, 0x0141},
        {"z caron", 0x017E, 0x017D},
        {"f hook", 0x0192, 0x0191},
        {"dz digraph", 0x01C6, 0x01C4},
        {"greek alpha", 0x03B1, 0x0391},
        {"greek omega", 0x03C9, 0x03A9},
        {"greek alpha tonos", 0x03AC, 0x0386},
        {"cyrillic a", 0x0430, 0x0410},
        {"cyrillic ya", 0x044F, 0x042F},
        {"cyrillic io", 0x0451, 0x0401},
        {"cyrillic yat", 0x0463, 0x0462},
        {"armenian ayb", 0x0561, 0x0531},
        {"latin extended additional a ring below", 0x1E01, 0x1E00},
        {"greek extended alpha psili", 0x1F00, 0x1F08},
        {"roman numeral one", 0x2170, 0x2160},
        {"circled a", 0x24D0, 0x24B6},
        {"fullwidth a", 0xFF41, 0xFF21},
        {"fullwidth z", 0xFF5A, 0xFF3A},
    };
    for (const CasePair& test : cases) {
        EXPECT_EQ(platform::to_upper(test.lower), test.upper) << test.name;
        EXPECT_EQ(platform::to_lower(test.upper), test.lower) << test.name;
        // A letter already in the wanted case must stay, which catches a mapping that merely
        // toggles.
        EXPECT_EQ(platform::to_upper(test.upper), test.upper) << test.name;
        EXPECT_EQ(platform::to_lower(test.lower), test.lower) << test.name;
    }
}

TEST(CaseMapping, OneWayAndMissingMappings) {
    // Micro sign, dotless i, long s and final sigma have a capital whose own small letter is a
    // different character, so they do not round-trip. Sharp s stays because its capital form would
    // be two letters. The multiplication and division signs lie 0x20 apart among the Latin-1
    // letters, where a plain range rule would swap them.
    const struct {
        const char* name;
        char16_t character;
        char16_t upper;
        char16_t lower;
    } cases[] = {
        {"digit", u'7', u'7', u'7'},
        {"at sign", u'@', u'@', u'@'},
        {"sharp s has no single upper", 0x00DF, 0x00DF, 0x00DF},
        {"multiplication sign", 0x00D7, 0x00D7, 0x00D7},
        {"division sign", 0x00F7, 0x00F7, 0x00F7},
        {"micro sign", 0x00B5, 0x039C, 0x00B5},
        {"dotless i", 0x0131, u'I', 0x0131},
        {"dotted capital I", 0x0130, 0x0130, u'i'},
        {"long s", 0x017F, u'S', 0x017F},
        {"final sigma", 0x03C2, 0x03A3, 0x03C2},
        {"CJK ideograph", 0x4E2D, 0x4E2D, 0x4E2D},
        {"high surrogate", 0xD83D, 0xD83D, 0xD83D},
        {"last code unit", 0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(platform::to_upper(test.character), test.upper) << test.name;
        EXPECT_EQ(platform::to_lower(test.character), test.lower) << test.name;
    }
}

TEST(CaseMapping, WholeTexts) {
    std::u16string text = u"Tank \u00E4\u00FF \u03B1\u03C3 \u0434\u0430 \U0001F600 9";
    const std::u16string upper = u"TANK \u00C4\u0178 \u0391\u03A3 \u0414\u0410 \U0001F600 9";
    // The capital sigma ends a word but becomes the ordinary small sigma, not the final one:
    // mapping goes character by character, without context.
    const std::u16string lower = u"tank \u00E4\u00FF \u03B1\u03C3 \u0434\u0430 \U0001F600 9";
    EXPECT_EQ(platform::upper_copy(text), upper);
    EXPECT_EQ(platform::lower_copy(upper), lower);
    // The in-place forms run last because they overwrite the text that upper_copy read; they must
    // give the same results as the copying forms.
    platform::make_upper(text);
    EXPECT_EQ(text, upper);
    platform::make_lower(text);
    EXPECT_EQ(text, lower);
}

// Reduces a comparison result to -1, 0 or 1, so that the tests depend on its sign and not on its
// size.
int sign_of(int value) {
    return (value > 0) - (value < 0);
}

TEST(CompareIgnoringCase, FoldsCaseOfEveryScript) {
    // The underscore row fixes the direction of the fold: 0x5F lies below 'a' (0x61) but above 'A'
    // (0x41). Lower case alone would still keep final sigma apart from sigma, and the micro sign
    // from mu; going to upper case first and then to lower satisfies all the rows.
    const struct {
        const char* name;
        std::u16string_view a;
        std::u16string_view b;
        int sign;
    } cases[] = {
        {"empty", u"", u"", 0},
        {"ascii", u"Tank1", u"TANK1", 0},
        {"latin-1", u"\u00C4rger", u"\u00E4RGER", 0},
        {"y umlaut outside latin-1", u"\u00FF", u"\u0178", 0},
        {"greek with final sigma", u"\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3",
         u"\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2", 0},
        {"micro sign and mu", u"\u00B5", u"\u039C", 0},
        {"cyrillic", u"\u041F\u0440\u0438\u0432\u0435\u0442",
         u"\u043F\u0420\u0418\u0412\u0415\u0422", 0},
        {"fullwidth", u"\uFF21\uFF42", u"\uFF41\uFF22", 0},
        {"sharp s is not SS", u"\u00DF", u"SS", 1},
        {"earlier letter", u"abc", u"ABD", -1},
        {"later letter", u"b", u"A", 1},
        {"prefix sorts first", u"tank", u"TANK1", -1},
        {"longer sorts after", u"TANK1", u"tank", 1},
        {"underscore before letters (folded to lower case)", u"_", u"A", -1},
        {"digits before letters", u"9", u"a", -1},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(sign_of(platform::compare_ignoring_case(test.a, test.b)), test.sign) << test.name;
        // Swapping the arguments must flip the sign, or sorting with this comparison would be
        // inconsistent.
        EXPECT_EQ(sign_of(platform::compare_ignoring_case(test.b, test.a)), -test.sign)
            << test.name;
        EXPECT_EQ(platform::equal_ignoring_case(test.a, test.b), test.sign == 0) << test.name;
    }
}

TEST(CharacterClasses, WideSpaceIsExactlyTheCSetAndUnicodeSpaceSeparators) {
    // Holds the no-break spaces 00A0 and 202F too. Left out, and so expected to be refused, are
    // the next-line control 0085, the zero-width space 200B and the line and paragraph separators
    // 2028 and 2029.
    std::set<char16_t> expected = {0x09, 0x0A,   0x0B,   0x0C,   0x0D,  0x20,
                                   0xA0, 0x1680, 0x202F, 0x205F, 0x3000};
    for (char16_t code = 0x2000; code <= 0x200A; ++code)
        expected.insert(code);
    // A wider counter than char16_t, which would wrap at 0xFFFF and never leave the loop.
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const auto character = static_cast<char16_t>(code);
        ASSERT_EQ(platform::is_wide_space(character), expected.count(character) == 1)
            << "U+" << std::hex << code;
    }
}

TEST(CharacterClasses, DigitsAreTheAsciiDigits) {
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        // Digits of other scripts, such as the fullwidth ones from U+FF10, must be refused, so a
        // caller may subtract u'0' from an accepted character to get its value.
        const bool ascii_digit = code >= u'0' && code <= u'9';
        ASSERT_EQ(platform::is_wide_digit(static_cast<char16_t>(code)), ascii_digit)
            << "U+" << std::hex << code;
    }
}

TEST(CharacterClasses, LettersOfEveryScriptAreAlpha) {
    // Hebrew, Arabic, Japanese, Chinese and Korean letters have no case, so having a case mapping
    // cannot be the test for a letter. Surrogates are refused, which means that letters beyond
    // U+FFFF are not recognised one unit at a time.
    const struct {
        const char* name;
        char16_t character;
        bool alpha;
    } cases[] = {
        {"a", u'a', true},
        {"Z", u'Z', true},
        {"a umlaut", 0x00E4, true},
        {"sharp s", 0x00DF, true},
        {"greek alpha", 0x03B1, true},
        {"cyrillic ya", 0x042F, true},
        {"hebrew alef", 0x05D0, true},
        {"arabic alef", 0x0627, true},
        {"hiragana a", 0x3042, true},
        {"CJK ideograph", 0x4E2D, true},
        {"hangul syllable", 0xAC00, true},
        {"fullwidth A", 0xFF21, true},
        {"digit", u'1', false},
        {"underscore", u'_', false},
        {"space", u' ', false},
        {"euro sign", 0x20AC, false},
        {"multiplication sign", 0x00D7, false},
        {"combining grave", 0x0300, false},
        {"surrogate", 0xD800, false},
        {"NUL", 0x0000, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(platform::is_wide_alpha(test.character), test.alpha) << test.name;
}

} // namespace
