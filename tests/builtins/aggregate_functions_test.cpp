// AVG, MIN and MAX over a list of values and over the elements of the fixture's array tag
// Arr (elements 0..10): the type of the result, the 32-bit sum of integers, the skip
// value, the start element given by a literal or by the index tag Idx, and the ranges that
// give 0.0 with quality 0.
#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/value_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CValueCase;
using test_support::expect_value;

class AggregateFunctionsTest : public BuiltinFixture {
protected:
    // Arr[0..10] from the values given, the rest 0.
    void fill_array(const std::vector<int32_t>& values) {
        for (int i = 0; i <= 10; ++i) {
            std::u16string name = u"Arr[";
            for (const char digit : std::to_string(i))
                name += static_cast<char16_t>(digit);
            name += u"]";
            set_integer(name.c_str(), i < static_cast<int>(values.size()) ? values[i] : 0);
        }
    }
};

TEST_F(AggregateFunctionsTest, TheListFormKeepsIntegersOnlyWhileEveryArgumentIsOne) {
    set_real(u"R", 5.0);
    const CValueCase cases[] = {
        {u"MIN(3, 2)", 1, 2},
        {u"MAX(3, 2, 9, -4)", 1, 9},
        {u"MIN(3, 2.5)", 2, 2.5},
        {u"MIN(R, 7)", 2, 5.0}, // a whole real is still a real
        {u"MAX(\"7\", 2)", 2, 7.0},
        {u"MAX(\"7abc\", 8)", 2, 8.0}, // a text with a leading digit is a value
        {u"MIN(4)", 1, 4},
        {u"AVG(1, 2)", 2, 1.5},
        {u"AVG(1, 2.5)", 2, 1.75},
        {u"AVG(7)", 2, 7.0},
        {u"AVG(\"1\", 2)", 2, 1.5},
        // Integers are summed in 32 bits, wrapping around.
        {u"AVG(2147483647, 1)", 2, -1073741824.0},
        {u"AVG(0x80000000, -1, 1)", 2, -2147483648.0 / 3},
        {u"AVG()", 2, 0.0, 0},
        {u"MIN()", 1, 0, 0},
        {u"MAX()", 1, 0, 0},
        {u"MAX(Bad, 1)", 1, 1, 0},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(AggregateFunctionsTest, TheArrayFormTakesCountElementsFromTheNamedOne) {
    fill_array({1, 2, 4, 0, 8, 0, 3, 0, 0, 5, 6});
    const CValueCase cases[] = {
        {u"AVG(\"Arr[2]\", 3, 0)", 2, 6.0}, // 4 and 8: the 0 is left out
        {u"AVG(\"Arr[2]\", 3)", 2, 4.0},    // without a skip value 0 counts
        {u"MIN(\"Arr[2]\", 3, 0)", 2, 4.0},
        {u"MIN(\"Arr[2]\", 3)", 2, 0.0},
        {u"MAX(\"Arr[2]\", 5, 8)", 2, 4.0},
        {u"MAX(\"Arr\", 11)", 2, 8.0},
        {u"MIN(\"Arr[3]\", 4, 0)", 2, 3.0}, // a leading skipped element is no minimum
        {u"AVG(\"Arr[3]\", 2, \"0\")", 2, 8.0},
        {u"AVG(\"Arr\", 2)", 2, 1.5}, // no index: element 0
        {u"AVG(\"Arr[4]\", 1)", 2, 8.0},
        {u"AVG(\"Arr[4]\", 0)", 2, 8.0}, // a count below 1 takes the start alone
        {u"AVG(\"Arr[4]\", -7)", 2, 8.0},
        {u"MAX(\"Arr[8]\", 3)", 2, 6.0}, // to the last element
        {u"MIN(\"I\", 1)", 2, 0.0},      // a scalar is one element
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(AggregateFunctionsTest, TheArrayFormFailsWithZeroOfBadQuality) {
    fill_array({0, 0, 0, 0, 0, 7});
    const CValueCase cases[] = {
        {u"AVG(\"Arr\", 20)", 2, 0.0, 0},    // beyond the array's end
        {u"MAX(\"Arr[8]\", 4)", 2, 0.0, 0},  // one past the last element
        {u"MIN(\"I\", 2)", 2, 0.0, 0},       // a scalar has one element
        {u"AVG(\"Nothing\", 2)", 2, 0.0, 0}, // no such tag
        {u"AVG(\"\", 2)", 2, 0.0, 0},
        {u"MIN(\"Arr\")", 2, 0.0, 0}, // no count
        // Every element equal to the skip value: nothing to average, least or greatest.
        {u"AVG(\"Arr[1]\", 3, 0)", 2, 0.0, 0},
        {u"MIN(\"Arr[1]\", 3, 0)", 2, 0.0, 0},
        {u"MAX(\"Arr[1]\", 3, 0)", 2, 0.0, 0},
        {u"MAX(\"Arr[1]\", 5, 0)", 2, 7.0},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(AggregateFunctionsTest, AnIndexTagGivesTheStartElementByItsCurrentValue) {
    fill_array({1, 2, 4, 0, 8, 0, 3, 0, 0, 5, 6});
    struct Case {
        int32_t index;
        CValueCase expected;
    };
    const Case cases[] = {
        {2, {u"AVG(\"Arr[Idx]\", 3)", 2, 4.0}},
        {4, {u"AVG(\"Arr[Idx]\", 3)", 2, 11.0 / 3}},
        {9, {u"MAX(\"Arr[Idx]\", 2)", 2, 6.0}},
        {9, {u"MAX(\"Arr[Idx]\", 3)", 2, 0.0, 0}}, // past the end
        {-1, {u"MAX(\"Arr[Idx]\", 1)", 2, 0.0, 0}},
        {11, {u"MAX(\"Arr[Idx]\", 1)", 2, 0.0, 0}},
    };
    for (const Case& c : cases) {
        set_integer(u"Idx", c.index);
        expect_value(evaluate(c.expected.expression), c.expected,
                     test_support::to_utf8(c.expected.expression) + " with Idx " +
                         std::to_string(c.index));
    }
}

} // namespace
