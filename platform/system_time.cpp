// Calendar arithmetic of FILETIME counts (the civil-date algorithms of the proleptic
// Gregorian calendar, exact for every count below 2^63) and the conversions by a
// time-zone record, which follow the system's rules for such records: the record's
// rule is applied to every year alike.

#include "platform/system_time.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace platform {
namespace {

constexpr int64_t seconds_per_day = 86'400;
constexpr uint64_t units_per_day = 864'000'000'000ULL;
// Days between 1601-01-01 and 1970-01-01.
constexpr int64_t days_from_1601_to_1970 = seconds_from_1601_to_1970 / seconds_per_day;
// Offsets are kept within a day of UTC, which the resolution of local times relies on.
constexpr int64_t largest_offset = seconds_per_day - 60;

// A bias counts minutes west of UTC while offsets count seconds east, hence the changed sign: a
// bias of 300 gives -18000, one of -60 gives 3600. The clamp to 86340 seconds either way comes
// before the cast, so the result fits 32 bits.
int32_t offset_of_bias(int64_t bias_minutes) {
    return static_cast<int32_t>(std::clamp(-bias_minutes * 60, -largest_offset, largest_offset));
}

// Plain division rounds toward zero, which would put the last second before 1970 on day 0; here -1
// divided by 86400 gives -1. The divisor must be positive, since the sign of the remainder
// decides.
int64_t floor_divide(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

// Day of the week (0 Sunday) of a day counted from 1970-01-01, a Thursday.
int weekday_of_days(int64_t days) {
    // Adding 4 makes day 0 a Thursday. The remainder is negative for early days: day -5 gives -1,
    // which becomes 6, a Saturday.
    const int64_t weekday = (days + 4) % 7;
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

// Local seconds since 1970 at which a record's change date falls in `year`; none when
// the date is not a valid rule or, in its one-date form, names another year.
std::optional<int64_t> change_in_year(int64_t year, const SystemTime& rule) {
    if (rule.month < 1 || rule.month > 12 || rule.hour > 23 || rule.minute > 59 || rule.second > 59)
        return std::nullopt;
    int64_t day = rule.day;
    // A rule with a year names one exact date. With year 0, its day is instead a week number from
    // 1 to 5, counting that weekday within the month.
    if (rule.year != 0) {
        if (rule.year != year || day < 1 || day > days_in_month(year, rule.month))
            return std::nullopt;
    } else {
        if (rule.day_of_week > 6 || rule.day < 1 || rule.day > 5)
            return std::nullopt;
        const int64_t first = days_from_civil(year, rule.month, 1);
        // Steps from the 1st to the first wanted weekday, then on by whole weeks. For the second
        // Sunday of March 2024 the 1st is a Friday (5), so the day is 1 + 2 + 7 = 10.
        day = 1 + (rule.day_of_week - weekday_of_days(first) + 7) % 7 + 7 * (rule.day - 1);
        // Week 5 means the last such weekday, which may be the fourth. The last Sunday of October
        // 2024 comes out as 34 and steps back to 27.
        while (day > days_in_month(year, rule.month))
            day -= 7;
    }
    return days_from_civil(year, rule.month, day) * seconds_per_day + rule.hour * 3600 +
           rule.minute * 60 + rule.second;
}

} // namespace

// Expects a month from 1 to 12, which callers check first. Counting years from March puts the leap
// day at the end of a year, so month lengths before it do not depend on the year.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    // The fraction 153/5 yields the days before a month counted from March: April, index 1, gives
    // 155 / 5 = 31.
    const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the sum is 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

// The inverse of days_from_civil, by the same eras and years from March.
void civil_from_days(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    // Takes out the leap days so that dividing by 365 gives the year. The last term matters on the
    // final day of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where without it the
    // result would be 400.
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_index = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
    month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
    // January and February are months 10 and 11 of the March year, so they belong to the next
    // calendar year.
    year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
}

// An invalid month gives 0, so no day from 1 up passes a check against it.
int days_in_month(int64_t year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

bool filetime_to_system_time(FILETIME time, SystemTime& out) {
    const uint64_t count = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    if (count >= filetime_limit)
        return false;
    const auto days = static_cast<int64_t>(count / units_per_day);
    const uint64_t of_day = count % units_per_day;
    int64_t year = 0;
    int month = 0;
    int day = 0;
    civil_from_days(days - days_from_1601_to_1970, year, month, day);
    out.year = static_cast<uint16_t>(year);
    out.month = static_cast<uint16_t>(month);
    out.day = static_cast<uint16_t>(day);
    out.day_of_week = static_cast<uint16_t>(weekday_of_days(days - days_from_1601_to_1970));
    // Drops what is below a millisecond, so a trip back through system_time_to_filetime can come
    // out up to 9999 units earlier.
    const uint64_t milliseconds = of_day / 10'000;
    out.hour = static_cast<uint16_t>(milliseconds / 3'600'000);
    out.minute = static_cast<uint16_t>(milliseconds / 60'000 % 60);
    out.second = static_cast<uint16_t>(milliseconds / 1000 % 60);
    out.milliseconds = static_cast<uint16_t>(milliseconds % 1000);
    return true;
}

bool calendar_to_filetime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                          int64_t second, int64_t milliseconds, FILETIME& out) {
    // The month is checked before days_in_month narrows it to int, so a huge value cannot wrap
    // into a valid month. Years from 1601 also keep the day count below from being negative.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, static_cast<int>(month)))
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        milliseconds < 0 || milliseconds > 999)
        return false;
    const int64_t days = days_from_civil(year, month, day) + days_from_1601_to_1970;
    const int64_t of_day_ms = ((hour * 60 + minute) * 60 + second) * 1000 + milliseconds;
    const uint64_t count =
        static_cast<uint64_t>(days) * units_per_day + static_cast<uint64_t>(of_day_ms) * 10'000;
    out = FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
    return true;
}

// The day of the week is not passed on, so a wrong one neither fails nor changes the result.
bool system_time_to_filetime(const SystemTime& time, FILETIME& out) {
    return calendar_to_filetime(time.year, time.month, time.day, time.hour, time.minute,
                                time.second, time.milliseconds, out);
}

ZoneOffset zone_record_offset(const TimeZoneInformation& zone, int64_t utc_seconds) {
    // Without both change dates the zone has one offset all year, and the standard and daylight
    // biases are left out of it.
    if (zone.standard_date.month == 0 || zone.daylight_date.month == 0)
        return ZoneOffset{offset_of_bias(zone.bias), false};
    const ZoneOffset standard{offset_of_bias(int64_t{zone.bias} + zone.standard_bias), false};
    const ZoneOffset daylight{offset_of_bias(int64_t{zone.bias} + zone.daylight_bias), true};
    int64_t year = 0;
    int month = 0;
    int day = 0;
    // The rules are applied for the local year, which near New Year can differ from the UTC year.
    const int64_t local_standard = utc_seconds + standard.seconds_east;
    civil_from_days(floor_divide(local_standard, seconds_per_day), year, month, day);
    // The daylight date is read in standard time, the standard date in daylight time.
    const std::optional<int64_t> begins = change_in_year(year, zone.daylight_date);
    const std::optional<int64_t> ends = change_in_year(year, zone.standard_date);
    if (!begins || !ends)
        return standard;
    // Each change is moved to UTC with the offset in force just before it. With offsets of -5 and
    // -4 hours, 02:00 local becomes 07:00 UTC at the start and 06:00 UTC at the end.
    const int64_t begins_utc = *begins - standard.seconds_east;
    const int64_t ends_utc = *ends - daylight.seconds_east;
    // When daylight time begins later in the year than it ends, as south of the equator, it covers
    // both ends of the year, so either condition is enough. The instant of a change already has
    // the new offset.
    const bool in_daylight = begins_utc < ends_utc
                                 ? utc_seconds >= begins_utc && utc_seconds < ends_utc
                                 : utc_seconds >= begins_utc || utc_seconds < ends_utc;
    return in_daylight ? daylight : standard;
}

bool filetime_to_seconds(FILETIME time, int64_t& seconds, int64_t& remainder_units) {
    const uint64_t count = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    if (count >= filetime_limit) {
        errno = EINVAL;
        return false;
    }
    // Dividing the unsigned count before moving the epoch keeps the remainder between 0 and
    // 9999999 even for times before 1970. A count of 0 gives -11644473600 seconds.
    seconds = static_cast<int64_t>(count / filetime_units_per_second) - seconds_from_1601_to_1970;
    remainder_units = static_cast<int64_t>(count % filetime_units_per_second);
    return true;
}

bool seconds_to_filetime(int64_t seconds, int64_t remainder_units, FILETIME& out) {
    constexpr int64_t last_second =
        static_cast<int64_t>(filetime_limit / filetime_units_per_second) - 1;
    // The epoch shift is applied to the bounds, not to the seconds, so an extreme argument cannot
    // overflow the check. Passing it also keeps the multiplication below in range.
    if (seconds < -seconds_from_1601_to_1970 || seconds > last_second - seconds_from_1601_to_1970) {
        errno = EOVERFLOW;
        return false;
    }
    const int64_t since_1601 = seconds + seconds_from_1601_to_1970;
    const uint64_t count = static_cast<uint64_t>(since_1601) * filetime_units_per_second +
                           static_cast<uint64_t>(remainder_units);
    // With less than a second of remainder the count stays under the limit; this catches a larger
    // remainder.
    if (count >= filetime_limit) {
        errno = EOVERFLOW;
        return false;
    }
    out = FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
    return true;
}

bool zone_record_utc_to_local(const TimeZoneInformation& zone, FILETIME utc, FILETIME& local) {
    int64_t seconds = 0;
    int64_t remainder = 0;
    if (!filetime_to_seconds(utc, seconds, remainder))
        return false;
    const ZoneOffset offset = zone_record_offset(zone, seconds);
    // Offsets are whole seconds, so the remainder carries over unchanged. The shift can leave the
    // range: a UTC count of 0 in a zone west of UTC fails with EOVERFLOW.
    return seconds_to_filetime(seconds + offset.seconds_east, remainder, local);
}

bool zone_record_local_to_utc(const TimeZoneInformation& zone, FILETIME local, FILETIME& utc) {
    int64_t seconds = 0;
    int64_t remainder = 0;
    if (!filetime_to_seconds(local, seconds, remainder))
        return false;
    // The offset depends on the very instant being sought, so the resolver is handed a function
    // from UTC seconds to offset instead of a single offset.
    const int64_t instant = resolve_local_seconds(
        seconds, [&zone](int64_t at) { return zone_record_offset(zone, at); });
    return seconds_to_filetime(instant, remainder, utc);
}

} // namespace platform
