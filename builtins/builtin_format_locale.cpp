// The user locale's number format applied to a number text that a C-locale conversion
// wrote ("-1234.50"): the locale record of platform/user_locale.h gives the grouping, the
// negative order, the leading zero and the separators a caller does not give.
#include "builtins/builtin_format.h"

#include "platform/user_locale.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

bool is_digit(char16_t character) {
    return character >= u'0' && character <= u'9';
}

// The group sizes of the locale's grouping text read as one integer ("3;0" is 3, "32"
// groups by 3 then by 2): its decimal digits from the left, the last one repeated; none
// for 0.
std::vector<int> group_sizes(std::u16string_view grouping) {
    std::vector<int> sizes;
    for (const char16_t character : grouping) {
        if (!is_digit(character))
            break;
        if (character != u'0')
            sizes.push_back(character - u'0');
    }
    return sizes;
}

std::u16string grouped(std::u16string_view digits, const std::vector<int>& sizes,
                       std::u16string_view separator) {
    if (sizes.empty())
        return std::u16string(digits);
    std::u16string out;
    size_t end = digits.size();
    size_t group = 0;
    while (end > 0) {
        const size_t size = static_cast<size_t>(sizes[std::min(group, sizes.size() - 1)]);
        const size_t start = end > size ? end - size : 0;
        const std::u16string part(digits.substr(start, end - start));
        out.insert(0, out.empty() ? part : part + std::u16string(separator));
        end = start;
        ++group;
    }
    return out;
}

std::u16string with_negative_order(const std::u16string& number, int order) {
    switch (order) {
    case 0:
        return u"(" + number + u")";
    case 2:
        return u"- " + number;
    case 3:
        return number + u"-";
    case 4:
        return number + u" -";
    default:
        return u"-" + number;
    }
}

// The number text in the locale's format; false when it is not "[-]digits[.digits]".
bool locale_number(std::u16string_view text, const CUserLocale& locale, std::u16string_view decimal,
                   std::u16string_view thousands, std::u16string& out) {
    const bool negative = !text.empty() && text.front() == u'-';
    if (negative)
        text.remove_prefix(1);
    const size_t point = text.find(u'.');
    std::u16string_view integer = text.substr(0, point);
    const std::u16string_view fraction =
        point == std::u16string_view::npos ? std::u16string_view() : text.substr(point + 1);
    if (integer.empty() && fraction.empty())
        return false;
    for (const std::u16string_view part : {integer, fraction})
        for (const char16_t character : part)
            if (!is_digit(character))
                return false;
    while (!integer.empty() && integer.front() == u'0')
        integer.remove_prefix(1);
    std::u16string number = grouped(integer, group_sizes(locale.grouping), thousands);
    if (number.empty() && locale.leading_zero != 0)
        number = u"0";
    if (!fraction.empty()) {
        number += decimal;
        number += fraction;
    }
    out = negative ? with_negative_order(number, locale.negative_order) : number;
    return true;
}

// Where the number proper starts: after leading blanks and padding zeros, but not after a
// zero that is the whole integer part ("0.5" keeps its zero).
size_t padding_length(std::u16string_view text) {
    size_t position = 0;
    while (position < text.size() && (text[position] == u' ' || text[position] == u'0'))
        ++position;
    if (position > 0 && text[position - 1] == u'0' &&
        (position == text.size() || !is_digit(text[position])))
        --position;
    return position;
}

} // namespace

void FormatLocaleNumber(std::u16string_view decimal_mark, std::u16string_view number_text,
                        std::u16string& out, std::u16string_view thousands_separator) {
    const CUserLocale locale = platform::user_locale();
    const std::u16string_view decimal =
        decimal_mark.empty() ? std::u16string_view(locale.decimal_separator) : decimal_mark;
    const std::u16string_view thousands =
        locale.thousands_separator.empty() ? std::u16string_view() : thousands_separator;
    const size_t padding = padding_length(number_text);
    std::u16string number;
    if (!locale_number(number_text.substr(padding), locale, decimal, thousands, number)) {
        out.assign(number_text);
        return;
    }
    out.assign(number_text.substr(0, padding));
    out += number;
}
