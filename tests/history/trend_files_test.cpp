// Tests of the trend day-file readers: the file names, the two file versions and the
// headers a reader refuses, the window and start rules at their edges, the next day's
// item of a backward read, the named-file starts, the day search's bounds, the readers
// by storage kind and the tag columns of a file.
#include "history/trend_file_readers.h"
#include "history/trend_history_file.h"
#include "platform/fault_injection.h"
#include "tests/history/trend_files_fixture.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace trend_files_test {
namespace {

constexpr int64_t second = 10'000'000;
constexpr int64_t hour = 3600 * second;
constexpr int64_t day = 24 * hour;

using platform::file_operation;
using platform::scoped_file_fault;

class TrendFilesTest : public TrendFilesFixture {};

// Set before any fixture has chosen a zone. That does no harm, as trend_time takes its date and
// time as UTC.
const int64_t ten = trend_time(2026, 12, 20, 10, 0, 0);

// ---- names ----

TEST(TrendFileNames, GroupHexDigitsAndTheLocalDateOfTheTime) {
    const test_support::ScopedTimeZone utc("UTC");
    struct Case {
        const char* what;
        int group;
        int64_t time;
        std::u16string name;
    };
    // The group takes at least two hex digits and grows when it needs more: 10 gives 0a, 300 gives
    // 12c. Two digits each of year, month and day follow. The 2040 case lies past the range of
    // signed 32-bit seconds, and a time before 1970 gives question marks in place of a name.
    const Case cases[] = {
        {"group 10", 10, trend_time(2026, 12, 20, 12, 0, 0), u"0a261220.hst"},
        {"group 300", 300, trend_time(2026, 12, 20, 12, 0, 0), u"12c261220.hst"},
        {"group 255", 255, trend_time(2026, 12, 20, 12, 0, 0), u"ff261220.hst"},
        {"group 256", 256, trend_time(2026, 12, 20, 12, 0, 0), u"100261220.hst"},
        {"after 2038", 1, trend_time(2040, 3, 4, 5, 6, 7), u"01400304.hst"},
        {"1970 itself", 1, trend_time(1970, 1, 1, 0, 0, 0), u"01700101.hst"},
        {"before 1970", 1, trend_time(1969, 12, 31, 23, 59, 59), u"??????.???"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(MakeHstFileName(item.group, item.time), item.name) << item.what;
}

TEST(TrendFileNames, NearMidnightTheLocalDateDecides) {
    const test_support::ScopedTimeZone new_york("America/New_York");
    // 03:30 UTC on the 21st is 22:30 on the 20th in New York; 05:30 UTC is 00:30.
    EXPECT_EQ(MakeHstFileName(10, trend_time(2026, 12, 21, 3, 30, 0)), u"0a261220.hst");
    EXPECT_EQ(MakeHstFileName(10, trend_time(2026, 12, 21, 5, 30, 0)), u"0a261221.hst");
}

// ---- versions, records and headers ----

TEST_F(TrendFilesTest, ForwardWindowStartsWithTheRecordBeforeItAndEndsWithTheFirstAfterIt) {
    write_day(1, 2026, 12, 20, tank_file({ten, ten + 10 * second, ten + 20 * second}));
    // 0.005 hours are 18 seconds, so the window runs from 10:00:05 to 10:00:23. The record at
    // 10:00:00 is included because a forward read starts with the last record at or before the
    // begin.
    const SampleRead read = samples(u"TANK", ten + 5 * second, 0, 0.005, 100);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.count, 3);
    EXPECT_EQ(time_of(read.samples[0]), ten);
    EXPECT_EQ(time_of(read.samples[2]), ten + 20 * second);
    EXPECT_EQ(read.samples[1].value, 1.0);
}

TEST_F(TrendFilesTest, ForwardReadFindingOnlyTheFirstRecordAfterItsWindowGivesNothing) {
    write_day(1, 2026, 12, 20, tank_file({ten, ten + 10 * second}));
    // The window is 09:00 to 09:30 and the first record is at 10:00. A lone item past the end is
    // dropped, and the count is set to 0 rather than left at its initial -1.
    const SampleRead read = samples(u"TANK", ten - hour, 0, 0.5, 100);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.count, 0);
    const RowRead rows_read = rows(RowExport::files, 1, ten - hour, 0, 0.5, 100);
    EXPECT_EQ(rows_read.result, 0);
    EXPECT_EQ(rows_read.count, 0);
}

TEST_F(TrendFilesTest, VersionTwoWidensSecondsAndFloats) {
    TrendFileSpec file_contents = tank_file({ten, ten + second}, 2);
    // 2.5 is exact as a 32-bit float and 0.1 is not, so the second value shows that the data
    // really went through a float.
    file_contents.records[1].values = {2.5, 0.1};
    write_day(1, 2026, 12, 20, file_contents);
    const RowRead read = rows(RowExport::files, 1, ten, 0, 1.0, 10);
    ASSERT_EQ(read.count, 2);
    EXPECT_EQ(read.times[1], ten + second);
    EXPECT_EQ(read.values[1][0], 2.5);
    EXPECT_EQ(read.values[1][1], static_cast<double>(0.1f)) << "the float, widened";
    EXPECT_EQ(read.values[1][2], -7.0) << "nothing beyond the file's columns";
}

TEST_F(TrendFilesTest, RowsTakeNoMoreValuesThanTheGroupHasTags) {
    TrendFileSpec wide;
    // One column more than the group has tags, so a reader that went by the file alone would fill
    // the third slot.
    wide.names = {"TANK", "FLOW", "EXTRA"};
    wide.records.push_back({ten, {1.0, 2.0, 3.0}});
    write_day(1, 2026, 12, 20, wide);
    const std::u16string path = test_support::path_text(hst() / trend_file_name(1, 2026, 12, 20));
    // The batch read passes -1 as its group and is still held to two values.
    for (RowExport which : {RowExport::by_kind, RowExport::files, RowExport::batch}) {
        const RowRead read =
            rows(which, 1, ten, 0, 1.0, 10, which == RowExport::batch ? path.c_str() : nullptr);
        ASSERT_EQ(read.count, 1);
        EXPECT_EQ(read.values[0][1], 2.0);
        EXPECT_EQ(read.values[0][2], -7.0) << "the group has two tags";
    }
}

// Each header the reader must refuse, and the limits it must still read.
TEST_F(TrendFilesTest, HeadersThatCannotHoldWholeRecordsMakeTheFileUnreadable) {
    struct Case {
        const char* what;
        void (*change)(TrendFileSpec&);
        int result;
    };
    // Each change is applied to a fresh valid file with two tags and two records. A version 3
    // record here takes 24 bytes, 8 for the time and 8 for each of two values, so 24 is the
    // smallest size that is read and 23 is refused. At the other end 4096 is read and 4097
    // refused.
    const Case cases[] = {
        {"as written", [](TrendFileSpec&) {}, 1},
        {"record size 4096", [](TrendFileSpec& file_contents) { file_contents.record_size = 4096; },
         1},
        {"record size 4097", [](TrendFileSpec& file_contents) { file_contents.record_size = 4097; },
         0},
        {"record size 0", [](TrendFileSpec& file_contents) { file_contents.record_size = 0; }, 0},
        {"record one byte short of its values",
         [](TrendFileSpec& file_contents) { file_contents.record_size = 23; }, 0},
        {"record of exactly its values",
         [](TrendFileSpec& file_contents) { file_contents.record_size = 24; }, 1},
        {"first record beyond the file",
         [](TrendFileSpec& file_contents) {
             // The header points past the end of the file, while the records themselves are
             // written straight after the names, which keeps the file short.
             file_contents.first_record_offset = 60000;
             file_contents.records_after_names = true;
         },
         0},
        {"tag count 0", [](TrendFileSpec& file_contents) { file_contents.tag_count = 0; }, 0},
        {"tag count -1", [](TrendFileSpec& file_contents) { file_contents.tag_count = -1; }, 0},
        {"version 4", [](TrendFileSpec& file_contents) { file_contents.version_word = 4; }, 0},
        {"name text longer than the file",
         [](TrendFileSpec& file_contents) {
             // Leaving out the records keeps the file shorter than the name length it states.
             file_contents.name_length = 65000;
             file_contents.records.clear();
         },
         0},
        {"no whole record", [](TrendFileSpec& file_contents) { file_contents.records.clear(); }, 0},
    };
    for (const Case& item : cases) {
        TrendFileSpec file_contents = tank_file({ten, ten + second});
        item.change(file_contents);
        // Every case writes the same day's file, so the read that follows depends on the new file
        // taking the place of the one before.
        write_day(1, 2026, 12, 20, file_contents);
        const RowRead read = rows(RowExport::files, 1, ten, 0, 1.0, 10);
        EXPECT_EQ(read.result, item.result) << item.what;
        // FLOW is the second column, so the samples reader has to get past the first value of each
        // record. Both readers must give the same verdict on a header.
        const SampleRead sampled = samples(u"FLOW", ten, 0, 1.0, 10);
        EXPECT_EQ(sampled.result, item.result) << item.what;
    }
}

TEST_F(TrendFilesTest, AMaximumBelowOneReadsNothing) {
    write_day(1, 2026, 12, 20, tank_file({ten, ten + second}));
    // The readers are called with a real buffer even for these maxima, so a count above 0 would
    // show up as a failed check and not as a crash.
    for (int maximum : {0, -1}) {
        EXPECT_EQ(samples(u"TANK", ten, 0, 1.0, maximum).count, 0) << maximum;
        EXPECT_EQ(rows(RowExport::files, 1, ten, 0, 1.0, maximum).count, 0) << maximum;
        EXPECT_EQ(rows(RowExport::files, 1, ten + hour, 1, 2.0, maximum).count, 0) << maximum;
        // Values that no reader would write, so that any write to the buffer shows.
        TrendSampleSeconds none[1] = {{-5, -5.0f}};
        int count = -1;
        // This export takes its start as seconds since 1970 in an int, so the 1601-based time is
        // converted first.
        EXPECT_EQ(TRGetSamples(none, &count, u"TANK", static_cast<int>(ten / second - 11644473600),
                               0, 1.0, maximum, nullptr, 0),
                  0);
        EXPECT_EQ(none[0].time, -5) << "nothing written";
    }
}

TEST_F(TrendFilesTest, TooFewNamePairsAreTracedInEachReadersWords) {
    TrendFileSpec file_contents = tank_file({ten});
    // Holds one whole pair and only the beginning of a second, while the file has two columns.
    file_contents.name_text = "TANK\tTank level\tFLOW\t";
    write_day(1, 2026, 12, 20, file_contents);
    const std::u16string path = test_support::path_text(hst() / trend_file_name(1, 2026, 12, 20));
    const std::u16string exact = u"Invalid history file";
    const std::u16string with_mark = u"Invalid history file!";
    // Compares whole lines, because the text without the exclamation mark is the beginning of the
    // one with it and a search inside lines would confuse the two.
    auto traced = [](const test_support::TraceCapture& capture, const std::u16string& text) {
        for (const std::u16string& line : capture.lines)
            if (line == text)
                return true;
        return false;
    };
    {
        // Each block has a capture of its own, so the lines of the samples reader do not mix with
        // those of the other readers.
        test_support::TraceCapture capture;
        EXPECT_EQ(samples(u"TANK", ten, 0, 1.0, 10).result, 0);
        EXPECT_TRUE(traced(capture, exact));
        EXPECT_FALSE(traced(capture, with_mark));
    }
    {
        test_support::TraceCapture capture;
        EXPECT_EQ(rows(RowExport::files, 1, ten, 0, 1.0, 10).result, 0);
        EXPECT_EQ(rows(RowExport::batch, 1, ten, 0, 1.0, 10, path.c_str()).result, 0);
        std::map<std::u16string, int> names;
        const FILETIME start = platform::u64_to_filetime(static_cast<uint64_t>(ten));
        EXPECT_EQ(TRGetTrendFileInfo(1, &start, 0, 1.0, nullptr, nullptr, &names), 0);
        int marked = 0;
        for (const std::u16string& line : capture.lines)
            marked += line == with_mark ? 1 : 0;
        // One line each from the row read, the batch read and the file info.
        EXPECT_EQ(marked, 3);
        EXPECT_FALSE(traced(capture, exact));
    }
}

// ---- backward reads and the next day's item ----

TEST_F(TrendFilesTest, BackwardWindowEndingAfterTheDaysLastRecordBeginsWithTheNextDaysFirst) {
    const int64_t next_day = trend_time(2026, 12, 21, 1, 0, 0);
    write_day(1, 2026, 12, 20, tank_file({ten, ten + hour, ten + 2 * hour}));
    write_day(1, 2026, 12, 21, tank_file({next_day, next_day + hour}));
    // The window ends at 13:00 on the 20th, after the file's last record at 12:00.
    const int64_t end = ten + 3 * hour;
    // The window runs from 13:00 back to 11:30. After the next day's record come 12:00 and then
    // 11:00, which is at or before the begin and closes the read, so 10:00 is not reached.
    const SampleRead read = samples(u"TANK", end, 1, 1.5, 10);
    ASSERT_EQ(read.count, 3);
    EXPECT_EQ(time_of(read.samples[0]), next_day);
    EXPECT_EQ(time_of(read.samples[1]), ten + 2 * hour);
    EXPECT_EQ(time_of(read.samples[2]), ten + hour) << "the first record at or before the begin";

    const RowRead by_rows = rows(RowExport::files, 1, end, 1, 1.5, 10);
    ASSERT_EQ(by_rows.count, 3);
    EXPECT_EQ(by_rows.times[0], next_day);

    // With room for a single row, the place goes to the file's own last record and not to the one
    // of the next day.
    const RowRead one_row = rows(RowExport::files, 1, end, 1, 1.5, 1);
    ASSERT_EQ(one_row.count, 1);
    EXPECT_EQ(one_row.times[0], ten + 2 * hour) << "the next day's row is dropped again";
    const SampleRead one_sample = samples(u"TANK", end, 1, 1.5, 1);
    ASSERT_EQ(one_sample.count, 1) << "never more than the maximum";
    EXPECT_EQ(time_of(one_sample.samples[0]), ten + 2 * hour);

    const std::u16string path = test_support::path_text(hst() / trend_file_name(1, 2026, 12, 20));
    const RowRead batch = rows(RowExport::batch, 1, end, 1, 1.5, 10, path.c_str());
    ASSERT_EQ(batch.count, 2);
    EXPECT_EQ(batch.times[0], ten + 2 * hour) << "a batch read adds nothing of another day";
}

TEST_F(TrendFilesTest, SamplesOfANamedFileReadBackFromItsLastRecordAndOpenNoOtherFile) {
    // The days on both sides have files as well, so a read that left the named file would have
    // something to find.
    write_day(1, 2026, 12, 19, tank_file({trend_time(2026, 12, 19, 23, 0, 0)}));
    write_day(1, 2026, 12, 20, tank_file({ten, ten + hour, ten + 2 * hour}));
    write_day(1, 2026, 12, 21, tank_file({trend_time(2026, 12, 21, 0, 30, 0)}));
    const std::u16string path = test_support::path_text(hst() / trend_file_name(1, 2026, 12, 20));
    // Both directions must give the same items, because a samples read of a named file goes
    // backward whatever was asked.
    for (int backward : {0, 1}) {
        // Serves only to count the opens of .hst files; the number is far above what the reads
        // use.
        const scoped_file_fault opens(file_operation::open, 1000000, ".hst");
        // Asked from a day long gone, forward: the file's last record less half an hour
        // ends the window.
        const SampleRead read = samples(u"TANK", trend_time(2020, 1, 1, 0, 0, 0), backward, 0.25,
                                        10, path.c_str(), hour / 2);
        // The last record is at 12:00, so the window ends at 11:30 and begins at 11:15. The read
        // starts with the first record at or after 11:30, which is 12:00, and closes with 11:00,
        // the first at or before the begin.
        ASSERT_EQ(read.count, 2) << backward;
        EXPECT_EQ(time_of(read.samples[0]), ten + 2 * hour) << "first record after the end";
        EXPECT_EQ(time_of(read.samples[1]), ten + hour);
        EXPECT_EQ(opens.counted_calls(), 1) << backward;
    }
}

TEST_F(TrendFilesTest, RowsOfANamedFileReadBackwardFromItsLastRecordOnlyWhenAsked) {
    write_day(1, 2026, 12, 20, tank_file({ten, ten + hour, ten + 2 * hour}));
    const std::u16string path = test_support::path_text(hst() / trend_file_name(1, 2026, 12, 20));
    // The start in 2030 does not matter: a backward read of a named file counts from its last
    // record. The window is 11:30 to 12:00, and the record at 11:00 closes it.
    const RowRead backward =
        rows(RowExport::files, 1, trend_time(2030, 1, 1, 0, 0, 0), 1, 0.5, 10, path.c_str());
    ASSERT_EQ(backward.count, 2);
    EXPECT_EQ(backward.times[0], ten + 2 * hour);
    // Going forward, the caller's start does count. The window is 11:00 to 11:30, so the record at
    // 11:00 starts the read and the one at 12:00, the first after the end, closes it with a FLOW
    // of 20.
    const RowRead forward = rows(RowExport::files, 1, ten + hour, 0, 0.5, 10, path.c_str());
    ASSERT_EQ(forward.count, 2);
    EXPECT_EQ(forward.times[0], ten + hour);
    EXPECT_EQ(forward.values[1][1], 20.0);
}

// ---- the day search ----

TEST_F(TrendFilesTest, DaySearchCrossesMissingDaysAndLooksOneDayBeyondTheFarEdge) {
    const int64_t morning = trend_time(2026, 12, 15, 8, 0, 0);
    write_day(1, 2026, 12, 15, tank_file({morning, morning + hour}));
    write_day(1, 2026, 12, 19, tank_file({trend_time(2026, 12, 19, 8, 0, 0)}));
    {
        // Forward from the 15th for two days and a half: the 16th, 17th, 18th (the day
        // beyond the edge) are missing, and the 19th is not looked at.
        const scoped_file_fault opens(file_operation::open, 1000000, ".hst");
        // The window ends at 20:00 on the 17th. From the last record, at 09:00 on the 15th, the
        // search steps in whole days: 09:00 on the 18th is within a day of the end and is looked
        // at, 09:00 on the 19th is not.
        const RowRead read = rows(RowExport::files, 1, morning, 0, 60.0, 100);
        EXPECT_EQ(read.count, 2);
        EXPECT_EQ(opens.counted_calls(), 4) << "the 15th, 16th, 17th and 18th";
    }
    {
        // Forward for four days: the search crosses the missing days into the 19th.
        const RowRead read = rows(RowExport::files, 1, morning, 0, 96.0, 100);
        // 96 hours end at 08:00 on the 19th, exactly the time of that file's record, which
        // therefore lies in the window.
        ASSERT_EQ(read.count, 3);
        EXPECT_EQ(read.times[2], trend_time(2026, 12, 19, 8, 0, 0));
    }
    {
        // Backward from the 19th: the window's first file is the 19th; then back across
        // the 18th, 17th, 16th into the 15th.
        const scoped_file_fault opens(file_operation::open, 1000000, ".hst");
        const RowRead read =
            rows(RowExport::files, 1, trend_time(2026, 12, 19, 9, 0, 0), 1, 100.0, 100);
        // The begin is 05:00 on the 15th, so the record at 08:00 that day does not close the
        // window and the search goes on. 08:00 on the 14th is less than a day before the begin and
        // is opened; 08:00 on the 13th is not.
        ASSERT_EQ(read.count, 3);
        EXPECT_EQ(read.times[0], trend_time(2026, 12, 19, 8, 0, 0));
        EXPECT_EQ(read.times[2], morning);
        // The 19th, the 20th (for the next day's first record), the 18th to the 15th,
        // and the 14th, the day of the begin; the 13th lies beyond it and is not opened.
        EXPECT_EQ(opens.counted_calls(), 7);
    }
    {
        // A window that begins on a missing day finds the next file toward its end.
        const RowRead read =
            rows(RowExport::files, 1, trend_time(2026, 12, 17, 0, 0, 0), 0, 60.0, 100);
        // The window is midnight on the 17th to 12:00 on the 19th, and its one record is at 08:00
        // on the 19th.
        ASSERT_EQ(read.count, 1);
        EXPECT_EQ(read.times[0], trend_time(2026, 12, 19, 8, 0, 0));
    }
}

TEST_F(TrendFilesTest, ForwardWindowAfterTheFilesLastRecordMovesToTheNextFile) {
    write_day(1, 2026, 12, 20, tank_file({ten, ten + hour}));
    const int64_t next = trend_time(2026, 12, 21, 0, 10, 0);
    write_day(1, 2026, 12, 21, tank_file({next, next + hour}));
    // The window runs from 12:00 on the 20th to 01:00 on the 21st, after the last record of the
    // first file. The read moves to the next file and gives 00:10, then 01:10 as the first record
    // after the end.
    const RowRead read = rows(RowExport::files, 1, ten + 2 * hour, 0, 13.0, 100);
    ASSERT_EQ(read.count, 2);
    EXPECT_EQ(read.times[0], next);
    const std::u16string path = test_support::path_text(hst() / trend_file_name(1, 2026, 12, 20));
    EXPECT_EQ(rows(RowExport::batch, 1, ten + 2 * hour, 0, 13.0, 100, path.c_str()).result, 0)
        << "a batch read does not look elsewhere";
}

TEST_F(TrendFilesTest, RecordsAreReadThroughBlocksNotOneSystemCallEach) {
    std::vector<int64_t> times;
    // 10000 records one second apart cover about 2.78 hours, so the window of 2.9 hours takes them
    // all. At 24 bytes each they make 240,000 bytes, which fit into four blocks of 64 KiB.
    for (int i = 0; i < 10000; ++i)
        times.push_back(ten + i * second);
    write_day(1, 2026, 12, 20, tank_file(times));
    for (int backward : {0, 1}) {
        const scoped_file_fault reads(file_operation::read, 1000000, ".hst");
        // The backward read starts one second after the last record, at index 9999, and so ends
        // with the first record, whose FLOW is 0. The forward read ends with index 9999 and a FLOW
        // of 99990.
        const RowRead read =
            rows(RowExport::files, 1, backward ? ten + 10000 * second : ten, backward, 2.9, 20000);
        ASSERT_EQ(read.count, 10000) << backward;
        EXPECT_EQ(read.values[9999][1], backward ? 0.0 : 99990.0) << backward;
        // The head, the start search's single records and four blocks of 64 KiB.
        EXPECT_LT(reads.counted_calls(), 40) << backward;
    }
}

TEST_F(TrendFilesTest, ALaterDayFileWithFewerColumnsThanTheFirstIsNotRead) {
    write_day(1, 2026, 12, 20, tank_file({ten, ten + hour}));
    TrendFileSpec narrow;
    // The row read needs the columns it had in the first file and stops before this one. A samples
    // read needs only the column of its own tag, so TANK gets the third value and FLOW does not.
    narrow.names = {"TANK"};
    narrow.records.push_back({trend_time(2026, 12, 21, 1, 0, 0), {5.0}});
    write_day(1, 2026, 12, 21, narrow);
    const RowRead read = rows(RowExport::files, 1, ten, 0, 24.0, 100);
    ASSERT_EQ(read.count, 2);
    EXPECT_EQ(read.times[1], ten + hour);
    const SampleRead tank = samples(u"TANK", ten, 0, 24.0, 100);
    EXPECT_EQ(tank.count, 3) << "TANK's column is there";
    const SampleRead flow = samples(u"FLOW", ten, 0, 24.0, 100);
    EXPECT_EQ(flow.count, 2) << "FLOW's is not";
}

TEST_F(TrendFilesTest, ADamagedRecordTimeDoesNotSendTheDaySearchAcrossTheYears) {
    // Put first in its file, so it is the last record a backward read gives before it changes
    // files. A search that went on from this time would have more than 136,000 missing days to try
    // before it came to December 2026.
    const int64_t far = trend_time(2400, 1, 1, 0, 0, 0);
    write_day(1, 2026, 12, 19, tank_file({trend_time(2026, 12, 19, 20, 0, 0)}));
    write_day(1, 2026, 12, 20, tank_file({far, ten + hour, ten + 2 * hour}));
    const scoped_file_fault opens(file_operation::open, 1000000, ".hst");
    // The window runs from 13:00 on the 20th back to 07:00 on the 19th. The record at 20:00 on the
    // 19th does not close it, so the 18th is tried as well; 20:00 on the 17th lies more than a day
    // before the begin.
    const RowRead read = rows(RowExport::files, 1, ten + 3 * hour, 1, 30.0, 100);
    ASSERT_EQ(read.count, 4);
    EXPECT_EQ(read.times[2], far);
    EXPECT_EQ(read.times[3], trend_time(2026, 12, 19, 20, 0, 0)) << "the day before, once";
    // The 20th, the 21st (for the next day's first record), the 19th and the 18th.
    EXPECT_EQ(opens.counted_calls(), 4);
}

// ---- the readers by storage kind ----

TEST_F(TrendFilesTest, RegistersByKindCheckTheGroupAndTheRowSizeWithoutTouchingTheCount) {
    write_day(1, 2026, 12, 20, tank_file({ten, ten + second}));
    struct Case {
        const char* what;
        int group;
        int values_per_row;
        int result;
        int count;
    };
    const Case cases[] = {
        {"file group", 1, 2, 1, 2},
        {"room for more", 1, 5, 1, 2},
        {"a value short", 1, 1, 0, 77},
        {"group 0", 0, 2, 0, 77},
        {"group beyond the table", 5, 2, 0, 77},
        {"database group", 2, 1, 0, 0},
        {"kind 2", 3, 1, 0, 77},
        {"QX historian", 4, 1, 0, 77},
    };
    for (const Case& item : cases) {
        // SetUp resets the counter once per test, so each case needs its own reset.
        database_table_opens = 0;
        const RowRead read = rows(RowExport::by_kind, item.group, ten, 0, 1.0, 10, nullptr, 0,
                                  item.values_per_row, 77);
        EXPECT_EQ(read.result, item.result) << item.what;
        EXPECT_EQ(read.count, item.count) << item.what;
        EXPECT_EQ(database_table_opens.load(), item.group == 2 ? 1 : 0) << item.what;
    }
}

TEST_F(TrendFilesTest, SamplesByKindReachTheDatabaseOrTraceOrGiveNothing) {
    write_day(1, 2026, 12, 20, tank_file({ten, ten + second}));
    struct Case {
        const char16_t* tag;
        int result;
        int opens;
        bool traced;
    };
    // Only the tag of kind 2 leaves a trace line. The QX tag, the tag without a trend and the
    // unknown name give result 0 in silence, without a database open.
    const Case cases[] = {
        {u"TANK", 1, 0, false}, {u"DEEP", 0, 1, false},  {u"CE", 0, 0, true},
        {u"QX", 0, 0, false},   {u"PLAIN", 0, 0, false}, {u"NOSUCH", 0, 0, false},
    };
    for (const Case& item : cases) {
        database_table_opens = 0;
        // A new capture for each case, so that the line traced for CE cannot count for the tags
        // after it.
        test_support::TraceCapture capture;
        const SampleRead read = samples(item.tag, ten, 0, 1.0, 10);
        const std::string name = test_support::to_utf8(item.tag);
        EXPECT_EQ(read.result, item.result) << name;
        EXPECT_EQ(database_table_opens.load(), item.opens) << name;
        EXPECT_EQ(capture.holds(u"TOLVA is not available for Windows CE"), item.traced) << name;
    }
}

TEST_F(TrendFilesTest, SecondsFormConvertsTheUtcTimeStraightBack) {
    // The autumn change of New York: 01:30 local happens twice; the second one is
    // 06:30 UTC. The seconds come back as they went in.
    const test_support::ScopedTimeZone new_york("America/New_York");
    // This is the second 01:30, five hours behind UTC; the first one was at 05:30 UTC. A
    // conversion by way of local time could take one for the other and be an hour off.
    const int64_t repeated = trend_time(2026, 11, 1, 6, 30, 0);
    test_support::write_trend_day_files(hst(), 1, tank_file({repeated, repeated + 10 * second}));
    const int start = static_cast<int>(repeated / second - 11644473600);
    TrendSampleSeconds read[4] = {};
    int count = 0;
    // 0.001 hours are 3.6 seconds, so the record ten seconds later is the first after the end and
    // closes the read. That gives two samples, one fewer than the maximum.
    ASSERT_EQ(TRGetSamples(read, &count, u"FLOW", start, 0, 0.001, 3, nullptr, 0), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(read[0].time, start);
    EXPECT_EQ(read[1].time, start + 10);
    EXPECT_EQ(read[1].value, 10.0f);
}

TEST_F(TrendFilesTest, FileColumnsAddToTheMapAndARepeatedNameKeepsItsLastColumn) {
    TrendFileSpec file_contents;
    // The literal is split because the b after \xe9 would otherwise be read as another hex digit
    // of the escape.
    file_contents.names = {"TANK",
                           "d\xe9"
                           "bit",
                           "TANK"};
    file_contents.records.push_back({ten, {1, 2, 3}});
    write_day(1, 2026, 12, 20, file_contents);
    // An entry from before the call, which must still be there afterwards: the reader adds to the
    // map and does not clear it.
    std::map<std::u16string, int> names{{u"KEPT", 9}};
    const FILETIME start = platform::u64_to_filetime(static_cast<uint64_t>(ten));
    ASSERT_EQ(TRGetTrendFileInfo2(1, &start, 0, 1.0, nullptr, nullptr, &names), 1);
    // Columns count from 0, so the second TANK is column 2 and replaces column 0. Names are stored
    // in capitals, and the accented letter is turned as well.
    const std::map<std::u16string, int> expected{{u"KEPT", 9}, {u"TANK", 2}, {u"D\u00c9BIT", 1}};
    EXPECT_EQ(names, expected);
    // A name relative to the application folder.
    std::filesystem::create_directories(tags.product.application_folder() / "batches");
    test_support::write_trend_file(tags.product.application_folder() / "batches" / "B1.hst",
                                   tank_file({ten}));
    std::map<std::u16string, int> batch;
    // The name differs from the file on disk in the case of its letters and uses a backslash, and
    // the file must be found all the same.
    EXPECT_EQ(TRGetTrendFileInfo(1, &start, 0, 1.0, nullptr, u"batches\\b1.HST", &batch), 1);
    EXPECT_EQ(batch.size(), 2u);
    // No group 7 has been set, so the call gives 0.
    EXPECT_EQ(TRGetTrendFileInfo2(7, &start, 0, 1.0, nullptr, nullptr, &batch), 0);
}

TEST_F(TrendFilesTest, FileColumnsByKindTakeADatabaseGroupsTagsAndNothingOfOtherKinds) {
    const FILETIME start = platform::u64_to_filetime(static_cast<uint64_t>(ten));
    std::map<std::u16string, int> names;
    EXPECT_EQ(TRGetTrendFileInfo2(2, &start, 0, 1.0, nullptr, nullptr, &names), 1);
    // The column is 0 although group_of numbers the tag's column 1: the map counts from 0 here
    // too.
    EXPECT_EQ(names, (std::map<std::u16string, int>{{u"DEEP", 0}}));
    // The kind 2 group, the QX group and a group number of 0 must leave the map empty as well as
    // give 0.
    for (int group : {3, 4, 0}) {
        std::map<std::u16string, int> none;
        EXPECT_EQ(TRGetTrendFileInfo2(group, &start, 0, 1.0, nullptr, nullptr, &none), 0) << group;
        EXPECT_TRUE(none.empty()) << group;
    }
}

TEST_F(TrendFilesTest, BatchRowsJoinARelativeNameWithTheApplicationFolder) {
    std::filesystem::create_directories(tags.product.application_folder() / "batches");
    test_support::write_trend_file(tags.product.application_folder() / "batches" / "B1.hst",
                                   tank_file({ten, ten + second}));
    // The file lies in a folder next to the history folder, not in it, so the read succeeds only
    // if the relative name is joined with the application folder.
    const RowRead read = rows(RowExport::batch, 1, ten, 0, 1.0, 10, u"batches\\B1.hst");
    ASSERT_EQ(read.count, 2);
    EXPECT_EQ(read.values[1][1], 10.0);
    EXPECT_EQ(rows(RowExport::batch, 1, ten, 0, 1.0, 10, u"").result, 0) << "a name is required";
}

} // namespace
} // namespace trend_files_test
