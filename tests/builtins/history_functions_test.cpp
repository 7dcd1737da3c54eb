// The history functions on a running runtime: the synchronisation functions against a
// stand-in database library that records the UTC ranges it is asked to synchronise (the
// clock and the zone fixed by the test), GETHSTINFO on day files written into the
// application's history folder, and HST2TXT and HST2TXTISRUNNING against a
// stand-in history library that records the fourteen arguments it is given.
#include "tests/builtins/expected_result.h"

#include "alarms/alarm_seams.h"
#include "exports/al.h"
#include "exports/ap.h"
#include "exports/tr.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "platform/clock.h"
#include "platform/database_library_forms.h"
#include "platform/history_library_forms.h"
#include "platform/module_table.h"
#include "platform/system_time.h"
#include "platform/text.h"
#include "siblings/sibling_registry.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/trend_history_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace test_support;
using platform::to_entry_point;

// The month counts from 1 here, so 6 is June, unlike in the arguments HST2TXT passes on, where
// January is 0. Callers give the fields already in UTC.
FILETIME utc(int year, int month, int day, int hour, int minute, int second, int milliseconds = 0) {
    FILETIME time{};
    platform::calendar_to_filetime(year, month, day, hour, minute, second, milliseconds, time);
    return time;
}

// Both ends are held as 64-bit integers instead of FILETIME, which has no equality operator, so
// the defaulted comparison can match whole lists of calls.
struct SyncCall {
    uint64_t start;
    uint64_t end;
    bool operator==(const SyncCall&) const = default;
};

// Lets a failed comparison print the two ranges as numbers; GoogleTest finds it because it stands
// in the same namespace as SyncCall.
std::ostream& operator<<(std::ostream& out, const SyncCall& call) {
    return out << call.start << ".." << call.end;
}

SyncCall utc_range(FILETIME start, FILETIME end) {
    return {platform::filetime_to_u64(start), platform::filetime_to_u64(end)};
}

// What the stand-in database library saw.
std::vector<SyncCall> sync_calls;
int table_marker = 0;

// Ignores the table's configuration and answers the same handle each time, so a recorded range
// does not tell which table it was meant for; the tests know that from the expression they
// evaluate.
void* open_table(const char16_t*, const char16_t*, int32_t, const char16_t* const*, const int32_t*,
                 int32_t, const int32_t*, int32_t, const int32_t*, int32_t) {
    return &table_marker;
}
void close_table(void*) {}
// Records the range before answering 1, which the successful SYNC cases expect to get back as the
// function's own result.
int32_t synchronise(void*, FILETIME start, FILETIME end) {
    sync_calls.push_back(utc_range(start, end));
    return 1;
}
int32_t sync_status(void*) {
    return 1;
}
void set_sync_keys(void*, int32_t, const int32_t*) {}

