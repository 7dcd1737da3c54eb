// Tests of the process's time zone and the zone list over the system's IANA database:
// the Windows zone table against the database, zone records computed for known zones,
// records that agree with the C library hour by hour, the process zone's offsets under
// TZ=UTC, Europe/Berlin and a rule text (also after 2038), its standard name, and the
// per-thread cache following TZ changes.
#include "platform/system_time.h"
#include "platform/text.h"
#include "platform/time_zone_database.h"
#include "platform/windows_time_zones.h"

#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::SystemTime;
using platform::TimeZoneInformation;
using platform::ZoneOffset;

using test_support::ScopedTimeZone;

// Gives seconds since 1970-01-01 00:00 UTC, the scale of time_t, so a result can go straight to
// localtime_r. The fields are taken as UTC and are not checked: 2024-01-15 12:00 is day 19737, and
// 19737 * 86400 + 12 * 3600 = 1705320000.
int64_t utc_seconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return platform::days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// No zone is applied here, so the same helper writes both the local and the UTC column of a case.
// The check is an EXPECT because an ASSERT needs a function returning void; a failed conversion is
// reported and the test goes on with whatever time then holds.
FILETIME at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    FILETIME time{};
    EXPECT_TRUE(platform::calendar_to_filetime(year, month, day, hour, minute, second, 0, time));
    return time;
}

