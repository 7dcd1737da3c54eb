// Reading the local time-stamp texts of the database library.
#include "siblings/ado/time_stamp_text.h"

#include "platform/system_time.h"
#include "platform/text.h"
#include "platform/time_zone_database.h"

#include <cstdio>

namespace {

// Reads exactly `digits` decimal digits at `position`, advancing it.
bool read_digits(std::u16string_view text, size_t& position, size_t digits, int64_t& value) {
    // The position never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (text.size() - position < digits)
        return false;
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char16_t character = text[position + i];
        if (character < u'0' || character > u'9')
            return false;
        value = value * 10 + (character - u'0');
    }
    // The position moves only once the whole field has been accepted; the value may already hold
    // part of a refused field, so callers use it only on true.
    position += digits;
    return true;
}

// Leaves the position alone when the mark is not there, which lets a caller test for another mark
// or treat a part as optional.
bool read_mark(std::u16string_view text, size_t& position, char16_t mark) {
    if (position >= text.size() || text[position] != mark)
        return false;
    ++position;
    return true;
}

// The fraction after ".": one to three digits, as milliseconds.
bool read_milliseconds(std::u16string_view text, size_t& position, int64_t& milliseconds) {
    milliseconds = 0;
    size_t digits = 0;
    while (position < text.size() && digits < 3 && text[position] >= u'0' &&
           text[position] <= u'9') {
        milliseconds = milliseconds * 10 + (text[position] - u'0');
        ++position;
        ++digits;
    }
    // Scales a short fraction up to thousandths: ".5" is read as 5 and becomes 500, ".25" becomes
    // 250, ".250" stays 250.
    for (size_t i = digits; i < 3; ++i)
        milliseconds *= 10;
    return digits > 0;
}

} // namespace

bool parse_local_time_stamp(std::u16string_view text, FILETIME& utc) {
    text = platform::trim_wide_space(text);
    size_t position = 0;
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
    if (!read_digits(text, position, 4, year) || !read_mark(text, position, u'-') ||
        !read_digits(text, position, 2, month) || !read_mark(text, position, u'-') ||
        !read_digits(text, position, 2, day))
        return false;
    // The second test sees the same character as the first, since a failed read_mark does not
    // advance.
    if (!read_mark(text, position, u' ') && !read_mark(text, position, u'T'))
        return false;
    if (!read_digits(text, position, 2, hour) || !read_mark(text, position, u':') ||
        !read_digits(text, position, 2, minute))
        return false;
    // Without this colon the seconds and milliseconds stay 0. A fraction is looked for only after
    // seconds, so "08:30.5" is refused below as left-over text.
    if (read_mark(text, position, u':')) {
        if (!read_digits(text, position, 2, second))
            return false;
        if (read_mark(text, position, u'.') && !read_milliseconds(text, position, milliseconds))
            return false;
    }
    // Refuses anything left over, such as a fourth fraction digit or a zone suffix like "Z".
    if (position != text.size())
        return false;
    FILETIME local{};
    if (!platform::calendar_to_filetime(year, month, day, hour, minute, second, milliseconds,
                                        local))
        return false;
    FILETIME converted{};
    if (!platform::local_zone_local_to_utc(local, converted))
        return false;
    // The only write to the caller's variable, after every check has passed, so a refused text
    // leaves it untouched.
    utc = converted;
    return true;
}

std::u16string format_local_time_stamp(FILETIME utc) {
    FILETIME local{};
    platform::SystemTime fields{};
    if (!platform::local_zone_utc_to_local(utc, local) ||
        !platform::filetime_to_system_time(local, fields))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", fields.year,
                  fields.month, fields.day, fields.hour, fields.minute, fields.second,
                  fields.milliseconds);
    return platform::utf8_to_utf16(text);
}
