// Tests of CTimeZoneConverter: the process's zone under TZ=UTC and TZ=Europe/Berlin on
// both sides of both changes (and after 2038), a zone of the system list chosen by
// name or index, UTC, names the list lacks, the repeated and the skipped hour, and the
// error texts of conversions that leave the FILETIME range.
#include "foundation/time_zone_converter.h"

#include "platform/system_time.h"
#include "platform/text.h"

#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using test_support::ScopedTimeZone;

// Uses EXPECT_TRUE because an ASSERT macro cannot return from a function with a result. A date
// that cannot be converted is therefore reported while the caller carries on. The table of Central
// European cases calls this during static initialisation, before main, so it must not rely on a
// fixture or a selected zone.
FILETIME at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
            int milliseconds = 0) {
    FILETIME time{};
    EXPECT_TRUE(
        platform::calendar_to_filetime(year, month, day, hour, minute, second, milliseconds, time));
    return time;
}

// Joins the two halves into one 64-bit count, so that a failed comparison prints a single number.
// The cast has to come before the shift, since shifting a 32-bit value by 32 bits is undefined.
// FILETIME{0, 0x80000000} gives 2^63.
uint64_t count_of(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// One instant and the local time it must show. The name labels failures and is also compared by
// expect_central_european to find the one row that does not convert back to its own instant.
struct ConversionCase {
    const char* name;
    FILETIME utc;
    FILETIME local;
};

// Central European times on both sides of both changes of 2024 and in 2040.
const ConversionCase central_european_cases[] = {
    {"winter", at(2024, 1, 15, 12), at(2024, 1, 15, 13)},
    {"the last second of winter time", at(2024, 3, 31, 0, 59, 59), at(2024, 3, 31, 1, 59, 59)},
    {"the first second of summer time", at(2024, 3, 31, 1), at(2024, 3, 31, 3)},
    {"summer", at(2024, 7, 1, 10, 0, 0, 125), at(2024, 7, 1, 12, 0, 0, 125)},
    {"the last second of summer time", at(2024, 10, 27, 0, 59, 59), at(2024, 10, 27, 2, 59, 59)},
    {"the first second of winter time", at(2024, 10, 27, 1), at(2024, 10, 27, 2)},
    {"summer after 2038", at(2040, 7, 1, 10), at(2040, 7, 1, 12)},
    {"winter after 2038", at(2040, 12, 1, 10), at(2040, 12, 1, 11)},
};

// Converts each case both ways; the first second of winter time is a repeated local
// time, which converts back to the earlier instant.
void expect_central_european(const CTimeZoneConverter& converter) {
    // Winter is one hour ahead of UTC and summer two, and both changes come at 01:00 UTC. On 31
    // March 00:59:59 therefore becomes 01:59:59, while one second later 01:00:00 becomes 03:00:00.
    for (const ConversionCase& c : central_european_cases) {
        FILETIME local{};
        converter.UtcToLocal(local, c.utc);
        EXPECT_EQ(count_of(local), count_of(c.local)) << c.name;
        FILETIME utc{};
        converter.LocalToUtc(utc, c.local);
        // Local 02:00 on 27 October can mean 00:00 UTC with the summer offset or 01:00 UTC with
        // the winter one, and the earlier is expected. The text must stay equal to the name in the
        // table. The row before it, 02:59:59, is repeated too, but its instant in the table is
        // already the earlier one.
        const bool repeated = std::string(c.name) == "the first second of winter time";
        EXPECT_EQ(count_of(utc), count_of(repeated ? at(2024, 10, 27, 0) : c.utc)) << c.name;
    }
}

class TimeZoneConverterTest : public ::testing::Test {
protected:
    // The returned sink holds a pointer to this fixture, so a converter that uses it must not
    // outlive the test. Each text is copied into a string because a view does not own its
    // characters.
    TimeZoneErrorSink sink() {
        return [this](std::u16string_view text) { errors_.emplace_back(text); };
    }
    std::vector<std::u16string> errors_;
};

TEST_F(TimeZoneConverterTest, ProcessZoneUnderUtcCopiesTimes) {
    ScopedTimeZone scope("UTC");
    const CTimeZoneConverter converter(sink());
    EXPECT_EQ(converter.ZoneName(), u"UTC");
    // The first two times lie close to the Central European changes and the third is beyond the
    // range of a signed 32-bit time_t. The zero count is the lowest FILETIME, which a negative
    // offset could not represent. Under UTC each must come back unchanged in both directions.
    for (const FILETIME time :
         {at(2024, 3, 31, 1, 30), at(2024, 10, 27, 2, 30), at(2040, 7, 1), FILETIME{0, 0}}) {
        FILETIME out{};
        converter.UtcToLocal(out, time);
        EXPECT_EQ(count_of(out), count_of(time));
        converter.LocalToUtc(out, time);
        EXPECT_EQ(count_of(out), count_of(time));
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(TimeZoneConverterTest, ProcessZoneUnderBerlin) {
    ScopedTimeZone scope("Europe/Berlin");
    const CTimeZoneConverter converter(sink());
    // The zone was set by its IANA name, yet the converter reports the Windows name of the same
    // zone.
    EXPECT_EQ(converter.ZoneName(), u"W. Europe Standard Time");
    expect_central_european(converter);
    EXPECT_TRUE(errors_.empty());
}

// The zone of the system list is converted by its record, whatever the process's zone.
TEST_F(TimeZoneConverterTest, ZoneOfTheListByName) {
    ScopedTimeZone scope("UTC");
    CTimeZoneConverter converter(sink());
    // The lower-case name is found, so the match ignores case, and ZoneName then returns the
    // spelling that was passed in. With the process under UTC, the offsets of one and two hours
    // can come only from the selected record.
    ASSERT_TRUE(converter.SelectZone(u"w. europe standard time"));
    EXPECT_EQ(converter.ZoneName(), u"w. europe standard time");
    expect_central_european(converter);

    // In the southern hemisphere summer time runs across the new year, so January has the larger
    // offset. Midnight UTC becomes 11:00 in January and 10:00 in July.
    ASSERT_TRUE(converter.SelectZone(u"AUS Eastern Standard Time"));
    FILETIME local{};
    converter.UtcToLocal(local, at(2024, 1, 15));
    EXPECT_EQ(count_of(local), count_of(at(2024, 1, 15, 11)));
    converter.UtcToLocal(local, at(2024, 7, 1));
    EXPECT_EQ(count_of(local), count_of(at(2024, 7, 1, 10)));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(TimeZoneConverterTest, SkippedAndRepeatedLocalTimes) {
    const struct {
        const char* zone;
        const char16_t* selected;
    } setups[] = {{"Europe/Berlin", u""}, {"UTC", u"W. Europe Standard Time"}};
    // The same expectations run on both routes. An empty name is accepted and leaves the
    // conversion to the process's zone, while the second setup selects the list's record under a
    // process zone that would not shift the time at all.
    for (const auto& setup : setups) {
        ScopedTimeZone scope(setup.zone);
        CTimeZoneConverter converter(sink());
        ASSERT_TRUE(converter.SelectZone(setup.selected));
        // 02:30 on 31 March 2024 never happened: it is read as 03:30 summer time.
        FILETIME utc{};
        // Clocks jump from 02:00 to 03:00, so 02:30 is taken with the winter offset: 02:30 less
        // one hour is 01:30 UTC. That instant is already in summer time and converts back to
        // 03:30, so a skipped time does not survive the round trip.
        converter.LocalToUtc(utc, at(2024, 3, 31, 2, 30));
        EXPECT_EQ(count_of(utc), count_of(at(2024, 3, 31, 1, 30))) << setup.zone;
        FILETIME local{};
        converter.UtcToLocal(local, utc);
        EXPECT_EQ(count_of(local), count_of(at(2024, 3, 31, 3, 30))) << setup.zone;
        // 02:30 on 27 October 2024 happened twice: the earlier, in summer time, is taken.
        converter.LocalToUtc(utc, at(2024, 10, 27, 2, 30));
        // The summer offset of two hours gives 00:30 UTC; the later reading, with the winter
        // offset, would give 01:30 UTC.
        EXPECT_EQ(count_of(utc), count_of(at(2024, 10, 27, 0, 30))) << setup.zone;
    }
}

TEST_F(TimeZoneConverterTest, UtcCopiesTimes) {
    ScopedTimeZone scope("Europe/Berlin");
    CTimeZoneConverter converter(sink());
    // UTC is recognised in any of these spellings, and ZoneName keeps the one given. The process
    // is under Berlin, so a conversion that fell back to its zone would move noon in July to 14:00
    // or 10:00.
    for (const char16_t* name : {u"utc", u"UTC", u"Utc"}) {
        ASSERT_TRUE(converter.SelectZone(name));
        EXPECT_EQ(converter.ZoneName(), name);
        const FILETIME summer = at(2024, 7, 1, 12);
        FILETIME out{};
        converter.UtcToLocal(out, summer);
        EXPECT_EQ(count_of(out), count_of(summer));
        converter.LocalToUtc(out, summer);
        EXPECT_EQ(count_of(out), count_of(summer));
    }
}

TEST_F(TimeZoneConverterTest, NameTheListLacksFollowsTheProcessZone) {
    ScopedTimeZone scope("Europe/Berlin");
    CTimeZoneConverter converter(sink());
    // Tokyo is selected first to show that a failed selection also drops the zone chosen before
    // it. Noon UTC must then follow Berlin, 13:00 in January and 14:00 in July, and not Tokyo's
    // 21:00.
    ASSERT_TRUE(converter.SelectZone(u"Tokyo Standard Time"));
    EXPECT_FALSE(converter.SelectZone(u"Nowhere Standard Time"));
    EXPECT_EQ(converter.ZoneName(), u"");
    EXPECT_FALSE(converter.SelectZone(u"Europe/Berlin")); // IANA names are not in the list
    FILETIME local{};
    converter.UtcToLocal(local, at(2024, 1, 15, 12));
    EXPECT_EQ(count_of(local), count_of(at(2024, 1, 15, 13)));
    converter.UtcToLocal(local, at(2024, 7, 1, 12));
    EXPECT_EQ(count_of(local), count_of(at(2024, 7, 1, 14)));
}

TEST_F(TimeZoneConverterTest, CurrentZoneNameSelectsTheProcessZone) {
    ScopedTimeZone scope("Europe/Berlin");
    CTimeZoneConverter converter(sink());
    ASSERT_TRUE(converter.SelectZone(u"Tokyo Standard Time"));
    // When the name is that of the process's zone, ZoneName returns the zone's own spelling. This
    // differs from a list zone chosen under another process zone, where the caller's spelling is
    // kept.
    ASSERT_TRUE(converter.SelectZone(u"W. EUROPE STANDARD TIME"));
    EXPECT_EQ(converter.ZoneName(), u"W. Europe Standard Time");
    // Its own name: nothing changes.
    ASSERT_TRUE(converter.SelectZone(u"Tokyo Standard Time"));
    ASSERT_TRUE(converter.SelectZone(converter.ZoneName()));
    EXPECT_EQ(converter.ZoneName(), u"Tokyo Standard Time");
    FILETIME local{};
    converter.UtcToLocal(local, at(2024, 7, 1));
    // Tokyo is nine hours ahead all year, so midnight UTC must read 09:00. This shows that the
    // zone itself, and not only its name, is still selected.
    EXPECT_EQ(count_of(local), count_of(at(2024, 7, 1, 9)));
}

TEST_F(TimeZoneConverterTest, ZonesByIndex) {
    // The entry already present shows that ListTimeZoneNames appends and does not clear the
    // vector. It is erased below so that positions in names equal the indexes SelectZoneByIndex
    // takes.
    std::vector<std::u16string> names = {u"kept"};
    ASSERT_TRUE(ListTimeZoneNames(names));
    ASSERT_GT(names.size(), 100u);
    EXPECT_EQ(names.front(), u"kept");
    names.erase(names.begin());
    const auto pacific = std::find(names.begin(), names.end(), u"Pacific Standard Time");
    ASSERT_NE(pacific, names.end());

    ScopedTimeZone scope("UTC");
    CTimeZoneConverter converter(sink());
    ASSERT_TRUE(converter.SelectZoneByIndex(static_cast<int>(pacific - names.begin())));
    EXPECT_EQ(converter.ZoneName(), u"Pacific Standard Time");
    FILETIME local{};
    converter.UtcToLocal(local, at(2024, 7, 1, 12));
    // Pacific time is seven hours behind UTC in July, so noon becomes 05:00.
    EXPECT_EQ(count_of(local), count_of(at(2024, 7, 1, 5)));
    ASSERT_TRUE(converter.SelectZoneByIndex(0));
    EXPECT_EQ(converter.ZoneName(), names.front());
    const int size = static_cast<int>(names.size());
    // The valid indexes run from 0 to size - 1; the size itself and -1 are both refused.
    ASSERT_TRUE(converter.SelectZoneByIndex(size - 1));
    EXPECT_EQ(converter.ZoneName(), names.back());
    EXPECT_FALSE(converter.SelectZoneByIndex(size));
    EXPECT_FALSE(converter.SelectZoneByIndex(-1));
}

TEST_F(TimeZoneConverterTest, FailedConversionsLeaveTheTimeAndReport) {
    ScopedTimeZone scope("UTC");
    CTimeZoneConverter converter(sink());
    ASSERT_TRUE(converter.SelectZone(u"Pacific Standard Time"));
    // 1601-01-01 00:00 UTC has no local time eight hours earlier.
    FILETIME out{7, 7};
    // The output starts as {7, 7}, a value no conversion here would give, so any write by a failed
    // conversion would show.
    converter.UtcToLocal(out, FILETIME{0, 0});
    EXPECT_EQ(count_of(out), count_of(FILETIME{7, 7}));
    // A count of 2^63 is no time at all.
    converter.LocalToUtc(out, FILETIME{0, 0x80000000});
    EXPECT_EQ(count_of(out), count_of(FILETIME{7, 7}));
    // An ASSERT, because the lines below index both entries. The texts arrive in the order of the
    // failed calls, and each names the direction that failed.
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_EQ(errors_[0], u"File time conversion error, SystemTimeToTzSpecificLocalTime failed, "
                          u"GetLastStatus: 75");
    EXPECT_EQ(errors_[1], u"File time conversion error, TzSpecificLocalTimeToSystemTime failed, "
                          u"GetLastStatus: 22");

    // The process's zone fails the same way; without a sink nothing is reported.
    ScopedTimeZone west("America/Los_Angeles");
    const CTimeZoneConverter silent;
    FILETIME time{0, 0};
    // In place, the input is also the output, so a failure must leave the original zero count
    // standing.
    silent.UtcToLocalInPlace(time);
    EXPECT_EQ(count_of(time), 0u);
}

TEST_F(TimeZoneConverterTest, InPlaceConversions) {
    ScopedTimeZone scope("Europe/Berlin");
    const CTimeZoneConverter converter(sink());
    FILETIME time = at(2024, 7, 1, 10);
    converter.UtcToLocalInPlace(time);
    EXPECT_EQ(count_of(time), count_of(at(2024, 7, 1, 12)));
    converter.LocalToUtcInPlace(time);
    EXPECT_EQ(count_of(time), count_of(at(2024, 7, 1, 10)));
}

TEST_F(TimeZoneConverterTest, CurrentZoneStandardName) {
    const struct {
        const char* zone;
        const char16_t* name;
    } cases[] = {{"Europe/Berlin", u"W. Europe Standard Time"},
                 {"UTC", u"UTC"},
                 {"America/Los_Angeles", u"Pacific Standard Time"},
                 {"EST5EDT,M3.2.0,M11.1.0", u"EST"}};
    for (const auto& c : cases) {
        // The scope is renewed in each pass, so every row is looked up under its own zone. The
        // last row is a POSIX rule string and not an IANA name, and its standard-time abbreviation
        // is the expected name.
        ScopedTimeZone scope(c.zone);
        char16_t name[256];
        // The array is filled with x so that the function has to write its own terminator. Any
        // filler left directly behind the name would become part of the string and fail the
        // comparison.
        std::fill(std::begin(name), std::end(name), u'x');
        GetCurrentZoneStandardName(name);
        EXPECT_EQ(std::u16string(name), c.name) << c.zone;
        EXPECT_EQ(CTimeZoneConverter().ZoneName(), c.name) << c.zone;
    }
}

} // namespace
