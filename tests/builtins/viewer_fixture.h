// The fixture of the tests that talk to a viewer: the built-in fixture's tags and two
// more, Level (real) and Info (a text array of size 10), and a table form of expected
// results.
#pragma once

#include "tests/builtins/builtin_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// The fixture's tags and two more: Level (real) and Info, a text array of size 10.
class ViewerFixture : public BuiltinFixture {
public:
    ViewerFixture() {
        DBClose(0);
        tags.write_database_file(
            "tagl.txt",
            {u"Application tags", u"0|I|0|1|-|Integer", u"#1|R|0|2|-|Real", u"#2|T|0|3|-|Text",
             u"#3|D|0|0|-|Boolean", u"#4|Bad|0|1|-|Bad quality", u"#5|Arr|10|1|-|Array",
             u"#6|Idx|0|1|-|Index", u"#7|M|3|4|Motor|Motors", u"#8|@Ptr|0|1|-|Indirect",
             u"#9|Level|0|2|-|Level", u"#10|Info|10|3|-|Screen information"});
        opened = DBOpen();
    }

    static std::u16string text_of(const char16_t* element) { return evaluate(element).text(); }
};

struct CExpected {
    const char16_t* expression;
    int32_t type;
    int32_t integer;      // for an integer result
    const char16_t* text; // for a text result
    uint16_t quality;
};

inline void expect_outcome(const CExpected& expected, const CBuiltinOutcome& outcome) {
    const std::u16string name(expected.expression);
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    ASSERT_EQ(outcome.compile_error, 0);
    EXPECT_EQ(outcome.type(), expected.type);
    if (expected.type == 3)
        EXPECT_EQ(outcome.text(), expected.text);
    else
        EXPECT_EQ(outcome.integer(), expected.integer);
    EXPECT_EQ(outcome.quality(), expected.quality);
}

} // namespace test_support