// Joins the two halves so that times can be compared as one number. The high half is widened
// before the shift, since shifting a 32-bit value by 32 bits is undefined.
uint64_t count_of(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Checks a change date in the recurring form of the Windows zone records: year 0 means every year,
// and day is then a week of the month rather than a date, with 5 for the last one. Weekday 0 is
// Sunday, so 3, 0, 5, 2 reads as the last Sunday of March at 02:00, which in 2024 is 31 March.
void expect_rule(const SystemTime& date, int month, int weekday, int week, int hour,
                 const char* name) {
    EXPECT_EQ(date.year, 0) << name;
    EXPECT_EQ(date.month, month) << name;
    EXPECT_EQ(date.day_of_week, weekday) << name;
    EXPECT_EQ(date.day, week) << name;
    EXPECT_EQ(date.hour, hour) << name;
    EXPECT_EQ(date.minute, 0) << name;
}

TEST(WindowsTimeZonesTest, EveryZoneOfTheTableIsListed) {
    std::vector<std::u16string> names;
    ASSERT_TRUE(platform::time_zone_names(names));
    EXPECT_EQ(names.size(), platform::windows_time_zones().size());
    // Each name must be strictly less than the next, which proves the order and also that no name
    // occurs twice, even in another case. The index starts at 1 because each step looks back at
    // names[i - 1].
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(platform::compare_ignoring_case(names[i - 1], names[i]), 0)
            << platform::utf16_to_utf8(names[i]);
    for (const char16_t* expected :
         {u"W. Europe Standard Time", u"Pacific Standard Time", u"UTC", u"Tokyo Standard Time"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end())
            << platform::utf16_to_utf8(expected);
}

TEST(WindowsTimeZonesTest, NamesAreFoundIgnoringCase) {
    const platform::WindowsTimeZone* zone =
        platform::find_windows_time_zone(u"w. europe STANDARD time");
    // This is an ASSERT because the next check reads through the pointer.
    ASSERT_NE(zone, nullptr);
    EXPECT_STREQ(zone->iana_name, "Europe/Berlin");
    EXPECT_STREQ(platform::find_windows_time_zone(u"Pacific Standard Time")->iana_name,
                 "America/Los_Angeles");
    EXPECT_STREQ(platform::find_windows_time_zone(u"utc")->iana_name, "Etc/UTC");
    EXPECT_EQ(platform::find_windows_time_zone(u"Nowhere Standard Time"), nullptr);
    EXPECT_EQ(platform::find_windows_time_zone(u""), nullptr);
    // A zone that two Windows names share gives the current one.
    EXPECT_EQ(std::u16string(platform::windows_zone_of_iana_zone("Asia/Kamchatka")),
              u"Russia Time Zone 11");
    EXPECT_EQ(platform::windows_zone_of_iana_zone("Europe/Nowhere"), nullptr);
}

TEST(TimeZoneDatabaseTest, RecordsOfKnownZones) {
    TimeZoneInformation zone;
    ASSERT_TRUE(platform::windows_zone_information(u"W. Europe Standard Time", zone, 2024));
    // The bias is in minutes and is what must be added to local time to get UTC, so zones east of
    // Greenwich are negative. The daylight bias comes on top of it: -60 + -60 = -120 in summer,
    // which is UTC+2.
    EXPECT_EQ(zone.bias, -60);
    EXPECT_EQ(zone.standard_bias, 0);
    EXPECT_EQ(zone.daylight_bias, -60);
    // Change dates are given in the local time that holds just before the change. Berlin leaves
    // winter time at 02:00 and summer time at 03:00, and both moments are 01:00 UTC.
    expect_rule(zone.daylight_date, 3, 0, 5, 2, "Berlin, into summer time");
    expect_rule(zone.standard_date, 10, 0, 5, 3, "Berlin, back to winter time");
    EXPECT_EQ(zone.standard_name, u"W. Europe Standard Time");
    EXPECT_EQ(zone.daylight_name, u"W. Europe Daylight Time");

    ASSERT_TRUE(platform::windows_zone_information(u"pacific standard time", zone, 2024));
    EXPECT_EQ(zone.bias, 480);
    EXPECT_EQ(zone.daylight_bias, -60);
    expect_rule(zone.daylight_date, 3, 0, 2, 2, "Los Angeles, second Sunday of March");
    expect_rule(zone.standard_date, 11, 0, 1, 2, "Los Angeles, first Sunday of November");
    EXPECT_EQ(zone.standard_name, u"Pacific Standard Time");

    ASSERT_TRUE(platform::windows_zone_information(u"AUS Eastern Standard Time", zone, 2024));
    EXPECT_EQ(zone.bias, -600);
    // In the south, summer time spans the turn of the year, so within 2024 the change to standard
    // time in April comes before the one to daylight time in October. Code that reads a record
    // must not assume that the daylight date is the earlier one.
    expect_rule(zone.daylight_date, 10, 0, 1, 2, "Sydney, first Sunday of October");
    expect_rule(zone.standard_date, 4, 0, 1, 3, "Sydney, first Sunday of April");

    const struct {
        const char16_t* name;
        int bias;
    } fixed[] = {{u"UTC", 0},
                 {u"Tokyo Standard Time", -540},
                 {u"India Standard Time", -330},
                 {u"UTC-11", 660},
                 {u"Nepal Standard Time", -345}};
    // These zones have no change in the year, which a record shows by month 0. The zone object was
    // last filled for Sydney, whose standard month is 4, so the zeros also prove that a call
    // overwrites what the one before it left. India's -330 is 5 hours 30 minutes east.
    for (const auto& c : fixed) {
        ASSERT_TRUE(platform::windows_zone_information(c.name, zone, 2024))
            << platform::utf16_to_utf8(c.name);
        EXPECT_EQ(zone.bias, c.bias) << platform::utf16_to_utf8(c.name);
        EXPECT_EQ(zone.standard_date.month, 0) << platform::utf16_to_utf8(c.name);
        EXPECT_EQ(zone.daylight_bias, 0) << platform::utf16_to_utf8(c.name);
    }
    EXPECT_FALSE(platform::windows_zone_information(u"Nowhere Standard Time", zone));
    // Years past the database's last listed changes take the rule of 2037.
    ASSERT_TRUE(platform::windows_zone_information(u"W. Europe Standard Time", zone, 2100));
    expect_rule(zone.daylight_date, 3, 0, 5, 2, "Berlin in 2100");
}

// A record built from the database gives, hour by hour over a year, the offsets that
// the C library gives for the same IANA zone.
TEST(TimeZoneDatabaseTest, RecordsAgreeWithTheLibraryHourByHour) {
    const struct {
        const char16_t* windows;
        const char* iana;
    } zones[] = {{u"W. Europe Standard Time", "Europe/Berlin"},
                 {u"Pacific Standard Time", "America/Los_Angeles"},
                 {u"AUS Eastern Standard Time", "Australia/Sydney"},
                 {u"GMT Standard Time", "Europe/London"},
                 {u"Newfoundland Standard Time", "America/St_Johns"}};
    for (const auto& zone : zones) {
        TimeZoneInformation record;
        ASSERT_TRUE(platform::windows_zone_information(zone.windows, record, 2024)) << zone.iana;
        // The record was made before TZ is switched here, so it cannot have taken its zone from
        // this setting. From now on localtime_r answers for the IANA zone, and the two results
        // come by different routes.
        ScopedTimeZone scope(zone.iana);
        int mismatches = 0;
        // 2024 is a leap year, so this walks 366 * 24 = 8784 instants. The step need not meet a
        // change exactly: in March St John's changes at 05:30 UTC, and the samples at 05:00 and
        // 06:00 lie on either side of it.
        for (int64_t t = utc_seconds(2024, 1, 1); t < utc_seconds(2025, 1, 1); t += 3600) {
            const time_t instant = t;
            tm local{};
            ASSERT_NE(localtime_r(&instant, &local), nullptr);
            const ZoneOffset offset = platform::zone_record_offset(record, t);
            // tm_isdst is negative when the library does not know, so only a positive value counts
            // as daylight time. Differences are counted, which gives one failure for a zone
            // instead of thousands.
            if (offset.seconds_east != local.tm_gmtoff || offset.daylight != (local.tm_isdst > 0))
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << zone.iana;
    }
}

TEST(TimeZoneDatabaseTest, ProcessZoneOffsetsUnderUtcAndBerlin) {
    // The before and after rows of Berlin lie one second apart: on 31 March 00:59:59 UTC is
    // 01:59:59 local, and the next second is 03:00:00. The 2040 rows lie past the range of a
    // signed 32-bit time. In the rule text a minus sign means east, so CET-1 is UTC+1; M3.5.0 is
    // the last Sunday of March at the default 02:00, and M10.5.0/3 is the last Sunday of October
    // at 03:00.
    const struct {
        const char* zone;
        const char* name;
        int64_t utc;
        int offset;
        bool daylight;
    } cases[] = {
        {"UTC", "winter", utc_seconds(2024, 1, 15, 12), 0, false},
        {"UTC", "summer", utc_seconds(2024, 7, 1, 12), 0, false},
        {"UTC", "after 2038", utc_seconds(2040, 7, 1, 12), 0, false},
        {"Europe/Berlin", "winter", utc_seconds(2024, 1, 15, 12), 3600, false},
        {"Europe/Berlin", "before spring", utc_seconds(2024, 3, 31, 0, 59, 59), 3600, false},
        {"Europe/Berlin", "after spring", utc_seconds(2024, 3, 31, 1), 7200, true},
        {"Europe/Berlin", "before autumn", utc_seconds(2024, 10, 27, 0, 59, 59), 7200, true},
        {"Europe/Berlin", "after autumn", utc_seconds(2024, 10, 27, 1), 3600, false},
        {"Europe/Berlin", "summer after 2038", utc_seconds(2040, 7, 1, 12), 7200, true},
        {"Europe/Berlin", "winter after 2038", utc_seconds(2040, 12, 1, 12), 3600, false},
        {"Europe/Berlin", "before spring 2040", utc_seconds(2040, 3, 25, 0, 59, 59), 3600, false},
        {"Europe/Berlin", "after spring 2040", utc_seconds(2040, 3, 25, 1), 7200, true},
        {":Europe/Berlin", "a name with a colon", utc_seconds(2024, 7, 1), 7200, true},
        {"/usr/share/zoneinfo/Europe/Berlin", "a path", utc_seconds(2024, 7, 1), 7200, true},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "a rule text, summer", utc_seconds(2024, 7, 1), 7200, true},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "a rule text, winter", utc_seconds(2024, 1, 1), 3600, false},
    };
    for (const auto& c : cases) {
        ScopedTimeZone scope(c.zone);
        // Twice: the first call fills the cache, the second is served from it.
        for (int round = 0; round < 2; ++round) {
            // A fresh object in each round keeps the second call from passing on values that the
            // first one left.
            ZoneOffset offset;
            ASSERT_TRUE(platform::local_zone_offset(c.utc, offset)) << c.zone << " " << c.name;
            EXPECT_EQ(offset.seconds_east, c.offset) << c.zone << " " << c.name;
            EXPECT_EQ(offset.daylight, c.daylight) << c.zone << " " << c.name;
        }
    }
}

// Walking across the year, the cached periods give what the C library gives.
TEST(TimeZoneDatabaseTest, CachedOffsetsFollowTheLibraryAcrossTheYear) {
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        ScopedTimeZone scope(zone);
        int mismatches = 0;
        // The walk runs from a month before 2024 to a month after it, so both turns of the year
        // are crossed. Half-hour steps also suit Lord Howe, whose clock moves by only 30 minutes,
        // between 37800 and 39600 seconds east.
        for (int64_t t = utc_seconds(2023, 12, 1); t < utc_seconds(2025, 2, 1); t += 1800) {
            const time_t instant = t;
            tm local{};
            localtime_r(&instant, &local);
            ZoneOffset offset;
            // A failed lookup counts as a mismatch, and the short circuit then leaves the offset
            // unread.
            if (!platform::local_zone_offset(t, offset) || offset.seconds_east != local.tm_gmtoff)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << zone;
    }
}

TEST(TimeZoneDatabaseTest, CacheFollowsAChangeOfTz) {
    // One instant is asked in all three zones. A cache that looked at the time alone would give
    // Berlin's 7200 again in New York, where -14400 is right.
    const int64_t summer = utc_seconds(2024, 7, 1, 12);
    ZoneOffset offset;
    {
        ScopedTimeZone scope("Europe/Berlin");
        ASSERT_TRUE(platform::local_zone_offset(summer, offset));
        EXPECT_EQ(offset.seconds_east, 7200);
    }
    {
        ScopedTimeZone scope("America/New_York");
        ASSERT_TRUE(platform::local_zone_offset(summer, offset));
        EXPECT_EQ(offset.seconds_east, -4 * 3600);
    }
    {
        ScopedTimeZone scope("Asia/Tokyo");
        ASSERT_TRUE(platform::local_zone_offset(summer, offset));
        EXPECT_EQ(offset.seconds_east, 9 * 3600);
    }
}

TEST(TimeZoneDatabaseTest, EachThreadKeepsItsOwnCache) {
    // TZ belongs to the whole process, so it is set once before the threads start. The scope
    // outlasts them because they are joined before the test ends.
    ScopedTimeZone scope("Europe/Berlin");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([thread, &mismatches] {
            // The starts are 977 seconds apart, so thread 3 begins 2931 seconds into the year and
            // the threads ask for different instants.
            for (int64_t t = utc_seconds(2024, 1, 1) + thread * 977; t < utc_seconds(2025, 1, 1);
                 t += 7200) {
                ZoneOffset offset;
                platform::local_zone_offset(t, offset);
                const bool summer =
                    t >= utc_seconds(2024, 3, 31, 1) && t < utc_seconds(2024, 10, 27, 1);
                // The expected offset comes from the two known changes of 2024, not from the C
                // library. Each thread writes only its own element and the vector never grows, so
                // the counts need no lock and are read after the joins.
                if (offset.seconds_east != (summer ? 7200 : 3600))
                    ++mismatches[static_cast<size_t>(thread)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
}

TEST(TimeZoneDatabaseTest, ProcessZoneConversionsResolveRepeatedAndSkippedTimes) {
    ScopedTimeZone scope("Europe/Berlin");
    // A local time in the skipped hour is read with the winter offset: 02:30 - 1 h = 01:30 UTC.
    // One in the repeated hour means its first pass, still in summer time: 02:30 - 2 h = 00:30
    // UTC.
    const struct {
        const char* name;
        FILETIME local;
        FILETIME utc;
    } cases[] = {
        {"winter", at(2024, 1, 15, 13), at(2024, 1, 15, 12)},
        {"before the skipped hour", at(2024, 3, 31, 1, 59, 59), at(2024, 3, 31, 0, 59, 59)},
        {"in the skipped hour", at(2024, 3, 31, 2, 30), at(2024, 3, 31, 1, 30)},
        {"after the skipped hour", at(2024, 3, 31, 3), at(2024, 3, 31, 1)},
        {"before the repeated hour", at(2024, 10, 27, 1, 59, 59), at(2024, 10, 26, 23, 59, 59)},
        {"in the repeated hour", at(2024, 10, 27, 2, 30), at(2024, 10, 27, 0, 30)},
        {"after the repeated hour", at(2024, 10, 27, 3), at(2024, 10, 27, 2)},
        {"summer after 2038", at(2040, 7, 1, 12), at(2040, 7, 1, 10)},
    };
    for (const auto& c : cases) {
        FILETIME utc{};
        ASSERT_TRUE(platform::local_zone_local_to_utc(c.local, utc)) << c.name;
        EXPECT_EQ(count_of(utc), count_of(c.utc)) << c.name;
    }
    // Two instants an hour apart both show 02:30 on the local clock, so the way back is not always
    // exact: 01:30 UTC becomes 02:30 local, which converts to 00:30 UTC.
    FILETIME local{};
    ASSERT_TRUE(platform::local_zone_utc_to_local(at(2024, 10, 27, 0, 30), local));
    EXPECT_EQ(count_of(local), count_of(at(2024, 10, 27, 2, 30)));
    ASSERT_TRUE(platform::local_zone_utc_to_local(at(2024, 10, 27, 1, 30), local));
    EXPECT_EQ(count_of(local), count_of(at(2024, 10, 27, 2, 30)));
}

TEST(TimeZoneDatabaseTest, StandardNameOfTheProcessZone) {
    // A leading colon or an older IANA name such as Asia/Calcutta leads to the same Windows name.
    // The last two rows expect the short standard-time abbreviation instead of a Windows name.
    const struct {
        const char* zone;
        const char16_t* name;
    } cases[] = {
        {"Europe/Berlin", u"W. Europe Standard Time"},
        {":Europe/Berlin", u"W. Europe Standard Time"},
        {"America/Los_Angeles", u"Pacific Standard Time"},
        {"UTC", u"UTC"},
        {"Etc/UTC", u"UTC"},
        {"", u"UTC"},
        {"Asia/Calcutta", u"India Standard Time"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", u"CET"},
        {"Europe/Amsterdam", u"CET"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone scope(c.zone);
        EXPECT_EQ(platform::local_zone_standard_name(), c.name) << c.zone;
    }
    ScopedTimeZone scope("Europe/Berlin");
    EXPECT_EQ(platform::local_zone_iana_name(), "Europe/Berlin");
    const TimeZoneInformation record = platform::local_zone_information();
    EXPECT_EQ(record.standard_name, u"W. Europe Standard Time");
    EXPECT_EQ(record.bias, -60);
    EXPECT_EQ(record.daylight_bias, -60);
}

} // namespace
