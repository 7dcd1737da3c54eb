// The clock functions: clock values from date and time texts and back, in chosen zones,
// the system clock set through the test's setter (never the machine's), the time-zone
// list and the date format. Each test runs in UTC unless it says otherwise, with the
// date order DMY and the separator "/".
#include "foundation/time_zone_converter.h"
#include "platform/clock.h"
#include "platform/system_clock_setter.h"
#include "platform/system_time.h"
#include "platform/text.h"
#include "platform/user_locale.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/test_viewer.h"
#include "tests/builtins/value_cases.h"
#include "tests/builtins/viewer_fixture.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::CExpected;
using test_support::CTestViewer;
using test_support::CValueCase;
using test_support::expect_outcome;
using test_support::expect_value;
using test_support::ScopedTimeZone;

// Runs the clock functions as expressions and compares the type, value and quality of their
// results. The fixture fixes what these functions depend on: the process zone, the date order and
// separator, and the setter of the system clock, which here only records the times it receives and
// answers as the test chooses. Tests for another zone first drop the fixture's zone and then put
// their own in force. TearDown takes the setter out and restores the date format, since both
// outlive the test object.
class ClockFunctionsTest : public BuiltinFixture {
public:
    ClockFunctionsTest() {
        // The internal Date tag, which the clock step writes in the date format.
        DBClose(0);
        // The base constructor has already opened the database, so it is closed, given this list
        // and opened again. The new result goes into opened, which SetUp checks.
        tags.write_program_file("tagi.bin", {u"Internal tags", u"0|Date|0|3|-|d"});
        opened = DBOpen();
    }

    void SetUp() override {
        BuiltinFixture::SetUp();
        // The present format has to be saved before the next line replaces it, or TearDown would
        // have nothing to restore.
        VXGetOrderDateAndSeparator(saved_order, saved_separator, 16);
        VXSetOrderDateAndSeparator(u"DMY", u"/", 0);
        // The lambda holds a pointer to this test object, so TearDown must remove it before the
        // object is gone.
        platform::set_system_clock_setter_for_testing([this](FILETIME utc) {
            handed.push_back(utc);
            return privileged;
        });
    }
    void TearDown() override {
        platform::set_system_clock_setter_for_testing({});
        VXSetOrderDateAndSeparator(saved_order, saved_separator, 0);
    }

    static std::u16string text_of(const char16_t* expression) {
        return evaluate(expression).text();
    }
    static int32_t integer_of(const char16_t* expression) { return evaluate(expression).integer(); }
    static platform::SystemTime fields_of(FILETIME time) {
        platform::SystemTime fields;
        EXPECT_TRUE(platform::filetime_to_system_time(time, fields));
        return fields;
    }
    static std::string date_tag() {
        const CVar reference = var(u"Date");
        char16_t out[64] = {};
        VXReadString(&reference, out, 64);
        return test_support::to_utf8(out);
    }

    // Held by pointer so that a test can end UTC with reset() before it sets another zone. As a
    // member it is built before the constructor's body, so the database is reopened in UTC.
    std::unique_ptr<ScopedTimeZone> zone = std::make_unique<ScopedTimeZone>("UTC");
    // The UTC times that the functions passed to the setter, in call order; an empty list means
    // that the clock was not touched.
    std::vector<FILETIME> handed;
    // The setter's answer; false plays a process that may not set the clock.
    bool privileged = true;
    char16_t saved_order[16] = {};
    char16_t saved_separator[16] = {};
};