// A database group 1 of tag I and a group 2 kept in history files; the clock at
// 2024-06-10 20:00 UTC, in Tokyo (UTC+9, no summer time): local today is 11 June.
class SyncFunctionsTest : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        platform::register_module(u"HalvetADO.dll",
                                  {{"HvADOOpenFromConfig", 0, to_entry_point(&open_table)},
                                   {"HvADOClose", 0, to_entry_point(&close_table)},
                                   {"HvADOSync", 0, to_entry_point(&synchronise)},
                                   {"HvADOSyncStatus", 0, to_entry_point(&sync_status)},
                                   {"HvADOSetSyncKeys", 0, to_entry_point(&set_sync_keys)}});
        GetVoxtaneApp().m_history.Renew();
        // At this moment the local date (11 June, 05:00) and the UTC date (10 June) differ, so a
        // default range taken from the UTC day would fail the cases without dates.
        platform::set_utc_clock_source_for_testing([] { return utc(2024, 6, 10, 20, 0, 0); });
        // With format 1 the alarms and events are kept in a database and can be synchronised; with
        // format 0 the same calls answer -2, as HistoryInFilesIsNotSynchronised shows.
        ALEVSetFormat(1);
        CTrendGroup group;
        // Storage kind 1 is a database and 0 is history files. TRSetGroup counts groups from 0
        // while the expressions count from 1, so index 0 is the group of SYNCTREND(1).
        group.storage_kind = 1;
        CTrendTagInfo tag;
        tag.group_index = 0;
        tag.tag_name = u"I";
        tag.column_name = u"Level";
        group.tags = {tag};
        ASSERT_EQ(TRSetGroup(0, &group), 1);
        // The same group is stored again at index 1 with only the storage kind changed, so the -2
        // of SYNCTREND(2) can come from nothing but the files.
        group.storage_kind = 0;
        ASSERT_EQ(TRSetGroup(1, &group), 1);
        // Drops anything recorded while the groups were being set up, so each test starts from an
        // empty list.
        sync_calls.clear();
    }
    // The tables opened through the stand-in are closed through it before our own
    // library takes its place again.
    void TearDown() override {
        platform::set_utc_clock_source_for_testing({});
        CloseAlarmAndEventHistoryConnections();
        GetVoxtaneApp().m_history.Renew();
        RegisterSiblingLibraries();
        GetVoxtaneApp().m_history.Renew();
    }

    // Local day `day` of June 2024 from 00:00:00.000 to 23:59:59.999, in UTC.
    static SyncCall june_day(int day) {
        // Tokyo is nine hours ahead, so local 11 June runs from 10 June 15:00 UTC to 11 June
        // 14:59:59.999 UTC. The day before is found by plain subtraction, so `day` must be 2 or
        // more.
        return utc_range(utc(2024, 6, day - 1, 15, 0, 0), utc(2024, 6, day, 14, 59, 59, 999));
    }

    // As a member it is in force before SetUp runs and is undone only after TearDown, so the whole
    // life of a test sees the same zone.
    ScopedTimeZone tokyo{"Asia/Tokyo"};
};

// One date means that whole day. Two dates run from midnight to midnight, so the second day itself
// is left out: 1 to 3 June ends at 2 June 15:00 UTC, and two equal dates give an empty range that
// is still synchronised. An end before the start answers -6.
TEST_F(SyncFunctionsTest, TheRangeIsTodayOrTheDatesGivenInLocalTimeSentInUtc) {
    struct Case {
        const char16_t* expression;
        int32_t result;
        std::vector<SyncCall> synchronised;
    };
    // The argument count is checked before the contents: three plain texts answer -3, not the -4
    // of a bad first date or the -5 of a bad second one. Group numbers below 1 answer -7. In each
    // refused case the expected list is empty, so the library must not be called.
    const Case cases[] = {
        {u"SYNCALARM()", 1, {june_day(11)}},
        {u"SYNCEVENT()", 1, {june_day(11)}},
        {u"SYNCTREND(1)", 1, {june_day(11)}},
        {u"SYNCALARM(\"20/06/2024\")", 1, {june_day(20)}},
        {u"SYNCEVENT(\"20/06/2024\")", 1, {june_day(20)}},
        {u"SYNCTREND(1, \"20/06/2024\")", 1, {june_day(20)}},
        {u"SYNCALARM(\"01/06/2024\", \"03/06/2024\")",
         1,
         {utc_range(utc(2024, 5, 31, 15, 0, 0), utc(2024, 6, 2, 15, 0, 0))}},
        {u"SYNCTREND(1, \"01/06/2024\", \"03/06/2024\")",
         1,
         {utc_range(utc(2024, 5, 31, 15, 0, 0), utc(2024, 6, 2, 15, 0, 0))}},
        {u"SYNCALARM(\"20/06/2024\", \"20/06/2024\")",
         1,
         {utc_range(utc(2024, 6, 19, 15, 0, 0), utc(2024, 6, 19, 15, 0, 0))}},
        {u"SYNCALARM(\"21/06/2024\", \"20/06/2024\")", -6, {}},
        {u"SYNCEVENT(\"05/06/2024\", \"03/06/2024\")", -6, {}},
        {u"SYNCTREND(1, \"05/06/2024\", \"03/06/2024\")", -6, {}},
        {u"SYNCALARM(5)", -4, {}},
        {u"SYNCALARM(\"no date\")", -4, {}},
        {u"SYNCEVENT(20062024)", -4, {}},
        {u"SYNCTREND(1, 3)", -4, {}},
        {u"SYNCALARM(\"01/06/2024\", 3)", -5, {}},
        {u"SYNCTREND(1, \"01/06/2024\", \"x\")", -5, {}},
        {u"SYNCALARM(1, 2, 3)", -3, {}},
        {u"SYNCEVENT(\"a\", \"b\", \"c\")", -3, {}},
        {u"SYNCTREND(1, \"a\", \"b\", \"c\")", -3, {}},
        {u"SYNCTREND(0)", -7, {}},
        {u"SYNCTREND(-4)", -7, {}},
        {u"SYNCTREND(2)", -2, {}},
        {u"SYNCALARMSTATUS()", 1, {}},
        {u"SYNCEVENTSTATUS()", 1, {}},
        {u"SYNCTRENDSTATUS(1)", 1, {}},
        {u"SYNCTRENDSTATUS(2)", -1, {}},
    };
    for (const Case& c : cases) {
        // Without this the ranges of the earlier cases would still be in the list, and the exact
        // comparison below would fail.
        sync_calls.clear();
        expect_result(evaluate(c.expression), integer_result(c.result), to_utf8(c.expression));
        EXPECT_EQ(sync_calls, c.synchronised) << to_utf8(c.expression);
    }
    // Called by number instead of through an expression: no argument at all answers -3, and a
    // group one past the last answers -8.
    EXPECT_EQ(call(241, {}).integer(), -3);
    EXPECT_EQ(call(241, {integer(TRGetGroupCount() + 1)}).integer(), -8);
}

