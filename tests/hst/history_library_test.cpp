// Our "PelHst.dll": real day files in a temporary history folder converted into text
// files through the library's entry points, under a fixed zone (Europe/Berlin, UTC+1 in
// December), with the tests waiting for each conversion to end; the answers for bad
// arguments; one conversion at a time, and the target replaced whole, shown with a file
// operation of the conversion held or failed.
#include "platform/fault_injection.h"
#include "platform/history_library_forms.h"
#include "platform/module_table.h"
#include "siblings/hst/history_library.h"

#include "tests/support/product_folder.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/trend_history_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::path_text;
using test_support::read_bytes;
using test_support::trend_file_name;
using test_support::trend_time;
using test_support::TrendFileSpec;
using test_support::TrendRecordSpec;

// Trend times count units of 100 nanoseconds, so half a second is 500 * 10,000 = 5,000,000 units
// added to a `trend_time` value.
constexpr int64_t units_per_millisecond = 10'000;
// The UTF-8 byte-order mark. The expected texts below leave it out, and the comparisons put it in
// front.
const std::string byte_order_mark = "\xEF\xBB\xBF";

// The start of a window as Hst2Txt takes it: a local date and time.
struct LocalStart {
    // Month and day count from 1 here, as a reader writes them; `start()` shifts year and month to
    // the form the entry point takes. The order of the fields matters, because the tests fill them
    // by position, as in {2026, 12, 20, 10, 0, 0}.
    int year = 2026;
    int month = 12;
    int day = 20;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// The arguments of one Hst2Txt call. The defaults form a request the library accepts, one hour
// from local midnight of 20 December 2026, so a refusal test can spoil a single field and know
// which one caused the answer.
struct Conversion {
    int group = 1;
    LocalStart start;
    float duration = 1.0f;
    std::u16string target = u"out.txt"; // relative: in the history folder
    char16_t separator = u'\t';
    int milliseconds = 0;
    int interval = 0;
    std::u16string folder; // empty: the test's history folder
};

// A window of group 1 (or `group`) into "out.txt" of the history folder.
Conversion window(LocalStart start, float duration, char16_t separator = u'\t',
                  int milliseconds = 0, int interval = 0, int group = 1) {
    // Target and folder keep their defaults, so the text lands in the "out.txt" that `convert()`
    // reads back.
    Conversion conversion;
    conversion.group = group;
    conversion.start = start;
    conversion.duration = duration;
    conversion.separator = separator;
    conversion.milliseconds = milliseconds;
    conversion.interval = interval;
    return conversion;
}

// Reaches the library as a caller of the DLL would, by module name and entry points, and gives the
// tests a history folder under a fixed time zone. `start()` sends a request and returns at once
// with the answer; `convert()` also waits for the library's thread and reads the result.
// `other_files()` then shows whether anything besides the day files was left behind.
class HistoryLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes before the load, which asks for the library by name.
        RegisterHistoryLibrary();
        module_ = platform::load_module(u"PelHst.dll");
        ASSERT_NE(module_, 0u);
        convert_ =
            platform::from_entry_point<Hst2TxtEntry>(platform::get_entry_point(module_, "Hst2Txt"));
        is_running_ = platform::from_entry_point<HstIsRunningEntry>(
            platform::get_entry_point(module_, "HstIsRunning"));
        // A fatal failure in SetUp keeps the test body from running, so no test calls through a
        // null entry point.
        ASSERT_NE(convert_, nullptr);
        ASSERT_NE(is_running_, nullptr);
        std::filesystem::create_directories(hst());
    }
    void TearDown() override {
        // A conversion may still be running when a test ends early. Waiting here keeps its thread
        // from outliving the module, and also the folder and the time zone, which the fixture's
        // members give up after TearDown.
        WaitForHistoryConversion();
        platform::free_module(module_);
    }

    std::filesystem::path hst() const { return folder_ / "hst"; }
    // The folder as the runtime hands it over: a closing backslash and a blank.
    std::u16string folder_argument() const { return path_text(hst()) + u"\\ "; }

    // Starts the conversion and answers what Hst2Txt answered.
    int start(const Conversion& conversion) const {
        // Year and month go over as in the C `tm` structure: years since 1900 and months from 0,
        // so December 2026 becomes 126 and 11, and the test value month 0 arrives as -1. An empty
        // `folder` stands for the test's own history folder, so a folder without a name has to be
        // tested with blanks. The temporary folder string lives until the call returns.
        return convert_(conversion.group, conversion.start.year - 1900, conversion.start.month - 1,
                        conversion.start.day, conversion.start.hours, conversion.start.minutes,
                        conversion.start.seconds, conversion.duration, conversion.target.c_str(),
                        conversion.separator,
                        (conversion.folder.empty() ? folder_argument() : conversion.folder).c_str(),
                        conversion.milliseconds, u"", conversion.interval);
    }
    // Runs the conversion to its end; the text it wrote (empty when none).
    std::string convert(const Conversion& conversion) const {
        // EXPECT rather than ASSERT, because gtest's fatal checks can't be used in a function that
        // returns a value.
        EXPECT_EQ(start(conversion), hst_started);
        WaitForHistoryConversion();
        EXPECT_EQ(is_running_(), 0);
        // Reads "out.txt" whatever the conversion's target is. A file from an earlier run is
        // returned as it stands if the conversion fails to replace it; the test of refused writes
        // relies on that, while a table of cases may have to remove the file first.
        const std::filesystem::path target = hst() / "out.txt";
        return std::filesystem::exists(target) ? read_bytes(target) : std::string();
    }
    // The files in the history folder other than the day files.
    std::vector<std::string> other_files() const {
        // The order of a directory iterator is unspecified. The names are not sorted, which is
        // enough while the tests expect at most one; a test expecting more must sort them.
        // Subfolders are neither entered nor listed.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(hst()))
            if (entry.is_regular_file() && entry.path().extension() != ".hst")
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Two columns, so the records passed in carry two values each.
    static TrendFileSpec tank_and_flow(const std::vector<TrendRecordSpec>& records,
                                       int version = 3) {
        TrendFileSpec file_contents;
        file_contents.version = version;
        file_contents.names = {"TANK", "FLOW"};
        file_contents.records = records;
        return file_contents;
    }

    // Declared first and so destroyed last: the zone stays in force until the temporary folder and
    // the other members are gone.
    test_support::ScopedTimeZone berlin_{"Europe/Berlin"};
    test_support::TemporaryFolder folder_;
    platform::ModuleHandle module_ = 0;
    Hst2TxtEntry* convert_ = nullptr;
    HstIsRunningEntry* is_running_ = nullptr;
};

