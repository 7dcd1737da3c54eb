// What a table case of the text and format tests expects of a call: a text or an integer
// and the quality.
//
//   {u"STRLEFT(\"abc\", 2)", text_result(u"ab")},
//   expect_result(evaluate(c.expression), c.expected, label);
#pragma once

#include "tests/builtins/builtin_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct CExpectedResult {
    int32_t type = 3;
    std::u16string text;
    int32_t integer = 0;
    uint16_t quality = 192;
};

inline CExpectedResult text_result(std::u16string text, uint16_t quality = 192) {
    return {3, std::move(text), 0, quality};
}
inline CExpectedResult integer_result(int32_t value, uint16_t quality = 192) {
    return {1, u"", value, quality};
}

inline void expect_result(const CBuiltinOutcome& outcome, const CExpectedResult& expected,
                          const std::string& label) {
    ASSERT_EQ(outcome.compile_error, 0) << label;
    ASSERT_EQ(outcome.type(), expected.type) << label;
    if (expected.type == 3)
        EXPECT_EQ(to_utf8(outcome.text()), to_utf8(expected.text)) << label;
    else
        EXPECT_EQ(outcome.integer(), expected.integer) << label;
    EXPECT_EQ(outcome.quality(), expected.quality) << label;
}

// One row of a table of expressions and what each gives.
struct CExpressionCase {
    const char16_t* expression;
    CExpectedResult expected;
};

inline void expect_cases(const std::vector<CExpressionCase>& cases) {
    for (const CExpressionCase& c : cases)
        expect_result(BuiltinFixture::evaluate(c.expression), c.expected, to_utf8(c.expression));
}

} // namespace test_support