// The storage is looked at after the argument count, so three arguments still answer -3 here,
// while a correct call answers -2.
TEST_F(SyncFunctionsTest, HistoryInFilesIsNotSynchronised) {
    ALEVSetFormat(0);
    expect_cases({{u"SYNCALARM()", integer_result(-2)},
                  {u"SYNCEVENT(\"01/06/2024\")", integer_result(-2)},
                  {u"SYNCALARM(1, 2, 3)", integer_result(-3)}});
    EXPECT_EQ(sync_calls, std::vector<SyncCall>{});
}

// What the stand-in history library was given.
struct ConversionCall {
    // The year counts from 1900 and the month from 0, as in a C tm structure: 15/01/2024 arrives
    // as 124, 0, 15 and 31/12/1999 as 99, 11, 31.
    int32_t group, year, month, day, hours, minutes, seconds;
    float duration;
    std::u16string target_file;
    char16_t separator;
    std::u16string history_folder;
    int32_t milliseconds;
    std::u16string format;
    int32_t interval;
    // Compares the float duration exactly, which works because the durations used (1.5, 0.25 and
    // 2) have exact binary forms.
    bool operator==(const ConversionCall&) const = default;
};

// The separator is printed as a number, since a char16_t cannot be written to a narrow stream and
// a tab would be hard to see.
std::ostream& operator<<(std::ostream& out, const ConversionCall& c) {
    return out << c.group << " " << c.year << "-" << c.month << "-" << c.day << " " << c.hours
               << ":" << c.minutes << ":" << c.seconds << " " << c.duration << " ["
               << to_utf8(c.target_file) << "] " << static_cast<int>(c.separator) << " ["
               << to_utf8(c.history_folder) << "] " << c.milliseconds << " [" << to_utf8(c.format)
               << "] " << c.interval;
}

std::vector<ConversionCall> conversions;

// Copies the texts into strings of its own, so the record does not depend on the caller's buffers
// after the call. The text pointers must not be null; an omitted format is expected to arrive as
// an empty text.
int32_t convert(int32_t group, int32_t year, int32_t month, int32_t day, int32_t hours,
                int32_t minutes, int32_t seconds, float duration, const char16_t* target_file,
                char16_t separator, const char16_t* history_folder, int32_t milliseconds,
                const char16_t* format, int32_t interval) {
    conversions.push_back({group, year, month, day, hours, minutes, seconds, duration, target_file,
                           separator, history_folder, milliseconds, format, interval});
    return 5;
}
int32_t is_running() {
    return 3;
}