// Records of group 1 around midnight of 2026-12-20 (local), written into their day files.
void write_evening_and_morning(const std::filesystem::path& hst, int version = 3) {
    // The values are chosen for the edges of a window from 10:00 to 11:00 local. The -1 row lies
    // one second before it and the 5 row exactly at its end, so neither may appear. Two rows share
    // the second 10:00:00, half a second apart, for the milliseconds and interval cases. -1.5e40
    // fits a double but not a float. The last two rows fall at 23:30 local and at 00:15 of the
    // next day, so they belong to different day files.
    TrendFileSpec file_contents;
    file_contents.version = version;
    file_contents.names = {"TANK", "FLOW"};
    // UTC times: local is an hour later.
    file_contents.records = {
        {trend_time(2026, 12, 20, 8, 59, 59), {-1.0, -1.0}},
        {trend_time(2026, 12, 20, 9, 0, 0), {1.0, 2.5}},
        {trend_time(2026, 12, 20, 9, 0, 0) + 500 * units_per_millisecond, {2.0, 0.1}},
        {trend_time(2026, 12, 20, 9, 0, 4), {3.0, -1.5e40}},
        {trend_time(2026, 12, 20, 9, 30, 0), {4.0, 1e-7}},
        {trend_time(2026, 12, 20, 10, 0, 0), {5.0, 5.0}},
        {trend_time(2026, 12, 20, 22, 30, 0), {6.0, 6.0}},
        {trend_time(2026, 12, 20, 23, 15, 0), {7.0, 7.0}},
    };
    test_support::write_trend_day_files(hst, 1, file_contents);
}

