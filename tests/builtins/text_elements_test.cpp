// STRGETELEMENT and STRSETELEMENT: leading delimiters as empty elements, runs of inner
// delimiters as one, trailing delimiters as none, the empty delimiter as a text of one
// element, and the texts of character codes in array tags.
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

// Checks that delimited texts are read and changed one element at a time, and that character codes
// move between texts and the integer array Arr. Cases are mostly rows of an expression and its
// expected result; the far element number goes through direct calls of function 222. The array
// tests keep a fixed order: fill_array resets Arr, the expression runs, then the result or the
// elements are compared. Without that reset a row would see codes left by the row before it.
class TextElementsTest : public BuiltinFixture {};

// "Arr[i]".
std::u16string element_name(int i) {
    // Decimal digits are ASCII, so widening each char gives the same character in UTF-16: 10
    // becomes "Arr[10]".
    std::u16string digits;
    for (const char digit : std::to_string(i))
        digits += static_cast<char16_t>(digit);
    return u"Arr[" + digits + u"]";
}

// Writes the values to Arr[0], Arr[1], ... and `rest` to the elements after them.
void fill_array(const std::vector<int32_t>& values, int32_t rest) {
    // Indexes 0 to 10 are written whatever the size of `values`, so nothing from an earlier case
    // stays behind; a value past the eleventh would be ignored.
    for (int i = 0; i <= 10; ++i) {
        const bool given = i < static_cast<int>(values.size());
        BuiltinFixture::set_integer(element_name(i).c_str(), given ? values[i] : rest);
    }
}

// Elements count from 1. ";a;;b;" holds "", "a" and "b", so number 3 gives "b" and 4 an empty
// text, as do numbers below 1. A number passed where a text belongs gives an empty text too, and
// the second argument 0 of its expected result sets it apart from a missing element.
TEST_F(TextElementsTest, GetElement) {
    expect_cases({
        {u"STRGETELEMENT(\"a,b,c\", \",\", 2)", text_result(u"b")},
        {u"STRGETELEMENT(\"a,b,c\", \",\", 3)", text_result(u"c")},
        {u"STRGETELEMENT(\"a,b,c\", \",\", 4)", text_result(u"")},
        {u"STRGETELEMENT(\"a,b,c\", \",\", 0)", text_result(u"")},
        {u"STRGETELEMENT(\"a,b,c\", \",\", -1)", text_result(u"")},
        {u"STRGETELEMENT(\",a\", \",\", 1)", text_result(u"")},
        {u"STRGETELEMENT(\",a\", \",\", 2)", text_result(u"a")},
        {u"STRGETELEMENT(\";a;;b;\", \";\", 3)", text_result(u"b")},
        {u"STRGETELEMENT(\";a;;b;\", \";\", 4)", text_result(u"")},
        {u"STRGETELEMENT(\";;;\", \";\", 3)", text_result(u"")},
        {u"STRGETELEMENT(\"a;b\", \";x\", 2)", text_result(u"b")}, // the first character only
        {u"STRGETELEMENT(\"a;b\", \"\", 1)", text_result(u"a;b")}, // one element
        {u"STRGETELEMENT(\"a;b\", \"\", 2)", text_result(u"")},
        {u"STRGETELEMENT(\"\", \"\", 1)", text_result(u"")},
        {u"STRGETELEMENT(\"\", \";\", 1)", text_result(u"")},
        {u"STRGETELEMENT(5, \";\", 1)", text_result(u"", 0)},
        {u"STRGETELEMENT(\"a\", 5, 1)", text_result(u"", 0)},
    });
}

