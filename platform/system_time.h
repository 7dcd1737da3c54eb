// The calendar form of a FILETIME (the system's SYSTEMTIME record), the system's
// time-zone record with its bias and daylight rule, and the conversions between UTC and
// the local time such a record describes. Nothing here reads the process's time zone
// (platform/time_zone_database.h does).
//
//   platform::SystemTime fields;
//   if (platform::filetime_to_system_time(time, fields)) { ... fields.hour ... }
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <string>

namespace platform {

// A date and time of the proleptic Gregorian calendar, field by field as the system's
// record holds them; day_of_week counts from Sunday (0).
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day_of_week = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};
static_assert(sizeof(SystemTime) == 16, "the system's time record is 16 bytes");

// FILETIME counts from 2^63 on are refused by the system's conversions.
inline constexpr uint64_t filetime_limit = 0x8000'0000'0000'0000ULL;
inline constexpr int64_t filetime_units_per_second = 10'000'000;
// Seconds between 1601-01-01 and 1970-01-01.
inline constexpr int64_t seconds_from_1601_to_1970 = 11'644'473'600;

// Days between 1970-01-01 and the given date (negative before; month 1..12, a day
// beyond the month's last continues into the next), and back.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);
void civil_from_days(int64_t days, int64_t& year, int& month, int& day);
// 28 to 31; 0 for a month outside 1..12.
int days_in_month(int64_t year, int month);

// Breaks a count down into its calendar fields; false (out unchanged) for counts of
// 2^63 and above.
bool filetime_to_system_time(FILETIME time, SystemTime& out);
// Builds the count of a date and time; false (out unchanged) when a field is out of
// range: year 1601..30827, month 1..12, a day of that month, hour 0..23, minute and
// second 0..59, milliseconds 0..999. The day of the week is not read.
bool calendar_to_filetime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                          int64_t second, int64_t milliseconds, FILETIME& out);
bool system_time_to_filetime(const SystemTime& time, FILETIME& out);

// The system's time-zone record. Biases are minutes with UTC = local + bias: the bias
// plus the standard bias in standard time, plus the daylight bias in daylight time.
// The two dates say when each period begins: a year of 0 is the rule form (month, day
// of the week, the week in the month 1..4 or 5 for the last, and the local time of the
// change: in standard time for the daylight date, in daylight time for the standard
// date); another year is that one date. A standard date with month 0 means the zone
// keeps standard time all year.
struct TimeZoneInformation {
    int32_t bias = 0;
    std::u16string standard_name; // at most 31 characters
    SystemTime standard_date;
    int32_t standard_bias = 0;
    std::u16string daylight_name; // at most 31 characters
    SystemTime daylight_date;
    int32_t daylight_bias = 0;
};

// The local time's offset from UTC at one instant.
struct ZoneOffset {
    int32_t seconds_east = 0;
    bool daylight = false;
    bool operator==(const ZoneOffset&) const = default;
};

// The offset that a zone record gives at a UTC instant (seconds since 1970).
ZoneOffset zone_record_offset(const TimeZoneInformation& zone, int64_t utc_seconds);

// UTC to local time and back by a zone record. False (out unchanged, errno EINVAL or
// EOVERFLOW) when the time or the result lies outside the counts below 2^63.
// A local time that occurs twice (the hour before a change back to standard time) is
// taken as the earlier instant; a local time that does not occur (skipped when the
// clocks go forward) is taken with the offset in force before the change, so it moves
// forward by the size of the change (02:30 becomes 03:30 on a one-hour change).
bool zone_record_utc_to_local(const TimeZoneInformation& zone, FILETIME utc, FILETIME& local);
bool zone_record_local_to_utc(const TimeZoneInformation& zone, FILETIME local, FILETIME& utc);

// The UTC instant (seconds since 1970) of a local time (seconds since 1970 of the local
// calendar) in a zone whose offset at any instant `offset_at` gives, by the rule above
// for repeated and skipped local times.
template <class OffsetAt> int64_t resolve_local_seconds(int64_t local, OffsetAt&& offset_at) {
    // No zone is more than a day away from UTC, so the instants a day before and after
    // the local reading lie outside any change that it can fall into.
    constexpr int64_t day = 86'400;
    const int32_t before = offset_at(local - day).seconds_east;
    const int32_t after = offset_at(local + day).seconds_east;
    const int32_t candidates[] = {before, offset_at(local).seconds_east, after};
    bool found = false;
    int64_t earliest = 0;
    for (const int32_t offset : candidates) {
        const int64_t instant = local - offset;
        if (offset_at(instant).seconds_east != offset)
            continue;
        if (!found || instant < earliest)
            earliest = instant;
        found = true;
    }
    return found ? earliest : local - before;
}

// FILETIME counts and UTC seconds with the offset added, for the two conversions above
// and those of the process's zone. False (errno EINVAL) for counts from 2^63 on.
bool filetime_to_seconds(FILETIME time, int64_t& seconds, int64_t& remainder_units);
// False (errno EOVERFLOW) when the result lies outside the counts below 2^63.
bool seconds_to_filetime(int64_t seconds, int64_t remainder_units, FILETIME& out);

} // namespace platform