TEST_F(HistoryLibraryTest, WritesTheSamplesOfTheWindowInLocalTime) {
    write_evening_and_morning(hst());
    write_evening_and_morning(hst() / "v2", 2);
    struct Case {
        const char* what;
        Conversion conversion;
        bool version_2;
        std::string text; // after the byte-order mark
    };
    // Durations are in hours. 0.001 is 3.6 seconds and leaves out the row at 10:00:04; 0.01 is 36
    // seconds and takes it in; 1.5 from 23:00 reaches 00:30 and so the second day file. With an
    // interval of 4, the row at 10:00:00.500 is dropped because it comes half a second after the
    // last one kept, while 10:00:04 is exactly 4 seconds later and stays. In version 2, -1.5e40
    // has become -inf, yet 0.1 still prints as 0.1 and not with the digits of a widened float.
    const std::vector<Case> cases = {
        {"one day: the window's first instant in, its end out",
         window({2026, 12, 20, 10, 0, 0}, 1.0f), false,
         "Date\tTime\tTANK\tFLOW\r\n"
         "2026-12-20\t10:00:00\t1\t2.5\r\n"
         "2026-12-20\t10:00:00\t2\t0.1\r\n"
         "2026-12-20\t10:00:04\t3\t-1.5e+40\r\n"
         "2026-12-20\t10:30:00\t4\t1e-07\r\n"},
        {"across midnight: two day files, the separator given, milliseconds",
         window({2026, 12, 20, 23, 0, 0}, 1.5f, u';', 1), false,
         "Date;Time;TANK;FLOW\r\n"
         "2026-12-20;23:30:00.000;6;6\r\n"
         "2026-12-21;00:15:00.000;7;7\r\n"},
        {"milliseconds kept", window({2026, 12, 20, 10, 0, 0}, 0.001f, u',', 1), false,
         "Date,Time,TANK,FLOW\r\n"
         "2026-12-20,10:00:00.000,1,2.5\r\n"
         "2026-12-20,10:00:00.500,2,0.1\r\n"},
        {"an interval keeps one sample per 4 seconds",
         window({2026, 12, 20, 10, 0, 0}, 1.0f, u'\t', 0, 4), false,
         "Date\tTime\tTANK\tFLOW\r\n"
         "2026-12-20\t10:00:00\t1\t2.5\r\n"
         "2026-12-20\t10:00:04\t3\t-1.5e+40\r\n"
         "2026-12-20\t10:30:00\t4\t1e-07\r\n"},
        {"version-2 files hold floats", window({2026, 12, 20, 10, 0, 0}, 0.01f), true,
         "Date\tTime\tTANK\tFLOW\r\n"
         "2026-12-20\t10:00:00\t1\t2.5\r\n"
         "2026-12-20\t10:00:00\t2\t0.1\r\n"
         "2026-12-20\t10:00:04\t3\t-inf\r\n"},
        {"no day file in the window: the header alone", window({2026, 12, 22, 0, 0, 0}, 48.0f),
         false, "Date\tTime\r\n"},
        {"another group's files are not read",
         window({2026, 12, 20, 10, 0, 0}, 1.0f, u'\t', 0, 0, 2), false, "Date\tTime\r\n"},
    };
    for (const Case& item : cases) {
        // Without this, a conversion that wrote nothing would be judged by the text of the case
        // before.
        std::filesystem::remove(hst() / "out.txt");
        Conversion conversion = item.conversion;
        if (item.version_2) {
            // The target is a full path here, since a relative one would land in the "v2" folder,
            // where `convert()` does not look. The closing slash also tries another form of folder
            // than the backslash and blank of `folder_argument()`.
            conversion.folder = path_text(hst() / "v2") + u"/";
            conversion.target = path_text(hst() / "out.txt");
        }
        EXPECT_EQ(convert(conversion), byte_order_mark + item.text) << item.what;
    }
    // No temporary file may remain beside the target after any of the conversions.
    EXPECT_EQ(other_files(), std::vector<std::string>{"out.txt"});
}