// The text is rebuilt around the new element: "a;;b" becomes "a;X" because the inner run counts as
// one delimiter, and "a;b;" loses its trailing one. Missing elements are padded, so number 4 on
// "a,b" gives "a,b,,X". Number 0 yields an empty text, not the unchanged source.
TEST_F(TextElementsTest, SetElement) {
    expect_cases({
        {u"STRSETELEMENT(\"a,b\", \",\", 4, \"X\")", text_result(u"a,b,,X")},
        {u"STRSETELEMENT(\"a;;b\", \";\", 2, \"X\")", text_result(u"a;X")},
        {u"STRSETELEMENT(\"a\", \";\", 3, \"X\")", text_result(u"a;;X")},
        {u"STRSETELEMENT(\"a;b;\", \";\", 1, \"X\")", text_result(u"X;b")},
        {u"STRSETELEMENT(\";a\", \";\", 2, \"X\")", text_result(u";X")},
        {u"STRSETELEMENT(\";a\", \";\", 1, \"X\")", text_result(u"X;a")},
        {u"STRSETELEMENT(\"\", \";\", 1, \"X\")", text_result(u"X")},
        {u"STRSETELEMENT(\"\", \";\", 3, \"X\")", text_result(u";;X")},
        {u"STRSETELEMENT(\"a;b\", \";\", 0, \"X\")", text_result(u"")},
        {u"STRSETELEMENT(\"a;b\", \"\", 1, \"X\")", text_result(u"X")},
        {u"STRSETELEMENT(\"\", \"\", 1, \"X\")", text_result(u"X")},
        {u"STRSETELEMENT(\"\", \"\", 2, \"X\")", text_result(u"X")},
        {u"STRSETELEMENT(\"a\", \";\", 2, 5)", text_result(u"", 0)},
        {u"STRSETELEMENT(\"a\", 5, 2, \"X\")", text_result(u"", 0)},
    });
}

TEST_F(TextElementsTest, SetElementFarAwayIsCutAtTheLongestText) {
    // Padding to this element would take 2147483646 delimiters. The result stops at 1025
    // characters, "a" and 1024 delimiters, so the X is never reached.
    const auto outcome = call(222, {text(u"a"), text(u";"), integer(2147483647), text(u"X")});
    EXPECT_EQ(outcome.text(), u"a" + std::u16string(1024, u';'));
    // An empty delimiter pads with nothing, so the same number leaves room for the X right after
    // "a".
    const auto without_delimiter =
        call(222, {text(u"a"), text(u""), integer(2147483647), text(u"X")});
    EXPECT_EQ(without_delimiter.text(), u"aX");
}

TEST_F(TextElementsTest, CharactersFromArrayElements) {
    struct Case {
        const char16_t* expression;
        std::vector<int32_t> elements; // Arr[0], Arr[1], ...
        CExpectedResult expected;
    };
    // Makes "Arr[Idx]" start at Arr[2], where its row holds 79 and 75, "OK".
    set_integer(u"Idx", 2);
    // VALUETOCHAR takes the low 16 bits of an element: 65536 + 33 gives "!". VALUEWTOCHAR takes
    // two characters from each, low byte first: 73 * 256 + 72 gives "HI", and a third argument of
    // 1 turns it into "IH". In both, a code 0 ends the text.
    const Case cases[] = {
        {u"VALUETOCHAR(\"Arr\", 4)", {72, 105, 0, 33}, text_result(u"Hi")},
        {u"VALUETOCHAR(\"Arr\", 1)", {72, 105, 0, 33}, text_result(u"H")},
        {u"VALUETOCHAR(\"Arr\", 0)", {72, 105, 0, 33}, text_result(u"")},
        {u"VALUETOCHAR(\"Arr[1]\", 2)", {72, 105, 65536 + 33, 0}, text_result(u"i!")},
        {u"VALUETOCHAR(\"Arr[Idx]\", 5)", {1, 1, 79, 75, 0}, text_result(u"OK")},
        {u"VALUETOCHAR(\"Arr[9]\", 5)", {0, 0, 0, 0, 0, 0, 0, 0, 0, 65, 66}, text_result(u"AB")},
        {u"VALUETOCHAR(\"Arr\", R)", {72}, text_result(u"")},
        {u"VALUETOCHAR(\"Nothing\", 4)", {72}, text_result(u"")},
        {u"VALUEWTOCHAR(\"Arr\", 1)", {73 * 256 + 72}, text_result(u"HI")},
        {u"VALUEWTOCHAR(\"Arr\", 1, 1)", {73 * 256 + 72}, text_result(u"IH")},
        {u"VALUEWTOCHAR(\"Arr\", 1, 0)", {73 * 256 + 72}, text_result(u"HI")},
        {u"VALUEWTOCHAR(\"Arr\", 2)", {73 * 256 + 72, 0x4B4F}, text_result(u"HIOK")},
        {u"VALUEWTOCHAR(\"Arr\", 2)", {72, 0x4B4F}, text_result(u"H")}, // a byte 0 ends
        {u"VALUEWTOCHAR(\"Arr\", 2, 1)", {72 * 256, 0x4B4F}, text_result(u"H")},
        {u"VALUEWTOCHAR(\"Arr\", 1, R)", {72}, text_result(u"")},
        {u"VALUEWTOCHAR(\"Arr\")", {72}, text_result(u"")},
    };
    // A real count or order argument is refused with an empty text, although Arr[0] holds 72.
    set_real(u"R", 1.5);
    for (const Case& c : cases) {
        fill_array(c.elements, 0);
        expect_result(evaluate(c.expression), c.expected, to_utf8(c.expression));
    }
}

