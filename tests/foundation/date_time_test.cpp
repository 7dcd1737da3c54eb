// Tests of the FILETIME arithmetic and of the current bias and day of the year under
// TZ=UTC and TZ=Europe/Berlin: differences of either sign, sums that wrap, moves that
// stop at the ends of the range, and Unix times on both sides of 2038.
#include "foundation/date_time.h"

#include "platform/system_time.h"

#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

using test_support::ScopedTimeZone;

FILETIME filetime_of(uint64_t count) {
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

uint64_t count_of(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

constexpr uint64_t units_per_hour = 36'000'000'000ULL;
constexpr uint64_t unix_epoch = 116'444'736'000'000'000ULL;

TEST(DateTimeTest, SubtractAndAdd) {
    const FILETIME earlier = filetime_of(unix_epoch);
    const FILETIME later = filetime_of(unix_epoch + units_per_hour);
    EXPECT_EQ(SubtractFileTimes(later, earlier), static_cast<int64_t>(units_per_hour));
    EXPECT_EQ(SubtractFileTimes(earlier, later), -static_cast<int64_t>(units_per_hour));
    EXPECT_EQ(SubtractFileTimes(earlier, earlier), 0);
    // Differences across the high half.
    EXPECT_EQ(SubtractFileTimes(filetime_of(0x1'0000'0000ULL), filetime_of(0xFFFF'FFFFULL)), 1);
    EXPECT_EQ(AddFileTimes(earlier, later), 2 * unix_epoch + units_per_hour);
    EXPECT_EQ(AddFileTimes(filetime_of(0xFFFF'FFFFULL), filetime_of(1)), 0x1'0000'0000ULL);
    // Sums wrap modulo 2^64.
    EXPECT_EQ(AddFileTimes(filetime_of(~0ULL), filetime_of(2)), 1u);
}

TEST(DateTimeTest, ShiftFileTime) {
    const uint64_t noon = unix_epoch + 12 * units_per_hour;
    const struct {
        const char* name;
        uint64_t time;
        int minutes;
        uint64_t shifted;
    } cases[] = {
        {"back one hour", noon, -60, noon - units_per_hour},
        {"by nothing", noon, 0, noon},
        {"forward a day", noon, 1440, noon + 24 * units_per_hour},
        {"the largest move forward", noon, std::numeric_limits<int>::max(),
         noon + uint64_t{2147483647} * 600'000'000},
        {"the largest move back, stopping at the first count", noon,
         std::numeric_limits<int>::min(), 0},
        {"back to exactly the first count", 600'000'000, -1, 0},
        {"forward past the last count", ~0ULL - 10, 1, ~0ULL},
    };
    for (const auto& c : cases) {
        FILETIME out{1, 1};
        EXPECT_EQ(ShiftFileTime(filetime_of(c.time), c.minutes, out), 1) << c.name;
        EXPECT_EQ(count_of(out), c.shifted) << c.name;
    }
    // In place: the output may be the input.
    FILETIME time = filetime_of(noon);
    ShiftFileTime(time, -60, time);
    EXPECT_EQ(count_of(time), noon - units_per_hour);
}

TEST(DateTimeTest, FileTimeToMilliseconds) {
    uint64_t milliseconds = 0;
    EXPECT_EQ(FileTimeToMilliseconds(filetime_of(19'999), milliseconds), 1u);
    EXPECT_EQ(milliseconds, 1u);
    // The result is the low 32 bits; the out value keeps all 64.
    const uint64_t large = (uint64_t{5} << 32) + 7;
    EXPECT_EQ(FileTimeToMilliseconds(filetime_of(large * 10'000 + 9'999), milliseconds), 7u);
    EXPECT_EQ(milliseconds, large);
}

TEST(DateTimeTest, TimeToFileTimeTakes64BitSeconds) {
    const struct {
        const char* name;
        int64_t seconds;
        uint64_t count;
    } cases[] = {
        {"the epoch", 0, unix_epoch},
        {"the last 32-bit second", 2'147'483'647, unix_epoch + 2'147'483'647ULL * 10'000'000},
        {"the first second after 2038", 2'147'483'648, unix_epoch + 2'147'483'648ULL * 10'000'000},
        {"the year 2100", 4'102'444'800, unix_epoch + 4'102'444'800ULL * 10'000'000},
    };
    for (const auto& c : cases) {
        FILETIME out{};
        EXPECT_TRUE(TimeToFileTime(c.seconds, out)) << c.name;
        EXPECT_EQ(count_of(out), c.count) << c.name;
    }
    platform::SystemTime fields;
    FILETIME after_2038{};
    ASSERT_TRUE(TimeToFileTime(2'147'483'648, after_2038));
    ASSERT_TRUE(platform::filetime_to_system_time(after_2038, fields));
    EXPECT_EQ(fields.year, 2038);
    EXPECT_EQ(fields.month, 1);
    EXPECT_EQ(fields.day, 19);
    EXPECT_EQ(fields.hour, 3);
    EXPECT_EQ(fields.minute, 14);
    EXPECT_EQ(fields.second, 8);
    // Negative times and times past the last count leave the output as it was.
    for (const int64_t refused : {int64_t{-1}, std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<int64_t>::max(), int64_t{1} << 40}) {
        FILETIME out{3, 4};
        EXPECT_FALSE(TimeToFileTime(refused, out)) << refused;
        EXPECT_EQ(out.dwLowDateTime, 3u) << refused;
        EXPECT_EQ(out.dwHighDateTime, 4u) << refused;
    }
}

// The local calendar fields of now in the process's zone.
tm local_now() {
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local;
}

// Each check below reads the clock before and after the call and accepts either
// reading, so that a change of daylight time or of the day between them is no failure.
TEST(DateTimeTest, TimeZoneBiasFollowsTheProcessZone) {
    {
        ScopedTimeZone scope("UTC");
        EXPECT_EQ(GetTimeZoneBias(), 0);
    }
    const struct {
        const char* zone;
        int standard_bias;
        int daylight_bias;
    } cases[] = {{"Europe/Berlin", -60, -120}, {"America/St_Johns", 210, 150}};
    for (const auto& c : cases) {
        ScopedTimeZone scope(c.zone);
        const bool daylight_before = local_now().tm_isdst > 0;
        const int bias = GetTimeZoneBias();
        const bool daylight_after = local_now().tm_isdst > 0;
        EXPECT_TRUE(bias == (daylight_before ? c.daylight_bias : c.standard_bias) ||
                    bias == (daylight_after ? c.daylight_bias : c.standard_bias))
            << c.zone << ": " << bias;
    }
}

TEST(DateTimeTest, DayOfYearOfTheLocalDate) {
    for (const char* zone : {"UTC", "Europe/Berlin", "Pacific/Kiritimati", "Etc/GMT+12"}) {
        ScopedTimeZone scope(zone);
        const int before = local_now().tm_yday;
        const int day = GetDayOfYear();
        const int after = local_now().tm_yday;
        EXPECT_TRUE(day == before || day == after) << zone << ": " << day << ", 0 on 1 January";
    }
}

} // namespace
