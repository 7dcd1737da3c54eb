// The reading of FORMAT's format text: where its one conversion is and what it asks for.
// Only the forms listed in builtin_format.h count as a conversion; whatever else follows
// a "%" is text, so no format can ask for an argument the caller did not give.
#include "builtins/builtin_format.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr std::u16string_view conversion_flags = u"-+ #0";
constexpr std::u16string_view conversion_letters = u"dDxXoOfFgGbBsScChHeE";

bool is_digit(char16_t character) {
    return character >= u'0' && character <= u'9';
}

// A decimal count at `position`, cut to largest_format_field; -1 when no digit is there.
int read_count(std::u16string_view format, size_t& position) {
    if (position >= format.size() || !is_digit(format[position]))
        return -1;
    int count = 0;
    for (; position < format.size() && is_digit(format[position]); ++position)
        count = std::min(count * 10 + (format[position] - u'0'), largest_format_field);
    return count;
}

// The conversion that begins with the "%" at `start`, if one does.
std::optional<CFormatConversion> conversion_at(std::u16string_view format, size_t start) {
    CFormatConversion conversion;
    conversion.start = start;
    size_t position = start + 1;
    while (position < format.size() &&
           conversion_flags.find(format[position]) != std::u16string_view::npos)
        conversion.flags += format[position++];
    conversion.width = read_count(format, position);
    if (position < format.size() && format[position] == u'.') {
        ++position;
        // "%.f" asks for no decimals, as "%.0f" does.
        conversion.precision = std::max(read_count(format, position), 0);
    }
    if (position >= format.size() ||
        conversion_letters.find(format[position]) == std::u16string_view::npos)
        return std::nullopt;
    conversion.letter = format[position];
    conversion.end = position + 1;
    return conversion;
}

} // namespace

std::optional<CFormatConversion> find_format_conversion(std::u16string_view format) {
    for (size_t position = format.find(u'%'); position != std::u16string_view::npos;
         position = format.find(u'%', position)) {
        if (position + 1 < format.size() && format[position + 1] == u'%') {
            position += 2;
            continue;
        }
        if (std::optional<CFormatConversion> conversion = conversion_at(format, position))
            return conversion;
        ++position;
    }
    return std::nullopt;
}

void append_format_text(std::u16string& out, std::u16string_view text) {
    for (size_t position = 0; position < text.size(); ++position) {
        out += text[position];
        if (text[position] == u'%' && position + 1 < text.size() && text[position + 1] == u'%')
            ++position;
    }
}
