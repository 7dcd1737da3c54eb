// The quoted field splitter (see the header for the rules).
#include "foundation/split_quoted_fields.h"

#include "platform/text.h"

namespace {

constexpr char16_t quote = u'"';
constexpr size_t none = std::u16string_view::npos;

// The field as it is stored: outer quotes of a quoted field removed (with the trailing
// white space behind them), each doubled quote made one.
std::u16string unquote_field(std::u16string_view field) {
    std::u16string_view trimmed = field;
    while (!trimmed.empty() && platform::is_wide_space(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed.size() >= 2 && trimmed.front() == quote && trimmed.back() == quote)
        field = trimmed.substr(1, trimmed.size() - 2);
    // Most fields hold no doubled quote and are taken whole.
    if (field.find(u"\"\"") == none)
        return std::u16string(field);
    std::u16string result;
    result.reserve(field.size());
    for (size_t index = 0; index < field.size(); ++index) {
        result.push_back(field[index]);
        if (field[index] == quote && index + 1 < field.size() && field[index + 1] == quote)
            ++index;
    }
    return result;
}

// The delimiter that ends the field whose scan starts at `scan`: a delimiter behind an
// opening quote is skipped when the quote is closed, and the scan goes on behind the
// closing quote. `none` when the field runs to the end of the text.
size_t find_field_end(std::u16string_view text, std::u16string_view delimiters, size_t scan) {
    for (;;) {
        const size_t opening = text.find(quote, scan);
        const size_t closing = opening == none ? none : text.find(quote, opening + 1);
        const size_t delimiter = text.find_first_of(delimiters, scan);
        const bool inside_quotes = delimiter != none && opening != none && delimiter > opening;
        if (!inside_quotes || closing == none)
            return delimiter;
        scan = closing + 1;
    }
}

} // namespace

bool SplitQuotedFields(std::u16string_view text, std::vector<std::u16string>& fields,
                       std::u16string_view delimiters) {
    fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = find_field_end(text, delimiters, start);
        const size_t length = end == none ? none : end - start;
        fields.push_back(unquote_field(text.substr(start, length)));
        if (end == none)
            return true;
        start = end + 1;
    }
}
