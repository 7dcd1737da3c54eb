// Field reading of the bar-separated list lines (declared in alarm_seams.h).
#include "alarms/alarm_seams.h"

#include <algorithm>

namespace {

constexpr char16_t escape_before_bar = u'\x02';

bool is_bar_separator(char16_t character) {
    return character == u'\t' || character == u'\n' || character == u'\f' || character == u'|';
}

// One raw field: separators skipped, the characters up to the next separator; the
// position ends behind that separator, as a tokenizer that cuts the line in place does.
bool next_raw_field(std::u16string_view line, size_t& position, std::u16string_view& field) {
    while (position < line.size() && is_bar_separator(line[position]))
        ++position;
    if (position >= line.size())
        return false;
    const size_t start = position;
    while (position < line.size() && !is_bar_separator(line[position]))
        ++position;
    field = line.substr(start, position - start);
    if (position < line.size())
        ++position;
    return true;
}

} // namespace

bool ReadBarFieldToString(std::u16string_view line, size_t& position, std::u16string& field) {
    field.clear();
    position = std::min(position, line.size());
    std::u16string_view part;
    if (!next_raw_field(line, position, part))
        return false;
    for (;;) {
        if (part.back() != escape_before_bar) {
            field += part;
            return true;
        }
        field += part.substr(0, part.size() - 1);
        field += u'|';
        // "a" 0x02 "|" "|" is the text "a|" followed by the end of the field.
        if (position >= line.size() || line[position] == u'|')
            return true;
        if (!next_raw_field(line, position, part))
            return true;
    }
}

bool ReadBarFieldToBuffer(std::u16string_view line, size_t& position, char16_t* buffer, int n) {
    std::u16string field;
    const bool found = ReadBarFieldToString(line, position, field);
    if (buffer == nullptr)
        return found;
    const size_t kept = std::min(field.size(), static_cast<size_t>(std::max(n, 0)));
    std::copy_n(field.data(), kept, buffer);
    buffer[kept] = 0;
    return found;
}