TEST_F(ClockFunctionsTest, Hour2ClockAddsHoursMinutesAndSeconds) {
    // The parts are converted one by one and added, so a minus sign applies to the hours alone:
    // "-1:30" is -3600 + 1800 = -1800. A part that is no number counts as 0, which leaves 300
    // seconds for "x:5".
    const CValueCase cases[] = {
        {u"HOUR2CLOCK(\"1:30\")", 1, 5400},  {u"HOUR2CLOCK(\"2\")", 1, 7200},
        {u"HOUR2CLOCK(\"1:2:3\")", 1, 3723}, {u"HOUR2CLOCK(\"-1:30\")", 1, -3600 + 1800},
        {u"HOUR2CLOCK(\"x:5\")", 1, 300},    {u"HOUR2CLOCK(5)", 1, 0, 0},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(ClockFunctionsTest, SetSystemTimeHandsTodayWithTheNewTimeToTheSetter) {
    // A time without seconds and one with 150 seconds are both refused before the setter is
    // reached.
    EXPECT_EQ(integer_of(u"SETSYSTEMTIME(\"12:30\")"), 0);
    EXPECT_EQ(integer_of(u"SETSYSTEMTIME(\"12:30:150\")"), 0);
    EXPECT_TRUE(handed.empty());

    // The local time is taken before and after the call, because midnight may pass in between.
    const platform::SystemTime before = fields_of(platform::local_time_as_filetime());
    EXPECT_EQ(integer_of(u"SETSYSTEMTIME(\"12:30:15\")"), 1);
    const platform::SystemTime after = fields_of(platform::local_time_as_filetime());
    ASSERT_EQ(handed.size(), 1u);
    const platform::SystemTime set = fields_of(handed[0]);
    EXPECT_EQ(set.hour, 12);
    EXPECT_EQ(set.minute, 30);
    EXPECT_EQ(set.second, 15);
    // The date is the day of the call: the one before it or, across midnight, after it.
    const bool on_day_before =
        set.year == before.year && set.month == before.month && set.day == before.day;
    const bool on_day_after =
        set.year == after.year && set.month == after.month && set.day == after.day;
    EXPECT_TRUE(on_day_before || on_day_after);

    // The text is the one accepted above, so the 0 can only come from the setter's refusal.
    privileged = false;
    EXPECT_EQ(integer_of(u"SETSYSTEMTIME(\"12:30:15\")"), 0);
}

TEST_F(ClockFunctionsTest, SetSystemTimeTakesTheLocalTimeOfTheProcessZone) {
    // UTC has to end before Berlin begins; otherwise two scoped zones would be in force at once.
    zone.reset();
    const ScopedTimeZone berlin("Europe/Berlin");
    ASSERT_EQ(integer_of(u"SETSYSTEMTIME(\"12:30:15\")"), 1);
    ASSERT_EQ(handed.size(), 1u);
    // The setter receives UTC and the date is today's, so 12:30 arrives as 11:30 in winter and as
    // 10:30 in summer.
    const platform::SystemTime set = fields_of(handed[0]);
    // Berlin is one or two hours ahead of UTC.
    EXPECT_TRUE(set.hour == 11 || set.hour == 10) << set.hour;
}

TEST_F(ClockFunctionsTest, SetSystemDateKeepsTheTimeOfDay) {
    // In the order DMY the second number is the month, so 31/31/2024 names no date. Refusals give
    // 0 with quality 192, so only the value tells them from a success.
    const CExpected refused[] = {
        {u"SETSYSTEMDATE(\"31/31/2024\")", 1, 0, nullptr, 192},
        {u"SETSYSTEMDATE(\"tomorrow\")", 1, 0, nullptr, 192},
        {u"SETSYSTEMDATE(\"\")", 1, 0, nullptr, 192},
        {u"SETSYSTEMDATE(15)", 1, 0, nullptr, 192},
    };
    for (const CExpected& expected : refused)
        expect_outcome(expected, evaluate(expected.expression));
    EXPECT_TRUE(handed.empty());

    EXPECT_EQ(integer_of(u"SETSYSTEMDATE(\"15/01/2024\")"), 1);
    ASSERT_EQ(handed.size(), 1u);
    const platform::SystemTime set = fields_of(handed[0]);
    EXPECT_EQ(set.year, 2024);
    EXPECT_EQ(set.month, 1);
    EXPECT_EQ(set.day, 15);
}

TEST_F(ClockFunctionsTest, ClockValuesFromDatesAndTimes) {
    // 2 January 1970 is one day after the clock's zero, hence 86400, and 01:00:05 adds 3605 to
    // make 90005. An impossible date gives -1 with quality 0, whereas an argument of the wrong
    // type or an unknown zone gives 0 with quality 192. That day was a Friday, which is 5 when
    // Sunday is 0.
    const CExpected cases[] = {
        {u"DATETIME2CLOCK(\"02/01/1970\")", 1, 86400, nullptr, 192},
        {u"DATETIME2CLOCK(\"02/01/1970\", \"01:00:05\")", 1, 90005, nullptr, 192},
        {u"DATETIME2CLOCK(\"02/01/1970\", \"01:00\", 1)", 1, 90000, nullptr, 192},
        {u"DATETIME2CLOCK(\"31/31/1970\")", 1, -1, nullptr, 0},
        {u"DATETIME2CLOCK(\"02/01/1970\", \"00:00\", \"Nowhere Standard Time\")", 1, 0, nullptr,
         192},
        {u"DATETIME2CLOCK(86400)", 1, 0, nullptr, 192},
        {u"DATETIME2CLOCK(\"02/01/1970\", 5)", 1, 0, nullptr, 192},
        {u"CLOCKGETDAYOFWEEK(86400, 1)", 1, 5, nullptr, 192},
        {u"CLOCKGETDAYOFWEEK(-1)", 1, 0, nullptr, 192},
        {u"CLOCKGETDATE(-1)", 3, 0, u"", 192},
        {u"CLOCKGETDATE(86400)", 3, 0, u"02/01/1970", 192},
        {u"CLOCKGETTIME(90005)", 3, 0, u"01:00:05", 192},
        {u"CLOCKGETTIME(90005, 7)", 3, 0, u"", 192},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
}

TEST_F(ClockFunctionsTest, GetClockIsTheCurrentClockValue) {
    // The second may change during the call, so the value is held between two readings.
    const int64_t before = std::time(nullptr);
    const int32_t clock = integer_of(u"GETCLOCK()");
    const int64_t after = std::time(nullptr);
    EXPECT_LE(before, clock);
    EXPECT_LE(clock, after);
}

TEST_F(ClockFunctionsTest, ZonesOfTheClockFunctionsInBerlin) {
    zone.reset();
    const ScopedTimeZone berlin("Europe/Berlin");
    // Without a zone argument the process zone applies, while 1 and the name UTC both choose UTC;
    // the same clock value must come out on each path.
    const CExpected cases[] = {
        // 15 January 2024 09:00 UTC is 10:00 in Berlin.
        {u"CLOCKGETTIME(1705309200)", 3, 0, u"10:00:00", 192},
        {u"CLOCKGETTIME(1705309200, 1)", 3, 0, u"09:00:00", 192},
        {u"DATETIME2CLOCK(\"15/01/2024\", \"10:00\")", 1, 1705309200, nullptr, 192},
        {u"DATETIME2CLOCK(\"15/01/2024\", \"09:00\", 1)", 1, 1705309200, nullptr, 192},
        {u"DATETIME2CLOCK(\"15/01/2024\", \"09:00\", \"UTC\")", 1, 1705309200, nullptr, 192},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
}

TEST_F(ClockFunctionsTest, StrFromTimeForms) {
    // The second argument chooses the form, and 6 is past the last one, so it gives an empty text
    // with quality 0, as does a time that is no number. A fraction of a second is dropped, and
    // 50400 is 14 * 3600, shown as 2 PM.
    const CExpected cases[] = {
        {u"STRFROMTIME(0, 4)", 3, 0, u"Thu", 192},
        {u"STRFROMTIME(0, 5)", 3, 0, u"Thursday", 192},
        {u"STRFROMTIME(0, 3)", 3, 0, u"Thu Jan 01 00:00:00 1970", 192},
        {u"STRFROMTIME(1705309200.9, 3)", 3, 0, u"Mon Jan 15 09:00:00 2024", 192},
        {u"STRFROMTIME(0, 1)", 3, 0, u"1/1/1970", 192},
        {u"STRFROMTIME(50400, 2)", 3, 0, u"2:00:00 PM", 192},
        {u"STRFROMTIME(0, 6)", 3, 0, u"", 0},
        {u"STRFROMTIME(\"x\", 1)", 3, 0, u"", 0},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
}

TEST_F(ClockFunctionsTest, StrFromTimeFollowsTheUserLocale) {
    CUserLocale german;
    german.short_date_format = u"dd.MM.yyyy";
    german.time_format = u"HH:mm:ss";
    platform::set_user_locale(german);
    EXPECT_EQ(text_of(u"STRFROMTIME(50400, 1)"), u"01.01.1970");
    EXPECT_EQ(text_of(u"STRFROMTIME(50400, 2)"), u"14:00:00");
    // The locale belongs to the whole process, so the default is put back for later tests. The
    // checks above use EXPECT, which lets a failing test still get here.
    platform::set_user_locale(CUserLocale{});
}

TEST_F(ClockFunctionsTest, GetUtcHasNoMillisecondsWhateverTheSeparator) {
    // The colon is tried as well because it also divides the time; the blank is therefore what
    // separates date and time below.
    for (const char16_t* separator : {u"/", u".", u":"}) {
        VXSetOrderDateAndSeparator(u"DMY", separator, 0);
        const std::u16string text = text_of(u"GETUTC()");
        const size_t blank = text.find(u' ');
        ASSERT_NE(blank, std::u16string::npos) << test_support::to_utf8(text);
        // Exactly hh:mm:ss after the date.
        EXPECT_EQ(text.size() - blank - 1, 8u) << test_support::to_utf8(text);
        // Ten characters of date, one blank and eight of time make 19; milliseconds would make the
        // text longer.
        EXPECT_EQ(text.size(), 19u) << test_support::to_utf8(text);
    }
}

TEST_F(ClockFunctionsTest, DateTimeTextsBetweenBerlinAndUtc) {
    zone.reset();
    const ScopedTimeZone berlin("Europe/Berlin");
    // Berlin is one hour ahead in January and two in July, so 10:00 becomes 09:00 or 08:00.
    // Milliseconds appear only if the input has them. Failures change the result's type to
    // integer: -2 for too many arguments, -3 for an argument that is no text, -4 for a missing
    // time and -5 for an unusable zone.
    const CExpected cases[] = {
        {u"DATETIME2UTC(\"15/01/2024 10:00:00\")", 3, 0, u"15/01/2024 09:00:00", 192},
        {u"UTC2DATETIME(\"15/01/2024 09:00:00\")", 3, 0, u"15/01/2024 10:00:00", 192},
        {u"DATETIME2UTC(\"15/01/2024 10:00:00.250\")", 3, 0, u"15/01/2024 09:00:00.250", 192},
        {u"DATETIME2UTC(\"15/07/2024 10:00\")", 3, 0, u"15/07/2024 08:00:00", 192},
        {u"UTC2DATETIME(\"15/01/2024 09:00:00\", 1)", 3, 0, u"15/01/2024 09:00:00", 192},
        {u"DATETIME2UTC(5)", 1, -3, nullptr, 192},
        {u"DATETIME2UTC(\"15/01/2024\")", 1, -4, nullptr, 192},
        {u"DATETIME2UTC(\"15/01/2024 10:00\", -100000)", 1, -5, nullptr, 192},
        {u"DATETIME2UTC(\"15/01/2024 10:00\", 1, 2)", 1, -2, nullptr, 192},
        {u"UTC2DATETIME(\"15/01/2024 10:00\", \"Nowhere\")", 1, -5, nullptr, 192},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
}

TEST_F(ClockFunctionsTest, GetTimeZoneNamesAndPositions) {
    std::vector<std::u16string> names;
    // The list of zones depends on the machine, so the expected values are taken from it.
    ASSERT_TRUE(ListTimeZoneNames(names));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(integer_of(u"GETTIMEZONECOUNT()"), static_cast<int32_t>(names.size()));
    // Positions are negative and start at -1, so names[0] is -1 and names[1] is -2, in both
    // directions. This keeps them apart from the positive failure codes checked below, and 0 is
    // left for the current zone.
    EXPECT_EQ(text_of(u"GETTIMEZONE(-1)"), names[0]);
    const std::u16string by_name = u"GETTIMEZONE(\"" + names[0] + u"\")";
    EXPECT_EQ(integer_of(by_name.c_str()), -1);
    if (names.size() > 1) {
        // The name is passed in upper case to show that the lookup ignores letter case.
        const std::u16string second = u"GETTIMEZONE(\"" + platform::upper_copy(names[1]) + u"\")";
        EXPECT_EQ(integer_of(second.c_str()), -2);
    }
    EXPECT_EQ(integer_of(u"GETTIMEZONE(\"Nowhere\")"), 3);
    EXPECT_EQ(integer_of(u"GETTIMEZONE(1, 2)"), 2);
    EXPECT_EQ(text_of(u"GETTIMEZONE()"), CTimeZoneConverter().ZoneName());
    EXPECT_EQ(text_of(u"GETTIMEZONE(0)"), CTimeZoneConverter().ZoneName());
}

TEST_F(ClockFunctionsTest, SetDateFormatWithoutViewerChangesTheRuntimeFormat) {
    // The clock step writes the Date tag, so it has to run before the tag is read.
    VXExeFireBlink();
    const std::string before = date_tag();
    // No dash may be there yet, or the dashes found later would prove nothing.
    EXPECT_EQ(before.find('-'), std::string::npos) << before;

    EXPECT_EQ(integer_of(u"SETDATEFORMAT(\"-\", \"ymd\")"), 1);
    char16_t order[16] = {};
    char16_t separator[16] = {};
    VXGetOrderDateAndSeparator(order, separator, 16);
    EXPECT_EQ(std::u16string(order), u"YMD");
    EXPECT_EQ(std::u16string(separator), u"-");
    // The tag takes on the new format with the next clock step, so one is run here.
    VXExeFireBlink();
    const std::string after = date_tag();
    // A date such as 2024-01-15 has ten characters, with the dashes at positions 4 and 7.
    ASSERT_EQ(after.size(), 10u) << after;
    EXPECT_EQ(after[4], '-');
    EXPECT_EQ(after[7], '-');

    const CExpected refused[] = {
        {u"SETDATEFORMAT(\"/\", \"XYZ\")", 1, 0, nullptr, 192},
        {u"SETDATEFORMAT(\"\", \"DMY\")", 1, 0, nullptr, 192},
        {u"SETDATEFORMAT(\"/\", \"DM\")", 1, 0, nullptr, 192},
        {u"SETDATEFORMAT(1, \"DMY\")", 1, 0, nullptr, 192},
    };
    for (const CExpected& expected : refused)
        expect_outcome(expected, evaluate(expected.expression));
    // The format is read again to show that a refused call leaves both parts as they were.
    VXGetOrderDateAndSeparator(order, separator, 16);
    EXPECT_EQ(std::u16string(order), u"YMD");
    EXPECT_EQ(std::u16string(separator), u"-");
}

TEST_F(ClockFunctionsTest, SetDateFormatTellsTheViewer) {
    CTestViewer viewer;
    // The runtime's own answer would be 1, so a 7 shows that the result is the viewer's reply.
    viewer.reply = 7;
    EXPECT_EQ(integer_of(u"SETDATEFORMAT(\"-\", \"ymd\")"), 7);
    ASSERT_EQ(viewer.requests.size(), 1u);
    EXPECT_EQ(viewer.requests[0].kind, 8);
    // The request carries the separator, a tab and the order, already in upper case.
    EXPECT_EQ(viewer.requests[0].text, u"-\tYMD");

    // A wrong order is refused before the viewer is asked: the result is 0, not 7, and the number
    // of requests stays at one.
    EXPECT_EQ(integer_of(u"SETDATEFORMAT(\"-\", \"XYZ\")"), 0);
    EXPECT_EQ(viewer.requests.size(), 1u);
}

} // namespace
