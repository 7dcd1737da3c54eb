// Number parsing of UTF-16 texts with the rules of the C locale and of a 32-bit `long`
// (the size the runtime's texts and files were written for). No locale is ever
// consulted: the decimal point is '.', and the digits are the ASCII digits.

#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace platform {

namespace {

size_t skip_spaces(std::u16string_view text, size_t position) {
    while (position < text.size() && is_wide_space(text[position]))
        ++position;
    return position;
}

size_t skip_digits(std::u16string_view text, size_t position) {
    while (position < text.size() && is_wide_digit(text[position]))
        ++position;
    return position;
}

// The value of a digit in bases up to 36, or 36 for anything else.
unsigned digit_value(char16_t character) {
    if (character >= u'0' && character <= u'9')
        return character - u'0';
    if (character >= u'a' && character <= u'z')
        return character - u'a' + 10;
    if (character >= u'A' && character <= u'Z')
        return character - u'A' + 10;
    return 36;
}

bool is_digit_of(std::u16string_view text, size_t position, unsigned base) {
    return position < text.size() && digit_value(text[position]) < base;
}

// The pieces of a decimal real number as found in the text.
struct RealShape {
    size_t start = 0;      // first character of the number (its sign, if any)
    size_t end = 0;        // one past its last character; start == end: no number
    int64_t magnitude = 0; // decimal exponent of the leading non-zero digit, plus one
};

// Reads an exponent ("e", optional sign, at least one digit) at position; advances past
// it and returns its value (capped far beyond any double's range), or leaves position
// alone and returns 0 when there is none.
int64_t read_exponent(std::u16string_view text, size_t& position) {
    if (position >= text.size() || (text[position] != u'e' && text[position] != u'E'))
        return 0;
    size_t digits = position + 1;
    const bool negative = digits < text.size() && text[digits] == u'-';
    if (digits < text.size() && (text[digits] == u'+' || text[digits] == u'-'))
        ++digits;
    if (!is_digit_of(text, digits, 10))
        return 0;
    int64_t exponent = 0;
    for (; is_digit_of(text, digits, 10); ++digits) {
        if (exponent < 1'000'000'000)
            exponent = exponent * 10 + (text[digits] - u'0');
    }
    position = digits;
    return negative ? -exponent : exponent;
}

// The decimal exponent of the leading non-zero digit of the mantissa digits
// [integer_start, integer_end) "." [fraction_start, fraction_end), plus one; 0 when
// every digit is zero.
int64_t leading_magnitude(std::u16string_view text, size_t integer_start, size_t integer_end,
                          size_t fraction_start, size_t fraction_end) {
    for (size_t index = integer_start; index < integer_end; ++index) {
        if (text[index] != u'0')
            return static_cast<int64_t>(integer_end - index);
    }
    for (size_t index = fraction_start; index < fraction_end; ++index) {
        if (text[index] != u'0')
            return -static_cast<int64_t>(index - fraction_start);
    }
    return 0;
}

// Finds the longest prefix that is a number: sign, digits with an optional '.', and an
// exponent only when it has at least one digit.
RealShape find_real(std::u16string_view text) {
    RealShape shape;
    size_t position = skip_spaces(text, 0);
    shape.start = shape.end = position;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-'))
        ++position;
    const size_t integer_start = position;
    const size_t integer_end = skip_digits(text, position);
    size_t fraction_start = integer_end;
    size_t fraction_end = integer_end;
    if (integer_end < text.size() && text[integer_end] == u'.') {
        fraction_start = integer_end + 1;
        fraction_end = skip_digits(text, fraction_start);
    }
    if (integer_end == integer_start && fraction_end == fraction_start)
        return shape; // no digit at all
    position = fraction_end;
    const int64_t exponent = read_exponent(text, position);
    shape.end = position;
    shape.magnitude =
        leading_magnitude(text, integer_start, integer_end, fraction_start, fraction_end) +
        exponent;
    return shape;
}

// An integer as strtol reads it: its magnitude (capped at the limit for its sign),
// whether it overflowed that limit, and where it ends (0 when there is no number).
struct ParsedInteger {
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
    size_t consumed = 0;
};

// Reads the base prefix: "0x" or "0X" for base 16 (or 0) when a hex digit follows, a
// leading 0 for octal in base 0. Returns the base to use and advances past the prefix.
unsigned read_base_prefix(std::u16string_view text, size_t& position, int base) {
    const bool has_hex_prefix = position + 1 < text.size() && text[position] == u'0' &&
                                (text[position + 1] == u'x' || text[position + 1] == u'X') &&
                                is_digit_of(text, position + 2, 16);
    if ((base == 0 || base == 16) && has_hex_prefix) {
        position += 2;
        return 16;
    }
    if (base != 0)
        return static_cast<unsigned>(base);
    return position < text.size() && text[position] == u'0' ? 8 : 10;
}

ParsedInteger parse_integer(std::u16string_view text, int base, uint64_t positive_limit,
                            uint64_t negative_limit) {
    ParsedInteger result;
    if (base < 0 || base == 1 || base > 36)
        return result;
    size_t position = skip_spaces(text, 0);
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-')) {
        result.negative = text[position] == u'-';
        ++position;
    }
    const unsigned radix = read_base_prefix(text, position, base);
    if (!is_digit_of(text, position, radix))
        return result;
    const uint64_t limit = result.negative ? negative_limit : positive_limit;
    for (; is_digit_of(text, position, radix); ++position) {
        const unsigned digit = digit_value(text[position]);
        if (result.overflow || result.magnitude > (limit - digit) / radix) {
            result.overflow = true;
            result.magnitude = limit;
            continue;
        }
        result.magnitude = result.magnitude * radix + digit;
    }
    result.consumed = position;
    return result;
}

void report(size_t* consumed, size_t count) {
    if (consumed)
        *consumed = count;
}

} // namespace

