// FORMAT's masks. The pattern is the first run of "#", "0", "," and "." in the mask; its
// characters before the first "." shape the integer part from the right: "0" and "#" take
// one digit each, "," stands where it is written. Once the digits are used up, a further
// "0" adds a leading zero, a further "," still stands and the first further "#" ends the
// shaping; digits beyond the pattern stay in front as they are (the pattern is not
// repeated, so "#,##0" writes 1234567 as "1234,567"). The decimals are the pattern
// characters after its last ".".
#include "builtins/builtin_format.h"

#include "platform/format.h"

#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr std::u16string_view pattern_characters = u"#0,.";

struct CMaskParts {
    std::u16string_view prefix;
    std::u16string_view pattern;
    std::u16string_view suffix;
};

CMaskParts split_mask(std::u16string_view mask) {
    const size_t first = mask.find_first_of(pattern_characters);
    // A mask without a pattern, or one holding "=", is all text before a "#".
    if (first == std::u16string_view::npos || mask.find(u'=') != std::u16string_view::npos)
        return {mask, u"#", u""};
    size_t end = mask.find_first_not_of(pattern_characters, first);
    if (end == std::u16string_view::npos)
        end = mask.size();
    return {mask.substr(0, first), mask.substr(first, end - first), mask.substr(end)};
}

int decimals_of(std::u16string_view pattern) {
    const size_t point = pattern.rfind(u'.');
    if (point == std::u16string_view::npos)
        return 0;
    return static_cast<int>(
        std::min<size_t>(pattern.size() - point - 1, static_cast<size_t>(largest_format_field)));
}

// The integer digits shaped by the pattern's characters before its first ".".
std::u16string shape_integer(std::u16string_view digits, std::u16string_view integer_pattern) {
    std::u16string reversed;
    size_t digit = digits.size();
    for (size_t place = integer_pattern.size(); place > 0; --place) {
        const char16_t shape = integer_pattern[place - 1];
        if (shape == u',') {
            reversed += u',';
        } else if (digit > 0) {
            reversed += digits[--digit];
        } else if (shape == u'0') {
            reversed += u'0';
        } else {
            break;
        }
    }
    std::u16string shaped(digits.substr(0, digit));
    shaped.append(reversed.rbegin(), reversed.rend());
    return shaped;
}

} // namespace

void FormatValueMask(std::u16string& out, std::u16string_view mask, size_t capacity, double value) {
    const CMaskParts parts = split_mask(mask);
    const int decimals = decimals_of(parts.pattern);
    const std::u16string fixed = platform::Format(u"%01.*f", decimals, std::fabs(value));
    const size_t point = fixed.find(u'.');
    const std::u16string_view digits = std::u16string_view(fixed).substr(0, point);
    std::u16string number =
        shape_integer(digits, parts.pattern.substr(0, parts.pattern.find(u'.')));
    if (point != std::u16string::npos)
        number += std::u16string_view(fixed).substr(point);
    number.erase(0, number.find_first_not_of(u','));
    if (parts.pattern.back() == u'.') {
        if (number.find(u'.') == std::u16string::npos)
            number += u'.';
    } else {
        number.erase(number.find_last_not_of(u'.') + 1);
    }
    out.assign(parts.prefix);
    if (value < 0)
        out += u'-';
    out += number;
    out += parts.suffix;
    if (out.size() > capacity)
        out.resize(capacity);
}
