// Reading the engines' time stamp texts.
#include "siblings/sqlclient/iso_time.h"

#include <cctype>
#include <cstdint>

namespace {

// Days from 1970-01-01, negative before it. Years are counted from March, so a leap day falls at
// the end of its year. 1970-01-01 becomes year 1969, era 4, day 135080 of the era: 4 * 146097 +
// 135080 - 719468 = 0.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

// Takes exactly `count` digits; the text is shortened only on success.
bool read_digits(std::string_view& text, size_t count, int& value) {
    if (text.size() < count)
        return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return true;
}

// Leaves the text alone on a mismatch, so a caller can try one character after another.
bool take(std::string_view& text, char expected) {
    if (text.empty() || text[0] != expected)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

// `time` is written only on success; `rest` may be set even when the date is then refused.
bool parse_iso_time(std::string_view text, FILETIME& time, std::string_view* rest) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_digits(text, 4, year) || !take(text, '-') || !read_digits(text, 2, month) ||
        !take(text, '-') || !read_digits(text, 2, day) || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return false;
    int64_t fraction = 0; // 100-ns units
    if (!text.empty()) {
        if ((!take(text, ' ') && !take(text, 'T')) || !read_digits(text, 2, hour) ||
            !take(text, ':') || !read_digits(text, 2, minute) || hour > 23 || minute > 59)
            return false;
        if (take(text, ':')) {
            if (!read_digits(text, 2, second) || second > 59)
                return false;
            if (take(text, '.')) {
                // The first digit counts tenths of a second, so ".25" gives 2000000 + 500000.
                // After seven digits the scale is 0, and further digits are read but add nothing.
                int64_t scale = 1000000;
                bool any = false;
                while (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
                    fraction += (text[0] - '0') * scale;
                    scale /= 10;
                    text.remove_prefix(1);
                    any = true;
                }
                // A point with no digit after it is refused.
                if (!any)
                    return false;
            }
        }
    }
    if (rest != nullptr)
        *rest = text;
    else if (!text.empty())
        return false;
    const int64_t days = days_from_civil(year, static_cast<unsigned>(month),
                                         static_cast<unsigned>(day)) +
                         134774; // 1601-01-01 to 1970-01-01
    // Dates before 1601 would give a negative count, which the unsigned FILETIME cannot hold.
    if (days < 0)
        return false;
    const uint64_t count = static_cast<uint64_t>(
        ((days * 86400 + hour * 3600 + minute * 60 + second) * 10000000) + fraction);
    time = FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
    return true;
}
