// The runtime's date and time texts. Formatting writes into a small fixed buffer
// (a date and a time need well under a hundred characters), so that turning a time
// stamp into text allocates nothing; reading follows the rules of the runtime's
// original parsers: leading-integer parts, tokens split at ":" and ".", and the
// calendar's own range checks.

#include "foundation/date_format.h"

#include "foundation/split_quoted_fields.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr std::u16string_view fallback_date = u"01/01/1970";
constexpr std::u16string_view fallback_mask = u"DD/MM/YYYY";
// The work buffer of the date reader holds 124 characters with the terminator.
constexpr size_t longest_date_text = 123;
// Of a date and time text only the first 64 characters are read; of its time part 31.
constexpr size_t longest_date_time_text = 64;
constexpr size_t longest_time_text = 31;
// The date of a date and time text is formatted into 60 characters.
constexpr size_t longest_date_of_date_time = 59;

// A text of at most `capacity` characters built in place.
class TextBuffer {
public:
    static constexpr size_t capacity = 96;

    void append(char16_t character) {
        if (length_ < capacity)
            text_[length_++] = character;
    }
    void append(std::u16string_view text) {
        for (const char16_t character : text)
            append(character);
    }
    // A non-negative number with at least `digits` digits, zeros in front ("%02d").
    void append_number(int64_t value, int digits) {
        char16_t reversed[24];
        int count = 0;
        uint64_t rest = value < 0 ? 0 : static_cast<uint64_t>(value);
        do {
            reversed[count++] = static_cast<char16_t>(u'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        for (int pad = count; pad < digits; ++pad)
            append(u'0');
        while (count > 0)
            append(reversed[--count]);
    }
    void drop_last() {
        if (length_ > 0)
            --length_;
    }
    void cut(size_t length) { length_ = std::min(length_, length); }
    void clear() { length_ = 0; }
    std::u16string_view view() const { return {text_, length_}; }

private:
    char16_t text_[capacity];
    size_t length_ = 0;
};

// Writes the date by the settings; false (buffer holding "01/01/1970") when the
// settings are not usable or the order holds another letter.
bool append_date(const DateSettings& settings, int day, int month, int year, TextBuffer& text) {
    const size_t start = text.view().size();
    auto fall_back = [&] {
        text.cut(start);
        text.append(fallback_date);
        return false;
    };
    if (!settings.usable())
        return fall_back();
    const char16_t separator = settings.separator.front();
    for (size_t letter = 0; letter < 3; ++letter) {
        int value = 0;
        int digits = 2;
        switch (settings.order[letter]) {
        case u'D':
            value = day;
            break;
        case u'M':
            value = month;
            break;
        case u'Y':
            value = year;
            digits = 4;
            break;
        default:
            return fall_back();
        }
        if (value <= 0)
            continue;
        text.append_number(value, digits);
        text.append(separator);
    }
    if (text.view().size() > start && text.view().back() == separator)
        text.drop_last();
    return true;
}

// "%02u:%02u:%02u", with ".%03u" when the milliseconds are not 0.
void append_time(const platform::SystemTime& fields, TextBuffer& text) {
    text.append_number(fields.hour, 2);
    text.append(u':');
    text.append_number(fields.minute, 2);
    text.append(u':');
    text.append_number(fields.second, 2);
    if (fields.milliseconds == 0)
        return;
    text.append(u'.');
    text.append_number(fields.milliseconds, 3);
}

// Stores a date part by its letter of the order; false for another letter.
bool store_part(char16_t letter, std::u16string_view part, int& day, int& month, int& year) {
    const int value = platform::text_to_int(part);
    switch (letter) {
    case u'D':
        day = value;
        return true;
    case u'M':
        month = value;
        return true;
    case u'Y':
        year = value;
        return true;
    default:
        return false;
    }
}

bool has_blank(std::u16string_view text) {
    return text.find(u' ') != std::u16string_view::npos;
}
bool has_dot(std::u16string_view text) {
    return text.find(u'.') != std::u16string_view::npos;
}

// Whether every character may stand in a text of the kind: digits, ":" and the
// separator's characters; a blank (not in a time alone) once, or always when the
// separator has one; a dot (not in a date alone) once, or always when the separator
// has one.
bool characters_allowed(std::u16string_view text, std::u16string_view separator, int kind) {
    bool blank_seen = false;
    bool dot_seen = false;
    for (const char16_t character : text) {
        if (character == u' ') {
            if (kind == time_text_kind || (blank_seen && !has_blank(separator)))
                return false;
            blank_seen = true;
        } else if (character == u'.') {
            if (!has_dot(separator) && (dot_seen || kind == date_text_kind))
                return false;
            dot_seen = true;
        } else if (!platform::is_wide_digit(character) && character != u':' &&
                   separator.find(character) == std::u16string_view::npos) {
            return false;
        }
    }
    return true;
}

// Reads hh:mm[:ss[.mmm]] (pieces split at ":" and ".", empty pieces skipped) into the
// four fields; false for fewer than 2 or more than 4 pieces or milliseconds of more
// than 3 characters.
bool read_time_part(std::u16string_view text, int (&fields)[4]) {
    int count = 0;
    size_t position = 0;
    while (position < text.size()) {
        const size_t end = text.find_first_of(u":.", position);
        const std::u16string_view piece =
            text.substr(position, end == std::u16string_view::npos ? end : end - position);
        position = end == std::u16string_view::npos ? text.size() : end + 1;
        if (piece.empty())
            continue;
        if (count == 4 || (count == 3 && piece.size() > 3))
            return false;
        fields[count++] = platform::text_to_int(piece);
    }
    return count >= 2;
}

// Whether the text is shaped as a time alone: hours (digits) and a ":" first, and no
// blank that would part a date from its time. A time written with milliseconds holds
// a ".", which is the date separator in the usual German form; the shape, not the
// separator, tells the two apart.
bool has_time_shape(std::u16string_view text) {
    const size_t colon = text.find(u':');
    if (colon == 0 || colon == std::u16string_view::npos || has_blank(text))
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                       platform::is_wide_digit);
}

// Truncates a real toward zero into 64 bits (NaN 0, beyond the range its ends) and
// keeps the low 32 bits.
uint32_t low_bits_of_real(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double limit = 9223372036854775808.0; // 2^63
    int64_t whole = 0;
    if (value >= limit)
        whole = std::numeric_limits<int64_t>::max();
    else if (value <= -limit)
        whole = std::numeric_limits<int64_t>::min();
    else
        whole = static_cast<int64_t>(value);
    return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

} // namespace

DateSettings CurrentDateSettings() {
    CVoxtaneApp& app = GetVoxtaneApp();
    CSingleLock hold(app.RuntimeLock);
    return DateSettings{app.m_dateOrder, app.m_dateSeparator};
}

std::u16string FormatDateOfLocalTime(const FILETIME& local, platform::SystemTime* fields) {
    platform::SystemTime broken_down;
    platform::filetime_to_system_time(local, broken_down);
    if (fields != nullptr)
        *fields = broken_down;
    TextBuffer text;
    append_date(CurrentDateSettings(), broken_down.day, broken_down.month, broken_down.year, text);
    return std::u16string(text.view());
}

int format_date(const DateSettings& settings, int day, int month, int year, std::u16string& text) {
    TextBuffer buffer;
    const bool formatted = append_date(settings, day, month, year, buffer);
    text.assign(buffer.view());
    return formatted ? 1 : 0;
}

int format_date_mask(const DateSettings& settings, bool with_day, bool with_month, bool with_year,
                     std::u16string& text) {
    text.assign(fallback_mask);
    if (!settings.usable())
        return 0;
    const char16_t separator = settings.separator.front();
    std::u16string mask;
    for (size_t letter = 0; letter < 3; ++letter) {
        const size_t before = mask.size();
        const char16_t upper = platform::to_upper(settings.order[letter]);
        if (upper == u'D' && with_day)
            mask += u"DD";
        else if (upper == u'M' && with_month)
            mask += u"MM";
        else if (upper == u'Y' && with_year)
            mask += u"YYYY";
        if (letter < 2 && mask.size() > before)
            mask += separator;
    }
    if (!mask.empty() && mask.back() == separator)
        mask.pop_back();
    text = mask.substr(0, 10);
    return 1;
}

int parse_date(const DateSettings& settings, std::u16string_view text, int& day, int& month,
               int& year) {
    day = month = year = 0;
    const std::u16string_view trimmed = platform::trim_wide_space(text);
    if (!settings.usable() || trimmed.size() > longest_date_text)
        return 0;
    const char16_t separator = settings.separator.front();
    std::u16string_view rest = trimmed;
    for (size_t letter = 0; letter < 2; ++letter) {
        const size_t end = rest.find(separator);
        if (end == std::u16string_view::npos ||
            !store_part(settings.order[letter], rest.substr(0, end), day, month, year) ||
            end + 1 == rest.size()) {
            day = month = year = 0;
            return 0;
        }
        rest.remove_prefix(end + 1);
    }
    if (!store_part(settings.order[2], rest, day, month, year)) {
        day = month = year = 0;
        return 0;
    }
    return 1;
}

int parse_local_file_time(const DateSettings& settings, std::u16string_view text, int kind,
                          FILETIME& out) {
    if (kind < time_text_kind || kind > date_time_text_kind ||
        !characters_allowed(text, settings.separator, kind))
        return 0;
    out = FILETIME{0, 0};
    int day = 1;
    int month = 1;
    int year = 1602;
    std::u16string_view time_part = text.substr(0, longest_time_text);
    if (kind != time_text_kind) {
        const std::u16string_view head = text.substr(0, longest_date_time_text);
        const size_t blank = head.find(u' ');
        if (kind == date_time_text_kind && blank == std::u16string_view::npos)
            return 0;
        if (!parse_date(settings, head.substr(0, blank), day, month, year) || year > 9999)
            return 0;
        if (kind == date_text_kind)
            return platform::calendar_to_filetime(year, month, day, 0, 0, 0, 0, out) ? 1 : 0;
        time_part = platform::trim_wide_space(head.substr(blank + 1, longest_time_text));
    }
    int fields[4] = {0, 0, 0, 0};
    if (!read_time_part(time_part, fields))
        return 0;
    return platform::calendar_to_filetime(year, month, day, fields[0], fields[1], fields[2],
                                          fields[3], out)
               ? 1
               : 0;
}

int parse_time_text(const DateSettings& settings, std::u16string_view text, FILETIME& out) {
    if (text.find(u'#') != std::u16string_view::npos) {
        std::vector<std::u16string> fields;
        SplitQuotedFields(text, fields, u"#");
        if (fields.size() != 2) {
            out = FILETIME{0, 0};
            return 0;
        }
        out.dwHighDateTime = low_bits_of_real(platform::text_to_double(fields[0]));
        out.dwLowDateTime = low_bits_of_real(platform::text_to_double(fields[1]));
        return 1;
    }
    if (has_time_shape(text))
        return parse_local_file_time(settings, text, time_text_kind, out);
    const bool is_date =
        !settings.separator.empty() && text.find(settings.separator) != std::u16string_view::npos;
    const bool is_time = text.find(u':') != std::u16string_view::npos;
    if (is_date)
        return parse_local_file_time(settings, text, is_time ? date_time_text_kind : date_text_kind,
                                     out);
    if (is_time)
        return parse_local_file_time(settings, text, time_text_kind, out);
    out = FILETIME{0, 0};
    return 0;
}

std::u16string format_time_halves(const FILETIME& time) {
    return platform::Format(u"%u#%u", time.dwHighDateTime, time.dwLowDateTime);
}

int format_local_file_time(const DateSettings& settings, const FILETIME& time, int kind,
                           char16_t* out, int size) {
    if (out == nullptr || size < 1)
        return 0;
    out[0] = u'\0';
    platform::SystemTime fields;
    if (!platform::filetime_to_system_time(time, fields))
        return 0;
    TextBuffer text;
    bool formatted = true;
    if (kind != time_text_kind) {
        formatted = append_date(settings, fields.day, fields.month, fields.year, text);
        text.cut(longest_date_of_date_time);
    }
    if (kind != date_text_kind) {
        if (kind != time_text_kind)
            text.append(u' ');
        append_time(fields, text);
    }
    copy_cut_text(text.view(), out, size);
    return formatted ? 1 : 0;
}

void copy_cut_text(std::u16string_view text, char16_t* out, int size) {
    if (out == nullptr || size < 1)
        return;
    const size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::copy_n(text.data(), count, out);
    out[count] = u'\0';
}