// The window runs from 23:00 to 01:00 local and touches two day files. One of them is spoiled or
// reshaped per case, and the other shows that the conversion went on.
TEST_F(HistoryLibraryTest, PassesOverDamagedDayFilesAndKeepsTheFirstFilesColumns) {
    // Local 23:30 and 23:45 on the 20th, 00:15 on the 21st.
    const TrendFileSpec evening =
        tank_and_flow({{trend_time(2026, 12, 20, 22, 30, 0), {6.0, 6.0}},
                       {trend_time(2026, 12, 20, 22, 45, 0), {8.0, 8.0}}});
    const TrendFileSpec morning =
        tank_and_flow({{trend_time(2026, 12, 20, 23, 15, 0), {7.0, 7.0}}});
    // Takes the day by value, so the change stays within its case and the sound `evening` and
    // `morning` can be used again.
    auto changed = [](TrendFileSpec file_contents, auto change) {
        change(file_contents);
        return file_contents;
    };
    // A passed-over evening file gives no rows and no error; the header then comes from the
    // morning file.
    const std::string morning_alone = "Date\tTime\tTANK\tFLOW\r\n"
                                      "2026-12-21\t00:15:00\t7\t7\r\n";
    struct Case {
        const char* what;
        TrendFileSpec evening;
        TrendFileSpec morning;
        size_t evening_bytes_cut;
        std::string text; // after the byte-order mark
    };
    // The bad sizes sit just outside the limits: 4097 is one above 4096, and 23 is one byte short
    // of the 24 that a version 3 record needs for an 8-byte time and two 8-byte values.
    const std::vector<Case> cases = {
        {"record size 0", changed(evening, [](TrendFileSpec& f) { f.record_size = 0; }), morning, 0,
         morning_alone},
        {"record size above 4096", changed(evening, [](TrendFileSpec& f) { f.record_size = 4097; }),
         morning, 0, morning_alone},
        {"record too short for its values",
         changed(evening, [](TrendFileSpec& f) { f.record_size = 23; }), morning, 0, morning_alone},
        {"first record beyond the file",
         changed(evening,
                 [](TrendFileSpec& f) {
                     f.first_record_offset = 60000;
                     f.records_after_names = true;
                 }),
         morning, 0, morning_alone},
        {"unknown version", changed(evening, [](TrendFileSpec& f) { f.version_word = 4; }), morning,
         0, morning_alone},
        {"no tag", changed(evening, [](TrendFileSpec& f) { f.tag_count = 0; }), morning, 0,
         morning_alone},
        {"too few name pairs",
         changed(evening, [](TrendFileSpec& f) { f.name_text = "TANK\tTank\t"; }), morning, 0,
         morning_alone},
        {"name text beyond the file",
         changed(evening, [](TrendFileSpec& f) { f.name_length = 60000; }), morning, 0,
         morning_alone},
        {"the last record cut short", evening, morning, 1,
         "Date\tTime\tTANK\tFLOW\r\n"
         "2026-12-20\t23:30:00\t6\t6\r\n"
         "2026-12-21\t00:15:00\t7\t7\r\n"},
        {"a later day with fewer columns is not read", evening,
         changed(morning,
                 [](TrendFileSpec& f) {
                     // Names and values shrink together, so the file itself is sound and the
                     // missing second column is the sole reason to pass it over.
                     f.names = {"TANK"};
                     f.records[0].values = {7.0};
                 }),
         0,
         "Date\tTime\tTANK\tFLOW\r\n"
         "2026-12-20\t23:30:00\t6\t6\r\n"
         "2026-12-20\t23:45:00\t8\t8\r\n"},
        {"a later day with more columns gives the first day's", evening,
         changed(morning,
                 [](TrendFileSpec& f) {
                     f.names = {"TANK", "FLOW", "LEVEL"};
                     // The 9 belongs to the third column, which the first day's header lacks, so
                     // it must not show up in the text.
                     f.records[0].values = {7.0, 7.0, 9.0};
                 }),
         0,
         "Date\tTime\tTANK\tFLOW\r\n"
         "2026-12-20\t23:30:00\t6\t6\r\n"
         "2026-12-20\t23:45:00\t8\t8\r\n"
         "2026-12-21\t00:15:00\t7\t7\r\n"},
    };
    for (const Case& item : cases) {
        // Both day files are written anew for each case, so no damage carries over. Cutting one
        // byte leaves the 23:45 record incomplete: it is dropped, while the whole 23:30 record
        // before it is kept.
        std::string evening_bytes = test_support::trend_file_bytes(item.evening);
        evening_bytes.resize(evening_bytes.size() - item.evening_bytes_cut);
        test_support::write_bytes(hst() / trend_file_name(1, 2026, 12, 20), evening_bytes);
        test_support::write_trend_file(hst() / trend_file_name(1, 2026, 12, 21), item.morning);
        EXPECT_EQ(convert(window({2026, 12, 20, 23, 0, 0}, 2.0f)), byte_order_mark + item.text)
            << item.what;
    }
}