TEST_F(TextElementsTest, CharactersIntoArrayElements) {
    struct Case {
        const char16_t* expression;
        const char16_t* text; // the value of T
        CExpectedResult expected;
        std::vector<int32_t> elements; // Arr[0], Arr[1], ... afterwards
    };
    // The result is the number of elements written. "AB" packs into 66 * 256 + 65 = 16961, and an
    // odd last character stands alone, as 67 does for "C". From Arr[9] two elements remain, so
    // "ABCDEF" loses "EF".
    const Case cases[] = {
        {u"CHARTOVALUEW(\"T\", \"Arr\")", u"ABC", integer_result(2), {16961, 67, -1}},
        {u"CHARTOVALUEW(\"T\", \"Arr\")", u"AB", integer_result(1), {16961, -1}},
        {u"CHARTOVALUEW(\"T\", \"Arr\")", u"", integer_result(0), {-1}},
        {u"CHARTOVALUEW(\"T\", \"Arr[9]\")",
         u"ABCDEF",
         integer_result(2),
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, 16961, 17475}},
        {u"CHARTOVALUEW(\"T\", \"Nothing\")", u"AB", integer_result(0), {-1}},
        {u"CHARTOVALUEW(\"T\", 5)", u"AB", integer_result(0), {-1}},
        {u"CHARTOVALUE(\"T\", \"Arr\")", u"Hi!", integer_result(3), {72, 105, 33, -1}},
        {u"CHARTOVALUE(\"T\", \"Arr[8]\")",
         u"Hi!?",
         integer_result(3),
         {-1, -1, -1, -1, -1, -1, -1, -1, 72, 105, 33}},
        {u"CHARTOVALUE(\"T\", \"Arr\")", u"", integer_result(0), {-1}},
        {u"CHARTOVALUE(\"Nothing\", \"Arr\")", u"Hi", integer_result(0), {-1}},
        {u"CHARTOVALUE(\"T\", \"Nothing\")", u"Hi", integer_result(0), {-1}},
    };
    for (const Case& c : cases) {
        // With -1 everywhere, an element the call left alone differs from one set to 0; the -1
        // after the last code shows that no terminator is written.
        fill_array({}, -1);
        set_text(u"T", c.text);
        const std::string label = to_utf8(c.expression) + " of " + to_utf8(c.text);
        expect_result(evaluate(c.expression), c.expected, label);
        // Elements past the listed ones are not compared, so a row must list an index to have it
        // checked.
        for (size_t i = 0; i < c.elements.size(); ++i)
            EXPECT_EQ(read_integer(element_name(static_cast<int>(i)).c_str()), c.elements[i])
                << label << ", element " << i;
    }
}

} // namespace
