// The text functions that build, search, cut, trim and compare texts, through whole
// expressions, and the cases no expression writes (a long text, types of no constant)
// through direct calls.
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
using test_support::integer_result;
using test_support::text_result;
using test_support::to_utf8;

// Checks the results of the text functions for ordinary arguments, for boundary counts and
// positions, and for arguments of the wrong type. Three tables of expressions and one of
// comparisons cover what an expression can write; the last two tests call functions by number with
// texts of 1025 characters or with prepared values. The real tag R is set before a table that uses
// it, because its rows depend on that value.
class TextFunctionsTest : public BuiltinFixture {};

TEST_F(TextFunctionsTest, BuildingAndSearching) {
    // Gives STRLOWER(R) a real argument, which yields an empty text as a number does.
    set_real(u"R", 1.0);
    // Positions count from 0: "ca" in "abcabc" is at 2, and STRSTR returns the source from there
    // on. An empty sequence matches at the start. Numbers are not turned into texts, so
    // STRSTRPOS(5, "5") finds nothing and STRLEN(1234) is 0. In ASC2STR a code is cut to its low
    // 16 bits, 65536 + 72 to "H".
    expect_cases({
        {u"ASC2STR(72, 105)", text_result(u"Hi")},
        {u"ASC2STR(\"ab\", 99)", text_result(u"abc")},
        {u"ASC2STR(72, 0, 105)", text_result(u"Hi")},        // code 0 adds nothing
        {u"ASC2STR(65536 + 72, 105.9)", text_result(u"Hi")}, // low 16 bits, truncated
        {u"ASC2STR()", text_result(u"")},
        {u"STRSTR(\"abcabc\", \"ca\")", text_result(u"cabc")},
        {u"STRSTR(\"abc\", \"C\")", text_result(u"")}, // case-sensitive
        {u"STRSTR(\"abc\", \"\")", text_result(u"abc")},
        {u"STRSTR(\"abc\", 5)", text_result(u"")},
        {u"STRSTRPOS(\"abcabc\", \"ca\")", integer_result(2)},
        {u"STRSTRPOS(\"abc\", \"x\")", integer_result(-1)},
        {u"STRSTRPOS(\"abc\", \"\")", integer_result(0)},
        {u"STRSTRPOS(5, \"5\")", integer_result(-1)},
        {u"STRRCHR(\"a/b/c\", \"/x\")", text_result(u"/c")}, // the first character only
        {u"STRRCHR(\"abc\", \"\")", text_result(u"")},
        {u"STRRCHR(\"abc\", \"x\")", text_result(u"")},
        {u"STRLEN(\"abcd\")", integer_result(4)},
        {u"STRLEN(\"\")", integer_result(0)},
        {u"STRLEN(1234)", integer_result(0)},
        {u"STR2ASC(\"Hi\")", integer_result(72)},
        {u"STR2ASC(\"\")", integer_result(0)},
        {u"STR2ASC(7)", integer_result(0)},
        {u"STRUPPER(\"aBc\u00e9\")", text_result(u"ABC\u00c9")},
        {u"STRLOWER(\"AbC\u00c9\")", text_result(u"abc\u00e9")},
        {u"STRUPPER(5)", text_result(u"")},
        {u"STRLOWER(R)", text_result(u"")},
    });
}

