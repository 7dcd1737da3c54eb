// Fuzz target: any UTF-16 text as FORMAT's format, with a value of each kind and the
// separator arguments the first byte chooses, and as a mask and a number text of the
// formatters behind it. Nothing may crash, read out of bounds or give a result longer
// than the longest text.
//
// Input: byte 0 chooses the value's kind (bits 0-1), the argument count (bits 2-3) and the
// separator texts (bits 4-7); bytes 1-8 are the value; the rest is the format text.
#include "builtins/builtin_format.h"
#include "foundation/trace.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr const char16_t* separator_texts[] = {u"", u".", u",", u"::"};

CMathValue value_of_kind(int kind, const uint8_t* bytes, std::u16string_view text) {
    CMathValue value;
    std::memset(&value, 0, sizeof value);
    value.quality = 192;
    int64_t bits = 0;
    std::memcpy(&bits, bytes, sizeof bits);
    double real = 0.0;
    std::memcpy(&real, bytes, sizeof real);
    switch (kind) {
    case 0:
        SetMathInteger(value, static_cast<int32_t>(bits));
        break;
    case 1:
        SetMathReal(value, real);
        break;
    case 2:
        SetMathText(value, text.substr(0, 8));
        break;
    default:
        value.type = -1;
    }
    return value;
}

CMathValue text_value(std::u16string_view text) {
    CMathValue value;
    std::memset(&value, 0, sizeof value);
    value.quality = 192;
    SetMathText(value, text);
    return value;
}

void check(const CMathValue& result) {
    if (result.type == 3 && MathTextLength(result) > math_text_max)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        SetTraceSink([](std::u16string_view) {});
        return true;
    }();
    (void)ready;
    if (size < 9)
        return 0;
    std::u16string format;
    for (size_t i = 9; i + 1 < size; i += 2)
        format += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const int kind = data[0] & 3;
    const int argument_count = 2 + ((data[0] >> 2) & 3) % 3;
    CMathValue arguments[4] = {text_value(format), value_of_kind(kind, data + 1, format),
                               text_value(separator_texts[(data[0] >> 4) & 3]),
                               text_value(separator_texts[(data[0] >> 6) & 3])};
    CMathValue* pointers[4] = {&arguments[0], &arguments[1], &arguments[2], &arguments[3]};
    CMathValue result;
    std::memset(&result, 0x5A, sizeof result);
    BuiltinFormat(&result, argument_count, pointers);
    check(result);

    double real = 0.0;
    std::memcpy(&real, data + 1, sizeof real);
    std::u16string out;
    FormatValueMask(out, format, math_text_max, real);
    if (out.size() > static_cast<size_t>(math_text_max))
        __builtin_trap();
    FormatLocaleNumber(separator_texts[data[0] & 3], format, out, u".");
    return 0;
}