class HistoryTextTest : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        platform::register_module(u"PelHst.dll",
                                  {{"Hst2Txt", 0, to_entry_point(&convert)},
                                   {"HstIsRunning", 0, to_entry_point(&is_running)}});
        conversions.clear();
    }
    // Hidden modules and entry points are global state, so they are shown again here even when a
    // test stops early; otherwise the tests that follow would find the library missing.
    void TearDown() override {
        platform::set_module_hidden(u"PelHst.dll", false);
        platform::set_entry_point_hidden(u"PelHst.dll", "Hst2Txt", false);
        platform::set_entry_point_hidden(u"PelHst.dll", "HstIsRunning", false);
        RegisterSiblingLibraries();
    }
    // The history folder, a separator and a blank, as the library is given it.
    std::u16string history_folder() const {
        return tags.product.application_subfolder("hst").u16string() + u"/ ";
    }
};

// The second case shows how the texts are read: blanks around them are dropped but the one inside
// "a b.txt" stays, year 24 becomes 2024, missing seconds are 0, and of the separator ";," only the
// first character is passed on. An empty or omitted separator becomes a tab. The duration and the
// group may be numbers or texts.
TEST_F(HistoryTextTest, TheFourteenArgumentsAndTheAnswer) {
    const std::u16string folder = history_folder();
    struct Case {
        const char16_t* expression;
        int32_t result;
        std::vector<ConversionCall> given;
    };
    const Case cases[] = {
        {u"HST2TXT(\"15/01/2024\", \"08:05:30\", \"1.5\", \"2\", \"out.txt\")",
         5,
         {{2, 124, 0, 15, 8, 5, 30, 1.5f, u"out.txt", u'\t', folder, 0, u"", 0}}},
        {u"HST2TXT(\" 15/01/24 \", \" 23:59\", \" 0.25 \", \" 7 \", \" a b.txt \", \";,\", "
         u"\"250\", \"fmt\", 60)",
         5,
         {{7, 124, 0, 15, 23, 59, 0, 0.25f, u"a b.txt", u';', folder, 250, u"fmt", 60}}},
        {u"HST2TXT(\"31/12/1999\", \"8\", 2, 3, \"x\", \"\")",
         5,
         {{3, 99, 11, 31, 8, 0, 0, 2.0f, u"x", u'\t', folder, 0, u"", 0}}},
        {u"HST2TXT(\"15/13/2024\", \"08:05:30\", \"1.5\", \"2\", \"out.txt\")", -3, {}},
        {u"HST2TXT(\"32/01/2024\", \"08:05:30\", \"1.5\", \"2\", \"out.txt\")", -3, {}},
        {u"HST2TXT(\"15/01/2024\", \"08:05:30\", \"1.5\", \"2\")", -3, {}},
        {u"HST2TXTISRUNNING()", 3, {}},
    };
    for (const Case& c : cases) {
        conversions.clear();
        expect_result(evaluate(c.expression), integer_result(c.result), to_utf8(c.expression));
        EXPECT_EQ(conversions, c.given) << to_utf8(c.expression);
    }
}

// Each function has its own pair of codes: -2 and -1 for HST2TXT, -30 and -20 for
// HST2TXTISRUNNING, for a missing entry point and a missing library.
TEST_F(HistoryTextTest, AMissingLibraryOrEntryPointHasItsOwnCode) {
    const char16_t* const convert_call =
        u"HST2TXT(\"15/01/2024\", \"08:05:30\", \"1.5\", \"2\", \"out.txt\")";
    platform::set_entry_point_hidden(u"PelHst.dll", "Hst2Txt", true);
    expect_cases({{convert_call, integer_result(-2)}, {u"HST2TXTISRUNNING()", integer_result(3)}});
    platform::set_entry_point_hidden(u"PelHst.dll", "HstIsRunning", true);
    expect_cases({{u"HST2TXTISRUNNING()", integer_result(-30)}});
    // The entry points are still hidden at this point, so these answers also show that the missing
    // library is reported first. HST2TXT() without arguments answers -1 and not -3: the library is
    // looked for before the arguments are checked.
    platform::set_module_hidden(u"PelHst.dll", true);
    expect_cases({{convert_call, integer_result(-1)},
                  {u"HST2TXT()", integer_result(-1)},
                  {u"HST2TXTISRUNNING()", integer_result(-20)}});
    EXPECT_EQ(conversions, std::vector<ConversionCall>{});
}