TEST_F(TextFunctionsTest, CuttingAndCopying) {
    // 2.7 separates the two rules for a real count: STRLEFT truncates it to 2 and gives "ab",
    // while NCOPY refuses it with an empty text.
    set_real(u"R", 2.7);
    // NCOPY takes a start from 0 and a length: 2 and 3 on "abcdef" give "cde". A length past the
    // end is cut, so 4 and 9 give "ef", and a start equal to the text's length, 6, gives nothing.
    // STRRIGHT with a count above the length returns the whole text.
    expect_cases({
        {u"STRLEFT(\"abc\", 5)", text_result(u"abc")},
        {u"STRLEFT(\"abc\", 0)", text_result(u"")},
        {u"STRLEFT(\"abc\", -1)", text_result(u"")},
        {u"STRLEFT(\"abc\", R)", text_result(u"ab")}, // the count truncated
        {u"STRLEFT(\"abc\", \"2\")", text_result(u"")},
        {u"STRLEFT(123, 2)", text_result(u"")},
        {u"STRRIGHT(\"abc\", 2)", text_result(u"bc")},
        {u"STRRIGHT(\"abc\", 3)", text_result(u"abc")},
        {u"STRRIGHT(\"abc\", 4)", text_result(u"abc")},
        {u"STRRIGHT(\"\", 1)", text_result(u"")},
        {u"NCOPY(\"abcdef\", 2, 3)", text_result(u"cde")},
        {u"NCOPY(\"abcdef\", 4, 9)", text_result(u"ef")},
        {u"NCOPY(\"abcdef\", 5, 1)", text_result(u"f")},
        {u"NCOPY(\"abcdef\", 6, 1)", text_result(u"")},
        {u"NCOPY(\"abcdef\", -1, 2)", text_result(u"")},
        {u"NCOPY(\"abcdef\", 0, 0)", text_result(u"")},
        {u"NCOPY(\"abcdef\", R, 2)", text_result(u"")}, // both numbers must be integers
        {u"NCOPY(5, 0, 1)", text_result(u"")},
    });
}

TEST_F(TextFunctionsTest, TrimmingWhiteSpace) {
    // For STRTRIM, 1 trims the start, 2 the end, and 0 or no mode both. Mode 3 trims both and also
    // shrinks each inner run to its first character, so two tabs leave a tab and " \t " leaves a
    // blank. Modes 4 and -1 are refused. STRTRIMALL returns a text made up of nothing but the
    // removed character unchanged: "---" stays "---".
    expect_cases({
        {u"STRTRIM(\"  a\t\tb \", 3)", text_result(u"a\tb")},
        {u"STRTRIM(\"  a\t\tb \", 4)", text_result(u"", 0)},
        {u"STRTRIM(\"  a\t\tb \", -1)", text_result(u"", 0)},
        {u"STRTRIM(\" \ta  b\r\n\")", text_result(u"a  b")},
        {u"STRTRIM(\" \ta  b\r\n\", 0)", text_result(u"a  b")},
        {u"STRTRIM(\" \ta  b\r\n\", 1)", text_result(u"a  b\r\n")},
        {u"STRTRIM(\" \ta  b\r\n\", 2)", text_result(u" \ta  b")},
        {u"STRTRIM(\"a \t b  c\", 3)", text_result(u"a b c")},
        {u"STRTRIM(\"\u3000a\u00a0\")", text_result(u"a")}, // Unicode spaces too
        {u"STRTRIM(\"   \", 3)", text_result(u"")},
        {u"STRTRIM(5)", text_result(u"", 0)},
        {u"STRTRIM()", text_result(u"", 0)},
        {u"STRTRIM(\"a\", 1, 2)", text_result(u"", 0)},
        {u"STRTRIMALL(\"a-b-c\", \"-\")", text_result(u"abc")},
        {u"STRTRIMALL(\"---\", \"-\")", text_result(u"---")},
        {u"STRTRIMALL(\"a-b\", \"-x\")", text_result(u"ab")}, // the first character only
        {u"STRTRIMALL(\"a b c\")", text_result(u"abc")},
        {u"STRTRIMALL(\"a b\", 5)", text_result(u"ab")}, // a number removes blanks
        {u"STRTRIMALL(\"a-b\", \"\")", text_result(u"a-b")},
        {u"STRTRIMALL(\"\", \"-\")", text_result(u"")},
        {u"STRTRIMALL(5, \"-\")", text_result(u"", 0)},
        {u"STRTRIMALL()", text_result(u"", 0)},
    });
}

