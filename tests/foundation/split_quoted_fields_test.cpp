// Tests of the quoted field splitter: delimiters inside and outside quotes, the removal
// of outer quotes and doubled quotes, and the empty and unbalanced cases.
#include "foundation/split_quoted_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table. The name appears in the message of a failed check, and fields is the
// complete expected result in order.
struct SplitCase {
    const char* name;
    std::u16string text;
    std::u16string delimiters;
    std::vector<std::u16string> fields;
};

TEST(SplitQuotedFieldsTest, Cases) {
    // Quotes protect a delimiter when they are closed: in "a,b with no closing quote the comma
    // splits and the quote stays in the text. Doubled quotes become one, in unquoted fields too.
    // So four quotes lose their outer pair, and the inner two give a single quote. Blanks before
    // an opening quote make the field an unquoted one, which keeps its quotes.
    const std::vector<SplitCase> cases = {
        {"quoted TAB does not split", u"a\t\"b\tc\"\td", u"\t", {u"a", u"b\tc", u"d"}},
        {"doubled quotes inside a quoted field", u"\"say \"\"hi\"\"\"", u"\t", {u"say \"hi\""}},
        {"trailing delimiter gives an empty field", u"a,", u",", {u"a", u""}},
        {"empty text gives one empty field", u"", u",", {u""}},
        {"only a delimiter", u",", u",", {u"", u""}},
        {"missing closing quote: the delimiter counts", u"\"a,b", u",", {u"\"a", u"b"}},
        {"missing closing quote in a later field", u"x,\"a,b", u",", {u"x", u"\"a", u"b"}},
        {"doubled quotes in an unquoted field", u"a\"\"b,c", u",", {u"a\"b", u"c"}},
        {"an empty quoted field", u"\"\",x", u",", {u"", u"x"}},
        {"a lone quote stays", u"\",x", u",", {u"\"", u"x"}},
        {"quotes in the middle protect delimiters", u"ab\"c,d\"e,f", u",", {u"ab\"c,d\"e", u"f"}},
        {"blanks behind a quoted field go with the quotes", u"\"a b\"  ,c", u",", {u"a b", u"c"}},
        {"unquoted fields keep their blanks", u" a , b ", u",", {u" a ", u" b "}},
        {"blanks before the opening quote keep it", u" \"a\",b", u",", {u" \"a\"", u"b"}},
        {"several delimiters", u"a;b,c", u";,", {u"a", u"b", u"c"}},
        {"no delimiters in the set", u"a,b", u"", {u"a,b"}},
        {"four quotes give one", u"\"\"\"\"", u",", {u"\""}},
        {"line feed delimiter with a quoted line feed",
         u"u1\n\"u\n2\"\n",
         u"\n",
         {u"u1", u"u\n2", u""}},
        {"delimiter behind a closed quote splits", u"\"a\",\"b\"", u",", {u"a", u"b"}},
    };
    for (const SplitCase& test : cases) {
        // The old entry has to be gone afterwards, which shows that the splitter replaces the
        // contents instead of appending.
        std::vector<std::u16string> fields = {u"stale"};
        // The result is true for unbalanced quotes and empty text too, so it does not tell a
        // caller that the quoting was broken.
        EXPECT_TRUE(SplitQuotedFields(test.text, fields, test.delimiters)) << test.name;
        EXPECT_EQ(fields, test.fields) << test.name;
    }
}

} // namespace
