// Field reading of the bar-separated list lines (declared in alarm_seams.h).
#include "alarms/alarm_seams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

namespace {

// The field as ASCII text (other characters as '?', so a number stops there); false when
// there is no field. A plain short field, every number of ours, is read in place without
// an allocation; an escaped or long one as ReadBarFieldToString reads it.
bool read_narrow_field(std::u16string_view line, size_t& position, std::string& narrow) {
    narrow.clear();
    position = std::min(position, line.size());
    size_t after = position;
    std::u16string_view part;
    std::u16string field;
    if (!next_raw_field(line, after, part)) {
        position = after;
        return false;
    }
    if (part.back() != escape_before_bar) {
        position = after;
    } else {
        ReadBarFieldToString(line, position, field);
        part = field;
    }
    for (char16_t character : part)
        narrow += character < 128 ? static_cast<char>(character) : '?';
    return true;
}

} // namespace

int ReadIntBarField(std::u16string_view line, size_t& position) {
    std::string narrow;
    if (!read_narrow_field(line, position, narrow))
        return 0;
    return static_cast<int>(std::strtol(narrow.c_str(), nullptr, 10));
}

double ReadRealBarField(std::u16string_view line, size_t& position) {
    std::string narrow;
    if (!read_narrow_field(line, position, narrow))
        return 0.0;
    return std::strtod(narrow.c_str(), nullptr);
}

namespace {

void append_ascii(std::u16string& text, const char* ascii) {
    for (; *ascii != 0; ++ascii)
        text += static_cast<char16_t>(*ascii);
}

} // namespace

// std::to_chars writes what "%d" and "%f" write (both convert exactly), without the
// format parsing of printf, which a record of some twenty numbers feels.
void AppendIntBarField(std::u16string& text, int number) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.append(static_cast<const char*>(digits), end);
    text += u'|';
}

void AppendRealBarField(std::u16string& text, double number) {
    char digits[512];
    if (std::isfinite(number)) {
        const char* end =
            std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, 6).ptr;
        text.append(static_cast<const char*>(digits), end);
    } else {
        std::snprintf(digits, sizeof digits, "%f", number);
        append_ascii(text, digits);
    }
    text += u'|';
}

void AppendEscapedBarText(std::u16string& text, std::u16string_view field) {
    for (char16_t character : field) {
        if (character == u'|')
            text += escape_before_bar;
        // A separator or CR would split the field, and a 0x02 of the text itself would
        // read as the escape of a following bar.
        const bool splits = character == u'\r' || character == escape_before_bar ||
                            (character != u'|' && is_bar_separator(character));
        text += splits ? u' ' : character;
    }
}

void AppendTextBarField(std::u16string& text, std::u16string_view field) {
    if (field.empty())
        text += u' ';
    else
        AppendEscapedBarText(text, field);
    text += u'|';
}
