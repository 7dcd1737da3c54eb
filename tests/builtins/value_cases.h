// A table row of the number-valued built-in tests: an expression and the type, value and
// quality it must give. Reals compare exactly (the expected value is computed with the
// same library function where it is not a round number); a NaN expects a NaN.
//
//   const CValueCase cases[] = {{u"MOD(7, -3)", 1, 1}, {u"MOD(5, 0)", 1, 0, 0}};
//   for (const CValueCase& c : cases)
//       expect_value(evaluate(c.expression), c);
#pragma once

#include "tests/builtins/builtin_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace test_support {

struct CValueCase {
    const char16_t* expression;
    int32_t type; // 1 integer, 2 real
    double value;
    uint16_t quality = 192;
};

inline void expect_value(const CBuiltinOutcome& outcome, const CValueCase& c,
                         const std::string& label) {
    ASSERT_EQ(outcome.compile_error, 0) << label;
    EXPECT_EQ(outcome.type(), c.type) << label;
    if (c.type == 1 && outcome.type() == 1) {
        EXPECT_EQ(outcome.integer(), static_cast<int32_t>(c.value)) << label;
    } else if (c.type == 2 && outcome.type() == 2) {
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(outcome.real())) << label << ": " << outcome.real();
        } else {
            EXPECT_EQ(outcome.real(), c.value) << label;
        }
    }
    EXPECT_EQ(outcome.quality(), c.quality) << label;
}

inline void expect_value(const CBuiltinOutcome& outcome, const CValueCase& c) {
    expect_value(outcome, c, to_utf8(c.expression));
}

} // namespace test_support