TEST_F(HistoryLibraryTest, RefusesBadArgumentsWithoutStartingAnything) {
    // With day files in place, a request let through by mistake would have rows to write and leave
    // a target that the check of the folder finds.
    write_evening_and_morning(hst());
    auto with = [](auto change) {
        Conversion conversion;
        change(conversion);
        return conversion;
    };
    struct Case {
        const char* what;
        Conversion conversion;
        int answer;
    };
    // 30 February has each field within its own range, so it takes a calendar check to refuse it.
    // The duration limit is 100 years of 365.25 days: 36,525 * 24 = 876,600 hours, and 876,601 is
    // one hour above; a float holds both exactly.
    const std::vector<Case> cases = {
        {"group 0", with([](Conversion& c) { c.group = 0; }), hst_bad_group},
        {"month 13", with([](Conversion& c) { c.start.month = 13; }), hst_bad_start},
        {"month 0", with([](Conversion& c) { c.start.month = 0; }), hst_bad_start},
        {"30 February", with([](Conversion& c) { c.start = {2026, 2, 30, 0, 0, 0}; }),
         hst_bad_start},
        {"day 0", with([](Conversion& c) { c.start.day = 0; }), hst_bad_start},
        {"hour 24", with([](Conversion& c) { c.start.hours = 24; }), hst_bad_start},
        {"minute 60", with([](Conversion& c) { c.start.minutes = 60; }), hst_bad_start},
        {"second 60", with([](Conversion& c) { c.start.seconds = 60; }), hst_bad_start},
        {"duration 0", with([](Conversion& c) { c.duration = 0.0f; }), hst_bad_duration},
        {"negative duration", with([](Conversion& c) { c.duration = -1.0f; }), hst_bad_duration},
        {"duration not a number", with([](Conversion& c) { c.duration = std::nanf(""); }),
         hst_bad_duration},
        {"duration above 100 years", with([](Conversion& c) { c.duration = 876'601.0f; }),
         hst_bad_duration},
        {"empty target", with([](Conversion& c) { c.target.clear(); }), hst_no_target},
        {"blank history folder", with([](Conversion& c) { c.folder = u" \t "; }),
         hst_no_history_folder},
        {"separator NUL", with([](Conversion& c) { c.separator = u'\0'; }), hst_bad_separator},
        {"separator LF", with([](Conversion& c) { c.separator = u'\n'; }), hst_bad_separator},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(start(item.conversion), item.answer) << item.what;
        EXPECT_EQ(is_running_(), 0) << item.what;
    }
    // The strings of a `Conversion` are never null, so null pointers need direct calls. 126 and 11
    // are December 2026 in the entry point's form.
    EXPECT_EQ(convert_(1, 126, 11, 20, 10, 0, 0, 1.0f, nullptr, u'\t', folder_argument().c_str(), 0,
                       u"", 0),
              hst_no_target);
    EXPECT_EQ(convert_(1, 126, 11, 20, 10, 0, 0, 1.0f, u"out.txt", u'\t', nullptr, 0, u"", 0),
              hst_no_history_folder);
    EXPECT_EQ(other_files(), std::vector<std::string>{});
    // The largest values of each field are in range.
    EXPECT_FALSE(convert(with([](Conversion& c) {
                     // The window starts after the last day file, so the text has no rows; being
                     // non-empty is enough to show that the request was accepted and carried out.
                     c.start = {2026, 12, 31, 23, 59, 59};
                     c.duration = 876'600.0f;
                 })).empty());
}

// The conversion runs on the library's thread: held inside a file operation by the test.
using HistoryLibraryThreads = HistoryLibraryTest;

TEST_F(HistoryLibraryThreads, OneConversionRunsAtATime) {
    write_evening_and_morning(hst());
    const Conversion first = window({2026, 12, 20, 23, 0, 0}, 2.0f);
    // The same window as the first, so the two texts must be equal and the file name alone tells
    // which request ran.
    Conversion second = first;
    second.target = u"second.txt";
    {
        // Holding the thread at the opening of a day file makes the overlap certain; otherwise the
        // first conversion could end before the second call is made.
        platform::scoped_file_pause day_file_open(platform::file_operation::open, 1, ".hst");
        // Fatal on failure, because the wait below would be for a conversion that never began.
        ASSERT_EQ(start(first), hst_started);
        day_file_open.WaitUntilHeld();
        EXPECT_EQ(is_running_(), 1);
        EXPECT_EQ(start(second), hst_busy);
        // The release must come before the wait, which could not end while the thread is held.
        day_file_open.Release();
        WaitForHistoryConversion();
    }
    EXPECT_EQ(is_running_(), 0);
    // A request answered with `hst_busy` is dropped and not queued: once the first has ended there
    // is still no "second.txt".
    EXPECT_EQ(other_files(), std::vector<std::string>{"out.txt"});
    const std::string first_text = byte_order_mark + "Date\tTime\tTANK\tFLOW\r\n"
                                                     "2026-12-20\t23:30:00\t6\t6\r\n"
                                                     "2026-12-21\t00:15:00\t7\t7\r\n";
    EXPECT_EQ(read_bytes(hst() / "out.txt"), first_text);
    // Once the first has ended, the next one starts.
    ASSERT_EQ(start(second), hst_started);
    // `convert()` would not serve here, since it reads "out.txt" and this text goes to
    // "second.txt".
    WaitForHistoryConversion();
    EXPECT_EQ(read_bytes(hst() / "second.txt"), first_text);
}

TEST_F(HistoryLibraryThreads, TheTargetIsReplacedWholeOrNotAtAll) {
    write_evening_and_morning(hst());
    // Known old content makes a missing, partly written or wrongly replaced target visible.
    test_support::write_bytes(hst() / "out.txt", "old text");
    const Conversion conversion = window({2026, 12, 20, 23, 0, 0}, 2.0f);
    const std::string new_text = byte_order_mark + "Date\tTime\tTANK\tFLOW\r\n"
                                                   "2026-12-20\t23:30:00\t6\t6\r\n"
                                                   "2026-12-21\t00:15:00\t7\t7\r\n";
    struct Case {
        const char* what;
        platform::file_operation failing;
    };
    // The text goes into a ".tmp" file that is then renamed over the target, so these two cases
    // fail the steps before and at the replacement.
    for (const Case& item : {Case{"a refused write", platform::file_operation::write},
                             Case{"a refused rename", platform::file_operation::rename}}) {
        // Lives for one pass of the loop, so one case's fault can't reach the next.
        platform::scoped_file_fault fault(item.failing, 1, ".tmp");
        // Hst2Txt still answers `hst_started`, as `convert()` checks: the failure comes later, on
        // the library's thread, and shows only in the unchanged target.
        EXPECT_EQ(convert(conversion), "old text") << item.what;
        // Without this, the old text could also mean that the conversion never reached the failing
        // operation.
        EXPECT_TRUE(fault.fired()) << item.what;
        // A failed conversion must remove its temporary file as well.
        EXPECT_EQ(other_files(), std::vector<std::string>{"out.txt"}) << item.what;
    }
    {
        // While the text is being written, the target still holds the old one.
        platform::scoped_file_pause text_write(platform::file_operation::write, 1, ".tmp");
        ASSERT_EQ(start(conversion), hst_started);
        text_write.WaitUntilHeld();
        // A reader that opens the target during a conversion finds the complete old text, never a
        // part of the new one.
        EXPECT_EQ(read_bytes(hst() / "out.txt"), "old text");
        text_write.Release();
        WaitForHistoryConversion();
    }
    // The same request succeeds once the faults are gone, so an earlier failure does not block
    // later conversions.
    EXPECT_EQ(read_bytes(hst() / "out.txt"), new_text);
    EXPECT_EQ(other_files(), std::vector<std::string>{"out.txt"});
}

} // namespace
