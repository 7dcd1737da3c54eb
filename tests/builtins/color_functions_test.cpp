// RGBColor and RGBComponent: components clamped into a colour and taken out of one, and
// the texts and component numbers that give 0 with quality 0.
#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/value_cases.h"

#include <gtest/gtest.h>

namespace {

using test_support::BuiltinFixture;
using test_support::CValueCase;
using test_support::expect_value;

class ColorFunctionsTest : public BuiltinFixture {};

TEST_F(ColorFunctionsTest, RgbColorClampsEachComponent) {
    // The first component lands in the low byte: 300, -5, 128 are clamped to 255, 0, 128 and
    // packed as 255 + 0 * 256 + 128 * 65536. A fraction is cut, 1.9 to 1, and 1e20 ends at 255
    // instead of overflowing.
    const CValueCase cases[] = {
        {u"RGBCOLOR(300, -5, 128)", 1, 255 + 128 * 65536},
        {u"RGBCOLOR(1, 2, 3)", 1, 1 + 2 * 256 + 3 * 65536},
        {u"RGBCOLOR(255, 255, 255)", 1, 0xFFFFFF},
        {u"RGBCOLOR(1.9, 2, 1e20)", 1, 1 + 2 * 256 + 255 * 65536},
        {u"RGBCOLOR(\"1\", 2, 3)", 1, 0, 0},
        {u"RGBCOLOR(1, 2, \"3\")", 1, 0, 0},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(ColorFunctionsTest, RgbComponentTakesOneByteOfTheColour) {
    // Component 0 is the low byte and 2 the high one. A fractional number is cut, so 1.9 picks
    // component 1, and -1 as a colour has all its bits set, so its byte 2 is 255.
    const CValueCase cases[] = {
        {u"RGBCOMPONENT(460035, 2)", 1, 7}, // 7 * 65536 + 5 * 256 + 3
        {u"RGBCOMPONENT(460035, 1)", 1, 5},        {u"RGBCOMPONENT(460035, 0)", 1, 3},
        {u"RGBCOMPONENT(460035, 1.9)", 1, 5},      {u"RGBCOMPONENT(-1, 2)", 1, 255},
        {u"RGBCOMPONENT(460035, 3)", 1, 0, 0},     {u"RGBCOMPONENT(460035, -1)", 1, 0, 0},
        {u"RGBCOMPONENT(\"460035\", 0)", 1, 0, 0}, {u"RGBCOMPONENT(460035, \"0\")", 1, 0, 0},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

} // namespace
