// Conversions of expression values.
#include "script/math_conversions.h"

#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Turns a value record into an integer, a real or text, and sets, clears and copies such records.
// Each conversion switches on the record's type: 0 and 1 use the integer, 2 the real, 3 the text,
// and a type outside these gives zero or an empty text. Reads of a value's text take their length
// from MathTextLength, so a text without a terminator ends at the buffer's limit. Text written
// here is cut to a limit and then terminated, so an output buffer needs room for one character
// more than its limit.
int copy_ascii(const char* text, int length, char16_t* out, int max_chars) {
    const int kept = std::min(length, max_chars);
    for (int i = 0; i < kept; ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    out[kept] = 0;
    return kept;
}

} // namespace

int32_t MathInteger(const CMathValue& value) {
    switch (value.type) {
    case 0:
    case 1:
        return value.payload.integer;
    case 2:
        return platform::real_to_int32(value.payload.real);
    case 3:
        return platform::text_to_long(
            std::u16string_view(value.payload.text, static_cast<size_t>(MathTextLength(value))));
    default:
        return 0;
    }
}

double MathReal(const CMathValue& value) {
    switch (value.type) {
    case 0:
    case 1:
        return value.payload.integer;
    case 2:
        return value.payload.real;
    case 3:
        return platform::text_to_double(
            std::u16string_view(value.payload.text, static_cast<size_t>(MathTextLength(value))));
    default:
        return 0.0;
    }
}

int FormatRealRoundTrip(double value, char16_t* out, int max_chars) {
    // The longest fixed-point text of a double is under 800 characters (the smallest
    // subnormal has 751 significant places behind the point).
    char text[1100];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    int length = error == std::errc() ? static_cast<int>(end - text) : 0;
    // Zeros are trimmed only behind a point: the real 100 is written as "100" and would otherwise
    // shrink to "1".
    if (std::memchr(text, '.', static_cast<size_t>(length)) != nullptr) {
        while (length > 0 && text[length - 1] == '0')
            --length;
        if (length > 0 && text[length - 1] == '.')
            --length;
    }
    return copy_ascii(text, length, out, max_chars);
}

int MathText(const CMathValue& value, char16_t* out) {
    switch (value.type) {
    case 0:
    case 1: {
        // The longest integer text, "-2147483648", takes 11 characters.
        char text[16];
        const auto result = std::to_chars(text, text + sizeof text, value.payload.integer);
        return copy_ascii(text, static_cast<int>(result.ptr - text), out, math_text_max);
    }
    case 2:
        return FormatRealRoundTrip(value.payload.real, out, math_text_max - 1);
    case 3: {
        const int length = MathTextLength(value);
        std::copy_n(value.payload.text, length, out);
        out[length] = 0;
        return length;
    }
    default:
        out[0] = 0;
        return 0;
    }
}

// A NUL inside the text is copied like the rest, but later reads end there, since MathTextLength
// looks for the first one.
void SetMathText(CMathValue& value, std::u16string_view text) {
    value.type = 3;
    const size_t kept = std::min(text.size(), static_cast<size_t>(math_text_max));
    std::copy_n(text.data(), kept, value.payload.text);
    value.payload.text[kept] = 0;
}

void ClearMathValue(CMathValue& value) {
    std::memset(&value, 0, sizeof value);
}

void CopyMathValue(CMathValue& to, const CMathValue& from) {
    if (&to == &from)
        return;
    to.type = from.type;
    switch (from.type) {
    case 0:
    case 1:
        to.payload.integer = from.payload.integer;
        break;
    case 2:
        to.payload.real = from.payload.real;
        break;
    case 3: {
        const int length = MathTextLength(from);
        // Only the characters in use are copied; older characters of the target behind the new
        // terminator stay.
        std::copy_n(from.payload.text, length, to.payload.text);
        to.payload.text[length] = 0;
        break;
    }
    default:
        to.payload.integer = 0;
        break;
    }
    to.first_pass = from.first_pass;
    to.loop_ended = from.loop_ended;
    to.loop_variable = from.loop_variable;
    to.quality = from.quality;
}

int MathTextLength(const CMathValue& value) {
    const char16_t* text = value.payload.text;
    // With no terminator among the first 1025 characters the length is 1025, which still leaves
    // index 1025 for the terminator the copies write.
    const char16_t* end = std::find(text, text + math_text_max, u'\0');
    return static_cast<int>(end - text);
}
