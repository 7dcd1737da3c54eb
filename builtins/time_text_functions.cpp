// STRFROMTIME: a clock value as a text of the user's date or time format, of the C
// library's form, or as a day name. The day and month names are the runtime's numbered
// texts 173 to 191, in English.

#include "builtins/builtin_helpers.h"
#include "builtins/clock_functions.h"
#include "foundation/resource_strings.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/system_time.h"
#include "platform/time_zone_database.h"
#include "platform/user_locale.h"

#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr int first_day_name = 173;
constexpr int first_month_name = 180;

std::u16string_view day_name(const platform::SystemTime& fields) {
    return ResourceString(first_day_name + fields.day_of_week);
}
std::u16string_view month_name(const platform::SystemTime& fields) {
    return ResourceString(first_month_name + fields.month - 1);
}
std::u16string first_three(std::u16string_view name) {
    return std::u16string(name.substr(0, 3));
}

// A number of one or two digits as a picture's run asks: one letter unpadded, two
// letters padded to two digits.
std::u16string picture_number(int value, size_t run) {
    return platform::Format(run >= 2 ? u"%02d" : u"%d", value);
}

// Writes the fields by a picture of the user locale: d dd day, M MM month, yy yyyy year,
// h hh hours of 12, H HH hours of 24, mm minutes, ss seconds, t tt the designator; any
// other character as it stands.
std::u16string format_picture(std::u16string_view picture, const platform::SystemTime& fields,
                              const CUserLocale& locale) {
    std::u16string text;
    for (size_t at = 0; at < picture.size();) {
        const char16_t letter = picture[at];
        size_t run = 1;
        while (at + run < picture.size() && picture[at + run] == letter)
            ++run;
        const int twelve_hour = fields.hour % 12 == 0 ? 12 : fields.hour % 12;
        const std::u16string& designator =
            fields.hour < 12 ? locale.am_designator : locale.pm_designator;
        switch (letter) {
        case u'd':
            text += picture_number(fields.day, run);
            break;
        case u'M':
            text += picture_number(fields.month, run);
            break;
        case u'y':
            text += run >= 3 ? platform::Format(u"%d", fields.year)
                             : platform::Format(u"%02d", fields.year % 100);
            break;
        case u'h':
            text += picture_number(twelve_hour, run);
            break;
        case u'H':
            text += picture_number(fields.hour, run);
            break;
        case u'm':
            text += picture_number(fields.minute, run);
            break;
        case u's':
            text += picture_number(fields.second, run);
            break;
        case u't':
            text += run >= 2 ? designator : designator.substr(0, 1);
            break;
        default:
            text.append(run, letter);
            break;
        }
        at += run;
    }
    return text;
}

} // namespace

void BuiltinStrFromTime(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2))
        return fail_with_empty_text(result);
    const CMathValue& clock = *arguments[0];
    int64_t seconds = 0;
    if (is_integer(clock))
        seconds = clock.payload.integer;
    else if (clock.type == value_type_real && std::isfinite(clock.payload.real) &&
             std::fabs(clock.payload.real) < 9.0e15)
        seconds = static_cast<int64_t>(std::trunc(clock.payload.real));
    else
        return fail_with_empty_text(result);
    // Broken down in the process's zone, as the C library's local time would.
    FILETIME local{};
    platform::SystemTime fields;
    if (seconds < 0 ||
        !platform::local_zone_utc_to_local(platform::unix_time_to_filetime(seconds, 0), local) ||
        !platform::filetime_to_system_time(local, fields))
        return fail_with_empty_text(result);
    const CUserLocale locale = platform::user_locale();
    switch (argument_integer(*arguments[1])) {
    case 1:
        return set_text_result(result, format_picture(locale.short_date_format, fields, locale));
    case 2:
        return set_text_result(result, format_picture(locale.time_format, fields, locale));
    case 3:
        return set_text_result(
            result, platform::Format(u"%s %s %02d %02d:%02d:%02d %d", first_three(day_name(fields)),
                                     first_three(month_name(fields)), fields.day, fields.hour,
                                     fields.minute, fields.second, fields.year));
    case 4:
        return set_text_result(result, first_three(day_name(fields)));
    case 5:
        return set_text_result(result, day_name(fields));
    default:
        return fail_with_empty_text(result);
    }
}