// The digits found are converted by std::from_chars on an ASCII copy, which rounds
// correctly and never looks at the locale.
double text_to_double(std::u16string_view text, size_t* consumed) {
    const RealShape shape = find_real(text);
    report(consumed, shape.end == shape.start ? 0 : shape.end);
    if (shape.end == shape.start)
        return 0.0;
    std::string ascii;
    ascii.reserve(shape.end - shape.start);
    for (size_t index = shape.start; index < shape.end; ++index) {
        if (text[index] != u'+')
            ascii.push_back(static_cast<char>(text[index]));
    }
    const bool negative = ascii.front() == '-';
    double value = 0.0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec != std::errc::result_out_of_range)
        return value;
    if (shape.magnitude > 0)
        return negative ? -HUGE_VAL : HUGE_VAL;
    return negative ? -0.0 : 0.0;
}

int32_t text_to_long(std::u16string_view text, size_t* consumed, int base) {
    const uint64_t max = std::numeric_limits<int32_t>::max();
    const ParsedInteger parsed = parse_integer(text, base, max, max + 1);
    report(consumed, parsed.consumed);
    if (parsed.overflow)
        return parsed.negative ? std::numeric_limits<int32_t>::min()
                               : std::numeric_limits<int32_t>::max();
    // Negated in unsigned arithmetic: the magnitude 2^31 is a valid negative value.
    const auto bits = static_cast<uint32_t>(parsed.magnitude);
    return static_cast<int32_t>(parsed.negative ? 0u - bits : bits);
}

uint32_t text_to_ulong(std::u16string_view text, size_t* consumed, int base) {
    const uint64_t max = std::numeric_limits<uint32_t>::max();
    const ParsedInteger parsed = parse_integer(text, base, max, max);
    report(consumed, parsed.consumed);
    if (parsed.overflow)
        return std::numeric_limits<uint32_t>::max();
    const auto bits = static_cast<uint32_t>(parsed.magnitude);
    return parsed.negative ? 0u - bits : bits;
}

int32_t text_to_int(std::u16string_view text) {
    return text_to_long(text, nullptr, 10);
}

int64_t text_to_int64(std::u16string_view text, size_t* consumed) {
    const uint64_t max = std::numeric_limits<int64_t>::max();
    const ParsedInteger parsed = parse_integer(text, 10, max, max + 1);
    report(consumed, parsed.consumed);
    if (parsed.overflow)
        return parsed.negative ? std::numeric_limits<int64_t>::min()
                               : std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(parsed.negative ? 0u - parsed.magnitude : parsed.magnitude);
}

} // namespace platform
