// Tests of the calendar form of FILETIME counts and of conversions by a time-zone
// record: exact dates at the ends of the range and after 2038, refused fields, and a
// central European and an eastern Australian record on both sides of both changes,
// with the repeated and the skipped hour.
#include "platform/system_time.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

namespace {

using platform::SystemTime;
using platform::TimeZoneInformation;

// Joins the two 32-bit halves into one number of 100-ns units, so that tests can compare and
// subtract times. The high half is widened before the shift, because shifting a 32-bit value by 32
// is undefined.
uint64_t count_of(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The inverse of count_of. The braces fill the low half first, and the cast cuts the count to its
// lower 32 bits: 1ULL << 32 becomes {0, 1}.
FILETIME filetime_of(uint64_t count) {
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

// Builds the expected and input times of the tables below through the function that
// FieldsOutOfRangeAreRefused checks. It uses EXPECT_TRUE because a gtest ASSERT cannot stand in a
// function that returns a value; a refused date is therefore reported with its fields and the test
// goes on.
FILETIME at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
            int milliseconds = 0) {
    FILETIME time{};
    EXPECT_TRUE(
        platform::calendar_to_filetime(year, month, day, hour, minute, second, milliseconds, time))
        << year << "-" << month << "-" << day;
    return time;
}

// A rule-form change date: `week` 1..4, or 5 for the last such weekday of the month.
SystemTime rule(int month, int weekday, int week, int hour) {
    // The year is not set here, so it keeps the default of SystemTime. In Windows time-zone
    // records a year of 0 is what marks a date as a yearly rule and not as one fixed day.
    SystemTime date;
    date.month = static_cast<uint16_t>(month);
    date.day_of_week = static_cast<uint16_t>(weekday);
    date.day = static_cast<uint16_t>(week);
    date.hour = static_cast<uint16_t>(hour);
    return date;
}

// Central European time: UTC+1, UTC+2 from the last Sunday of March 02:00 to the last
// Sunday of October 03:00.
TimeZoneInformation central_europe() {
    // Biases are minutes to add to local time to reach UTC, so zones east of Greenwich are
    // negative. The daylight bias is added to the base: -60 + -60 = -120, which is UTC+2. Each
    // change hour is read on the clock in force before that change, so 02:00 at UTC+1 and 03:00 at
    // UTC+2 are both 01:00 UTC.
    TimeZoneInformation zone;
    zone.bias = -60;
    zone.daylight_bias = -60;
    zone.daylight_date = rule(3, 0, 5, 2);
    zone.standard_date = rule(10, 0, 5, 3);
    return zone;
}

// Eastern Australia: UTC+10, UTC+11 from the first Sunday of October 02:00 to the first
// Sunday of April 03:00.
TimeZoneInformation eastern_australia() {
    // The daylight date falls later in the year than the standard date, so daylight time runs
    // across New Year. Code that takes daylight time as the span between the two dates of one year
    // gets this record backwards.
    TimeZoneInformation zone;
    zone.bias = -600;
    zone.daylight_bias = -60;
    zone.daylight_date = rule(10, 0, 1, 2);
    zone.standard_date = rule(4, 0, 1, 3);
    return zone;
}

// Gives the Unix seconds that zone_record_offset takes. The part below a second is dropped, which
// loses nothing for the table times here, since they are whole seconds.
int64_t seconds_of(FILETIME time) {
    int64_t seconds = 0;
    int64_t remainder = 0;
    EXPECT_TRUE(platform::filetime_to_seconds(time, seconds, remainder));
    return seconds;
}

// The expected fields are listed as year, month, day of week, day, then the time, with Sunday as
// 0. The second row is 365 days of 864,000,000,000 units after the first, and 365 % 7 = 1 moves
// the weekday from Monday to Tuesday.
TEST(SystemTimeTest, CalendarFieldsOfKnownCounts) {
    const struct {
        const char* name;
        uint64_t count;
        SystemTime fields;
    } cases[] = {
        {"the first count", 0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {"1 January 1602", 315360000000000ULL, {1602, 1, 2, 1, 0, 0, 0, 0}},
        {"the Unix epoch", 116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {"one 100-ns unit before 1970", 116444735999999999ULL, {1969, 12, 3, 31, 23, 59, 59, 999}},
        {"a leap day", 133536384000000000ULL, {2024, 2, 4, 29, 0, 0, 0, 0}},
        {"past the 32-bit Unix time",
         116444736000000000ULL + 2147483648ULL * 10000000ULL,
         {2038, 1, 2, 19, 3, 14, 8, 0}},
        {"the last count", 0x7FFFFFFFFFFFFFFFULL, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const auto& c : cases) {
        SystemTime fields;
        // A refused count ends the test here, because the comparisons below would read fields that
        // were not filled in.
        ASSERT_TRUE(platform::filetime_to_system_time(filetime_of(c.count), fields)) << c.name;
        EXPECT_EQ(fields.year, c.fields.year) << c.name;
        EXPECT_EQ(fields.month, c.fields.month) << c.name;
        EXPECT_EQ(fields.day_of_week, c.fields.day_of_week) << c.name;
        EXPECT_EQ(fields.day, c.fields.day) << c.name;
        EXPECT_EQ(fields.hour, c.fields.hour) << c.name;
        EXPECT_EQ(fields.minute, c.fields.minute) << c.name;
        EXPECT_EQ(fields.second, c.fields.second) << c.name;
        EXPECT_EQ(fields.milliseconds, c.fields.milliseconds) << c.name;
        // Back to the count, to the millisecond; the builder takes years up to 30827 only.
        FILETIME rebuilt{};
        // Reading reaches further than building: the last count falls in September 30828, a year
        // that the builder refuses as a whole. For that row the refusal itself is the expected
        // result.
        const bool buildable = c.fields.year <= 30827;
        ASSERT_EQ(platform::system_time_to_filetime(fields, rebuilt), buildable) << c.name;
        if (buildable) {
            // The fields stop at milliseconds, which are 10,000 units each, so the rest is lost on
            // the way back. The count one unit before 1970 ends in 9999 and comes back ending in
            // 0000.
            EXPECT_EQ(count_of(rebuilt), c.count - c.count % 10000) << c.name;
        }
    }
}

// A count with its top bit set would be negative as a signed number. Both ends of that half are
// tried, 2^63 itself and all bits set, and the year 7 set beforehand shows that a refusal leaves
// it alone.
TEST(SystemTimeTest, CountsFrom2To63AreRefused) {
    SystemTime fields;
    fields.year = 7;
    EXPECT_FALSE(platform::filetime_to_system_time(filetime_of(0x8000000000000000ULL), fields));
    EXPECT_FALSE(platform::filetime_to_system_time(filetime_of(~0ULL), fields));
    EXPECT_EQ(fields.year, 7);
}

TEST(SystemTimeTest, FieldsOutOfRangeAreRefused) {
    // The fields are signed and wide, so the row with hour -1 holds a true negative. The February
    // rows cover each leap-year case: 2024 divides by 4, 1900 by 100 but not by 400, and 2000 by
    // 400.
    const struct {
        const char* name;
        int64_t year, month, day, hour, minute, second, milliseconds;
        bool valid;
    } cases[] = {
        {"an ordinary time", 2024, 3, 5, 8, 15, 0, 0, true},
        {"the first year", 1601, 1, 1, 0, 0, 0, 0, true},
        {"before the first year", 1600, 12, 31, 23, 59, 59, 999, false},
        {"the last year", 30827, 12, 31, 23, 59, 59, 999, true},
        {"after the last year", 30828, 1, 1, 0, 0, 0, 0, false},
        {"month 0", 2024, 0, 1, 0, 0, 0, 0, false},
        {"month 13", 2024, 13, 1, 0, 0, 0, 0, false},
        {"day 0", 2024, 1, 0, 0, 0, 0, 0, false},
        {"29 February of a leap year", 2024, 2, 29, 0, 0, 0, 0, true},
        {"29 February of a common year", 2023, 2, 29, 0, 0, 0, 0, false},
        {"29 February 1900", 1900, 2, 29, 0, 0, 0, 0, false},
        {"29 February 2000", 2000, 2, 29, 0, 0, 0, 0, true},
        {"31 April", 2024, 4, 31, 0, 0, 0, 0, false},
        {"hour 24", 2024, 1, 1, 24, 0, 0, 0, false},
        {"minute 60", 2024, 1, 1, 0, 60, 0, 0, false},
        {"second 60", 2024, 1, 1, 0, 0, 60, 0, false},
        {"millisecond 1000", 2024, 1, 1, 0, 0, 0, 1000, false},
        {"a negative hour", 2024, 1, 1, -1, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        // A start value that no row produces, with both halves nonzero, so that a write to either
        // half by a refused call shows up in the comparison below.
        FILETIME time{1, 2};
        EXPECT_EQ(platform::calendar_to_filetime(c.year, c.month, c.day, c.hour, c.minute, c.second,
                                                 c.milliseconds, time),
                  c.valid)
            << c.name;
        if (!c.valid) {
            EXPECT_EQ(count_of(time), count_of(FILETIME{1, 2})) << c.name;
        }
    }
}

TEST(SystemTimeTest, SecondsOutsideTheRangeAreRefused) {
    FILETIME out{5, 5};
    // Cleared first, so that the code checked afterwards comes from this call and not from an
    // earlier failure.
    errno = 0;
    EXPECT_FALSE(platform::seconds_to_filetime(-platform::seconds_from_1601_to_1970 - 1, 0, out));
    EXPECT_EQ(errno, EOVERFLOW);
    // The lowest second accepted is 1 January 1601 itself, which is count 0; the call above asked
    // for one second less.
    EXPECT_TRUE(platform::seconds_to_filetime(-platform::seconds_from_1601_to_1970, 0, out));
    EXPECT_EQ(count_of(out), 0u);
    // Scaling these seconds to 100-ns units would overflow 64 bits, so the range has to be checked
    // before the multiplication.
    EXPECT_FALSE(platform::seconds_to_filetime(INT64_MAX, 0, out));
    EXPECT_FALSE(platform::seconds_to_filetime(INT64_MIN, 0, out));
    int64_t seconds = 0;
    int64_t remainder = 0;
    errno = 0;
    EXPECT_FALSE(platform::filetime_to_seconds(filetime_of(1ULL << 63), seconds, remainder));
    // An input that is no valid time gives EINVAL, whereas a result that does not fit gives
    // EOVERFLOW. Callers can tell the two apart.
    EXPECT_EQ(errno, EINVAL);
}

TEST(SystemTimeTest, CentralEuropeanRecordOnBothSidesOfBothChanges) {
    const TimeZoneInformation zone = central_europe();
    // In 2024 the clocks went forward at 01:00 UTC on 31 March and back at 01:00 UTC on
    // 27 October; in 2040 on 25 March and 28 October.
    const struct {
        // The rows come in pairs one second apart around each change, which pins the exact
        // instant. New Year's Eve at 23:30 UTC is already 00:30 on 1 January 2025 in local time,
        // so the UTC and local years differ there.
        const char* name;
        FILETIME utc;
        int offset;
        bool daylight;
    } cases[] = {
        {"winter", at(2024, 1, 15, 12), 3600, false},
        {"the last second of winter time", at(2024, 3, 31, 0, 59, 59), 3600, false},
        {"the first second of summer time", at(2024, 3, 31, 1), 7200, true},
        {"summer", at(2024, 7, 1, 12), 7200, true},
        {"the last second of summer time", at(2024, 10, 27, 0, 59, 59), 7200, true},
        {"the first second of winter time", at(2024, 10, 27, 1), 3600, false},
        {"New Year's Eve", at(2024, 12, 31, 23, 30), 3600, false},
        {"summer after 2038", at(2040, 7, 1, 12), 7200, true},
        {"before the change of 2040", at(2040, 3, 25, 0, 59, 59), 3600, false},
        {"after the change of 2040", at(2040, 3, 25, 1), 7200, true},
    };
    for (const auto& c : cases) {
        const platform::ZoneOffset offset = platform::zone_record_offset(zone, seconds_of(c.utc));
        EXPECT_EQ(offset.seconds_east, c.offset) << c.name;
        EXPECT_EQ(offset.daylight, c.daylight) << c.name;
        FILETIME local{};
        ASSERT_TRUE(platform::zone_record_utc_to_local(zone, c.utc, local)) << c.name;
        // The offset is cast before it is multiplied, because 7200 * 10,000,000 does not fit a
        // 32-bit int. The unsigned difference works since local time is ahead of UTC in this zone.
        EXPECT_EQ(count_of(local) - count_of(c.utc), static_cast<uint64_t>(c.offset) * 10'000'000)
            << c.name;
    }
}

TEST(SystemTimeTest, SouthernRecordIsInDaylightTimeOverNewYear) {
    const TimeZoneInformation zone = eastern_australia();
    // The changes fall on the previous day in UTC: Sunday 7 April 03:00 at UTC+11 is 6 April 16:00
    // UTC, and Sunday 6 October 02:00 at UTC+10 is 5 October 16:00 UTC.
    const struct {
        const char* name;
        FILETIME utc;
        int offset;
    } cases[] = {
        {"January", at(2024, 1, 15), 11 * 3600},
        {"before the change back", at(2024, 4, 6, 15, 59, 59), 11 * 3600},
        {"after the change back", at(2024, 4, 6, 16), 10 * 3600},
        {"July", at(2024, 7, 1), 10 * 3600},
        {"before the change forward", at(2024, 10, 5, 15, 59, 59), 10 * 3600},
        {"after the change forward", at(2024, 10, 5, 16), 11 * 3600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::zone_record_offset(zone, seconds_of(c.utc)).seconds_east, c.offset)
            << c.name;
}

TEST(SystemTimeTest, RepeatedTimeTakesTheEarlierInstantAndSkippedTimeMovesForward) {
    const TimeZoneInformation zone = central_europe();
    // 02:30 on 31 March does not exist. It is read with the winter offset as 01:30 UTC, which
    // clocks show as 03:30. 02:30 on 27 October occurs twice, at 00:30 and 01:30 UTC, and the
    // first is taken. The last row shows that the part below a second survives.
    const struct {
        const char* name;
        FILETIME local;
        FILETIME utc;
    } cases[] = {
        {"winter", at(2024, 1, 15, 13), at(2024, 1, 15, 12)},
        {"just before the skipped hour", at(2024, 3, 31, 1, 59, 59), at(2024, 3, 31, 0, 59, 59)},
        {"in the skipped hour", at(2024, 3, 31, 2, 30), at(2024, 3, 31, 1, 30)},
        {"just after the skipped hour", at(2024, 3, 31, 3), at(2024, 3, 31, 1)},
        {"before the repeated hour", at(2024, 10, 27, 1, 59, 59), at(2024, 10, 26, 23, 59, 59)},
        {"in the repeated hour", at(2024, 10, 27, 2, 30), at(2024, 10, 27, 0, 30)},
        {"after the repeated hour", at(2024, 10, 27, 3), at(2024, 10, 27, 2)},
        {"with milliseconds", at(2024, 7, 1, 12, 0, 0, 250), at(2024, 7, 1, 10, 0, 0, 250)},
    };
    for (const auto& c : cases) {
        FILETIME utc{};
        ASSERT_TRUE(platform::zone_record_local_to_utc(zone, c.local, utc)) << c.name;
        EXPECT_EQ(count_of(utc), count_of(c.utc)) << c.name;
    }
}

TEST(SystemTimeTest, RecordWithoutRuleKeepsItsBias) {
    // Neither change date is set, so the record names no daylight period. A July time is used,
    // where a wrongly applied summer rule would show.
    TimeZoneInformation zone;
    zone.bias = -330; // India: UTC+05:30 all year
    FILETIME local{};
    ASSERT_TRUE(platform::zone_record_utc_to_local(zone, at(2024, 7, 1), local));
    EXPECT_EQ(count_of(local), count_of(at(2024, 7, 1, 5, 30)));
    FILETIME utc{};
    ASSERT_TRUE(platform::zone_record_local_to_utc(zone, local, utc));
    EXPECT_EQ(count_of(utc), count_of(at(2024, 7, 1)));
}

TEST(SystemTimeTest, ConversionLeavingTheRangeFails) {
    TimeZoneInformation west;
    west.bias = 480; // UTC-8
    // A marker value: both failing calls below must leave it as it is.
    FILETIME out{9, 9};
    errno = 0;
    // Count 0 is the earliest time, and eight hours before it would be negative. The input is
    // valid and the result is not, hence EOVERFLOW.
    EXPECT_FALSE(platform::zone_record_utc_to_local(west, filetime_of(0), out));
    EXPECT_EQ(errno, EOVERFLOW);
    EXPECT_EQ(count_of(out), count_of(FILETIME{9, 9}));
    errno = 0;
    // Here the input itself is out of range, so the error is EINVAL, whichever way the bias would
    // move it.
    EXPECT_FALSE(platform::zone_record_local_to_utc(west, filetime_of(1ULL << 63), out));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(count_of(out), count_of(FILETIME{9, 9}));
}

} // namespace