// Tags TANK and FLOW trended in history-file group 1 and 2,000 tags W0..W1999 in group
// 2; the clock at 2026-12-20 12:00 UTC, in Tokyo (UTC+9).
std::u16string trended_tag_lines() {
    std::u16string lines = u"#9|TANK|0|2|-|Tank\r\n<[0]>|1|1|1|0|\r\n#I\r\n"
                           u"#10|FLOW|0|2|-|Flow\r\n<[0]>|1|1|1|0|\r\n#I\r\n";
    for (int i = 0; i < 2000; ++i) {
        const std::u16string name = u"W" + platform::utf8_to_utf16(std::to_string(i));
        // Tag numbers follow on from TANK (9) and FLOW (10), so W0 is 11 and W1999 is 2010. The
        // third value of the second line is the trend group, 2 here and 1 for the first two tags.
        lines += u"#" + platform::utf8_to_utf16(std::to_string(11 + i)) + u"|" + name +
                 u"|0|2|-|Wide\r\n" + u"<[0]>|1|1|2|0|\r\n#I\r\n";
    }
    return lines;
}

// The assertion on the type leaves only this helper, so a wrong type skips the two checks below it
// but the calling test goes on.
void expect_hours(const CBuiltinOutcome& outcome, double hours, const std::string& label) {
    ASSERT_EQ(outcome.type(), 2) << label;
    EXPECT_DOUBLE_EQ(outcome.real(), hours) << label;
    EXPECT_EQ(outcome.quality(), 192) << label;
}

class HistoryFileInfoTest : public BuiltinFixture {
protected:
    // The tag lines go to the base class at construction, so the tags are there by the time SetUp
    // names them in the trend groups.
    HistoryFileInfoTest() : BuiltinFixture(trended_tag_lines()) {}
    void SetUp() override {
        BuiltinFixture::SetUp();
        GetVoxtaneApp().m_history.Renew();
        platform::set_utc_clock_source_for_testing([] { return utc(2026, 12, 20, 12, 0, 0); });
        ASSERT_EQ(TRSetGroup(0, &tank_group), 1);
        CTrendGroup wide;
        for (int i = 0; i < 2000; ++i) {
            CTrendTagInfo tag;
            // Group index 1 is the second group, whereas the column numbers set below start at 1.
            tag.group_index = 1;
            tag.tag_name = u"W" + platform::utf8_to_utf16(std::to_string(i));
            tag.column_name = tag.tag_name;
            tag.column_number = i + 1;
            wide.tags.push_back(tag);
        }
        ASSERT_EQ(TRSetGroup(1, &wide), 1);
    }
    void TearDown() override {
        platform::set_utc_clock_source_for_testing({});
        GetVoxtaneApp().m_history.Renew();
    }

    // A file of TANK and FLOW with a record at each UTC time, in the history folder.
    std::u16string tank_file(const char* name, const std::vector<int64_t>& times) const {
        TrendFileSpec file_contents;
        file_contents.names = {"TANK", "FLOW"};
        for (int64_t time : times)
            file_contents.records.push_back({time, {1.0, 2.0}});
        return write(name, file_contents);
    }
    std::u16string write(const char* name, const TrendFileSpec& file_contents) const {
        const std::filesystem::path path = tags.product.application_subfolder("hst") / name;
        write_trend_file(path, file_contents);
        return path_text(path);
    }
    // Kind 0 asks for the start, 1 for the end and 2 for the duration in hours. The path is placed
    // between quotes as it is, so it must not contain a quote itself.
    static CBuiltinOutcome info(const std::u16string& file, int kind) {
        return evaluate(u"GETHSTINFO(\"" + file + u"\", " +
                        platform::utf8_to_utf16(std::to_string(kind)) + u")");
    }

    CTrendGroup tank_group = [] {
        CTrendGroup group;
        for (const char16_t* name : {u"TANK", u"FLOW"}) {
            CTrendTagInfo tag;
            tag.tag_name = name;
            tag.column_name = name;
            // The size is read before the tag is added, so TANK gets column 1 and FLOW column 2.
            tag.column_number = static_cast<int>(group.tags.size()) + 1;
            group.tags.push_back(tag);
        }
        return group;
    }();
    ScopedTimeZone tokyo{"Asia/Tokyo"};
};