TEST_F(TextFunctionsTest, Comparing) {
    // The order is by character code, so "abc" comes after "ABC" (97 against 65) and a shorter
    // text before a longer one it begins. Read as a signed 16-bit number, FF01 would be negative
    // and sort before "a". The -2 for a wrong type lies outside the comparison results -1, 0 and
    // 1.
    expect_cases({
        {u"STRCOMPARE(\"abc\", \"ABC\")", integer_result(1)},
        {u"STRCOMPARE(\"ABC\", \"abc\")", integer_result(-1)},
        {u"STRCOMPARE(\"abc\", \"abc\")", integer_result(0)},
        {u"STRCOMPARE(\"ab\", \"abc\")", integer_result(-1)},
        {u"STRCOMPARE(\"\uff01\", \"a\")", integer_result(1)}, // codes compare unsigned
        {u"STRCOMPARE(\"abc\", 5)", integer_result(-2, 0)},
        {u"STRCOMPARE(5, \"abc\")", integer_result(-2, 0)},
        {u"STRCOMPARENOCASE(\"abc\", \"ABC\")", integer_result(0)},
        {u"STRCOMPARENOCASE(\"abd\", \"ABC\")", integer_result(1)},
        {u"STRCOMPARENOCASE(\"ABC\", \"abd\")", integer_result(-1)},
        {u"STRCOMPARENOCASE(\"\u00e9\", \"\u00c9\")", integer_result(0)},
        {u"STRCOMPARENOCASE(\"abc\", 5)", integer_result(-2, 0)},
    });
}

TEST_F(TextFunctionsTest, TextsAreCutAtTheLongestResult) {
    // 1025 characters is the most a result holds: one more code is dropped, and 1030 codes of 120
    // give the same text as this one.
    const std::u16string longest(1025, u'x');
    struct Case {
        const char* label;
        int function;
        std::vector<CMathValue> arguments;
        std::u16string expected;
    };
    // The last two rows differ in the argument's type alone: a value of type -1 is skipped,
    // leaving "B" from the 66, while type 0 is taken as a code and gives "A".
    const Case cases[] = {
        {"ASC2STR of the longest text and one more", 60, {text(longest), integer(65)}, longest},
        {"ASC2STR of codes past the longest text", 60, std::vector<CMathValue>(1030, integer(120)),
         longest},
        {"STRUPPER of the longest text", 63, {text(longest)}, std::u16string(1025, u'X')},
        {"STRRIGHT of the longest text", 66, {text(longest), integer(2000)}, longest},
        {"STRTRIM of the longest text", 67, {text(longest), integer(3)}, longest},
        {"ASC2STR with a no-value argument", 60, {of_type(-1, 65), integer(66)}, u"B"},
        {"ASC2STR with an argument of type 0", 60, {of_type(0, 65)}, u"A"},
    };
    for (const Case& c : cases) {
        const auto outcome = call(c.function, c.arguments);
        EXPECT_EQ(outcome.type(), 3) << c.label;
        EXPECT_EQ(to_utf8(outcome.text()), to_utf8(c.expected)) << c.label;
        // A cut text still has the full quality 192, so cutting is not reported as a failure.
        EXPECT_EQ(outcome.quality(), 192) << c.label;
    }
}

TEST_F(TextFunctionsTest, SearchesStopAtTheEndOfTheSource) {
    // 1025 characters again, with "y" at 1023 and "z" at 1024, so a match can end exactly on the
    // last one.
    const std::u16string longest = std::u16string(1023, u'x') + u"yz";
    // What a pooled record holds past the terminator is not part of the text.
    CMathValue stale = text(u"ab");
    // The record now holds a, b, the terminator, c, d. A search over the buffer instead of the
    // text would find "cd" at 3; the expected answer is -1.
    stale.payload.text[3] = u'c';
    stale.payload.text[4] = u'd';
    struct Case {
        const char* label;
        CMathValue source;
        std::u16string sequence;
        int32_t position;
    };
    // "yz!" matches its first two characters at 1023 and then runs out of source, which has to
    // count as no match.
    const Case cases[] = {
        {"at the very end", text(longest), u"yz", 1023},
        {"running past the end", text(longest), u"yz!", -1},
        {"the last character", text(longest), u"z", 1024},
        {"past the terminator", stale, u"cd", -1},
        {"before the terminator", stale, u"b", 1},
        {"an empty sequence", stale, u"", 0},
    };
    for (const Case& c : cases) {
        const auto outcome = call(88, {c.source, text(c.sequence)});
        EXPECT_EQ(outcome.type(), 1) << c.label;
        EXPECT_EQ(outcome.integer(), c.position) << c.label;
    }
}

} // namespace
