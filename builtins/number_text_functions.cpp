// STR and NUM.
#include "builtins/number_text_functions.h"

#include "builtins/builtin_helpers.h"
#include "platform/format.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// The value of a hexadecimal digit, or -1.
int hexadecimal_digit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    // Letters continue after the ten decimal digits, so 'a' and 'A' both give 10 and 'f' gives 15.
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool has_hexadecimal_prefix(std::u16string_view text) {
    // The length test guards the two index reads. A bare "0x" passes and leaves no digits.
    return text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
}

// The digits after the prefix into a 32-bit accumulator that keeps the low bits; nothing
// when there is no digit or a character is not one.
std::optional<int32_t> hexadecimal_value(std::u16string_view digits) {
    if (digits.empty())
        return std::nullopt;
    uint32_t accumulator = 0;
    for (const char16_t c : digits) {
        const int digit = hexadecimal_digit(c);
        if (digit < 0)
            return std::nullopt;
        // "1F" goes from 1 to 1 * 16 + 15 = 31. A ninth digit pushes the first one out:
        // "123456789" leaves 0x23456789.
        accumulator = accumulator << 4 | static_cast<uint32_t>(digit);
    }
    // Eight digits can set the sign bit, so "FFFFFFFF" gives -1.
    return static_cast<int32_t>(accumulator);
}

} // namespace

void BuiltinStr(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_empty_text(result);
    const CMathValue& value = *arguments[0];
    // A value of type 0 is printed from its integer payload too.
    if (value.type == value_type_integer || value.type == 0)
        return set_text_result(result, platform::Format(u"%ld", value.payload.integer));
    if (is_text(value))
        return set_text_result(result, text_argument(value));
    // Reals get six decimals: 1.5 gives "1.500000".
    set_text_result(result, platform::Format(u"%f", argument_real(value)));
}

void BuiltinNum(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero_real(result);
    const CMathValue& value = *arguments[0];
    const std::u16string_view text = text_argument(value);
    // Malformed digits, as in "0x1G", give 0 through value_or and do not take the failure path.
    if (is_text(value) && has_hexadecimal_prefix(text))
        return set_real_result(result, hexadecimal_value(text.substr(2)).value_or(0));
    set_real_result(result, argument_real(value));
}