// 01:00 and 02:30 UTC are 10:00 and 11:30 in Tokyo. The record in between must not affect any of
// the answers, and a kind outside 0 to 2 answers -3.
TEST_F(HistoryFileInfoTest, StartEndAndDurationOfAFile) {
    const std::u16string file = tank_file("01261219.hst", {trend_time(2026, 12, 19, 1, 0, 0),
                                                           trend_time(2026, 12, 19, 1, 40, 0),
                                                           trend_time(2026, 12, 19, 2, 30, 0)});
    expect_result(info(file, 0), text_result(u"19/12/2026 10:00:00"), "the first row, local");
    expect_result(info(file, 1), text_result(u"19/12/2026 11:30:00"), "the last row, local");
    expect_hours(info(file, 2), 1.5, "90 minutes");
    expect_result(info(file, 3), integer_result(-3), "kind 3");
    expect_result(info(file, -1), integer_result(-3), "kind -1");
    // A name relative to the application folder.
    expect_hours(evaluate(u"GETHSTINFO(\"hst\\01261219.hst\", 2)"), 1.5, "relative");
}

TEST_F(HistoryFileInfoTest, AFileWithoutRowsOrThatCannotBeReadHasNoStartNorEnd) {
    TrendFileSpec empty;
    empty.names = {"TANK", "FLOW"};
    const std::u16string no_rows = write("01261218.hst", empty);
    // This file does have a record, but its only name is in neither trend group, so it counts as a
    // file without a start.
    TrendFileSpec untrended;
    untrended.names = {"PLAIN"};
    untrended.records.push_back({trend_time(2026, 12, 18, 1, 0, 0), {1.0}});
    const std::u16string unknown_tags = write("01261217.hst", untrended);
    const std::u16string missing =
        path_text(tags.product.application_subfolder("hst") / "none.hst");
    // The last entry is an empty file name. The duration answers -1, the code of a missing start,
    // and only the end has the code -2.
    for (const std::u16string& file : {no_rows, unknown_tags, missing, std::u16string()}) {
        expect_result(info(file, 0), integer_result(-1), to_utf8(file));
        expect_result(info(file, 2), integer_result(-1), to_utf8(file));
        expect_result(info(file, 1), integer_result(-2), to_utf8(file));
    }
}

// The readers take records of at most 4096 bytes: the file of a group of 2,000 tags holds
// as many of them as such a record does (an 8-byte time and 511 doubles).
TEST_F(HistoryFileInfoTest, AGroupOfTwoThousandTagsWorks) {
    TrendFileSpec wide;
    for (int i = 0; i < 511; ++i)
        wide.names.push_back("W" + std::to_string(i));
    // Times are in units of 100 ns, so one minute is 600,000,000 of them; the LL suffix keeps 90
    // minutes (54,000,000,000) from overflowing an int.
    for (int minutes : {0, 45, 90})
        wide.records.push_back({trend_time(2026, 12, 19, 3, 0, 0) + minutes * 600'000'000LL,
                                std::vector<double>(511, 7.0)});
    const std::u16string file = write("02261219.hst", wide);
    expect_result(info(file, 0), text_result(u"19/12/2026 12:00:00"), "start");
    expect_result(info(file, 1), text_result(u"19/12/2026 13:30:00"), "end");
    expect_hours(info(file, 2), 1.5, "duration");
}

// Across the autumn change in Berlin: 00:30 summer time to 03:00 winter time is 3.5 hours.
TEST_F(HistoryFileInfoTest, TheDurationIsTheTimeElapsedAcrossAChangeOfOffset) {
    // Replaces the fixture's Tokyo zone until the end of this test. Berlin is at UTC+2 for the
    // first record and UTC+1 for the second, so the local clock times are only 2.5 hours apart.
    const ScopedTimeZone berlin{"Europe/Berlin"};
    const std::u16string file = tank_file(
        "01241027.hst", {trend_time(2024, 10, 26, 22, 30, 0), trend_time(2024, 10, 27, 2, 0, 0)});
    expect_result(info(file, 0), text_result(u"27/10/2024 00:30:00"), "summer time");
    expect_result(info(file, 1), text_result(u"27/10/2024 03:00:00"), "winter time");
    expect_hours(info(file, 2), 3.5, "elapsed");
}

} // namespace
