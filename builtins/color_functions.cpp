// RGBColor and RGBComponent.
#include "builtins/color_functions.h"

#include "builtins/builtin_helpers.h"

#include <algorithm>
#include <cstdint>

// Packs three colour components into one integer and takes one back out, a byte each with red
// lowest, so RGBComponent undoes RGBColor.
void BuiltinRgbColor(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 3))
        return fail_with_zero(result);
    int32_t color = 0;
    // Going from blue down to red leaves red in the low byte: 10, 20, 300 gives 255, then 65300,
    // then 16716810.
    for (int i = 2; i >= 0; --i) {
        if (is_text(*arguments[i]))
            return fail_with_zero(result);
        color = color * 256 + std::clamp(argument_integer(*arguments[i]), 0, 255);
    }
    set_integer_result(result, color);
}

void BuiltinRgbComponent(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2) || is_text(*arguments[0]) ||
        is_text(*arguments[1]))
        return fail_with_zero(result);
    const int32_t component = argument_integer(*arguments[1]);
    if (component < 0 || component > 2)
        return fail_with_zero(result);
    // Unsigned, so the shift fills with zeros; component 1 of 16716810 is 20.
    const uint32_t color = static_cast<uint32_t>(argument_integer(*arguments[0]));
    set_integer_result(result, static_cast<int32_t>(color >> (8 * component) & 0xFFu));
}
