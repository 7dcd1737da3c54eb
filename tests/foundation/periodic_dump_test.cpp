// Periodic stack and complete dumps on a runtime started from a product folder, driven
// by an injected tick: their names, their ring logs, the numbering that continues the
// files in the folder (also past four digits, across a restart), the pruning to
// PeriodicHistorySize files, and the tick's wrap.
#include "exports/vx.h"
#include "foundation/dump_writer.h"
#include "foundation/periodic_dumps.h"
#include "foundation/startup.h"
#include "foundation/task_trace_buffer.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::ProductFolder;
using test_support::read_bytes;
using test_support::to_u16;
using test_support::to_utf8;
using test_support::utf16le_bytes;

namespace {

// The tests move this tick by hand, so a period of minutes or days passes without waiting. It sits
// at file scope because the tick source's lambda captures nothing, and it outlives each fixture,
// which is why start() sets it again.
std::atomic<uint32_t> injected_tick{0};

// Unsigned 32 bits, like the tick, so products such as 2 * minute are computed in 32 bits too.
// Spans near or beyond the tick's range need a 64-bit factor first, as in day further down.
constexpr uint32_t minute = 60000;

// Builds the [Dump] section that start() appends to the default application file. With
// PeriodAsMinutes=1 a period of 1 means 60000 ticks in these tests. The history is written as
// given, so 0 and negative values reach the runtime's own handling.
std::u16string dump_settings(int stack_minutes, int complete_minutes, int history,
                             int enabled = 1) {
    return to_u16("[Dump]\r\nEnablePeriodicDumps=" + std::to_string(enabled) +
                  "\r\nPeriodAsMinutes=1\r\nStackDumpPeriod=" + std::to_string(stack_minutes) +
                  "\r\nCompleteDumpPeriod=" + std::to_string(complete_minutes) +
                  "\r\nPeriodicHistorySize=" + std::to_string(history) +
                  "\r\nLogTasks=1\r\nLogTasksBufferSize=5\r\n");
}

class PeriodicDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before any start(), so that VXInitialize already runs on the injected tick.
        platform::set_tick_source_for_testing([] { return injected_tick.load(); });
    }

    // gtest runs this even when a failed ASSERT has left the test body early. The runtime is
    // stopped first, while its tick source and host path are still in place. Then the process-wide
    // settings are put back, so that the missing-writer switch, for one, doesn't reach the next
    // test.
    void TearDown() override {
        stop();
        platform::set_tick_source_for_testing({});
        platform::set_host_executable_path(u"");
        set_dump_writer_missing_for_testing(false);
    }

    // Starts the runtime at the tick with the [Dump] settings in the application file.
    void start(const std::u16string& settings, uint32_t tick) {
        // The tick must be set before VXInitialize, since the first period counts from the start:
        // started at 1000 with a period of one minute, the first dump is due at 61000.
        injected_tick = tick;
        product_.write_application_file(ProductFolder::default_application_file() + settings);
        platform::set_host_executable_path(path_text(product_.host_path()));
        // A failed ASSERT in a helper returns from the helper only, and the test body goes on.
        // started_ then stays false, so stop() won't shut down a runtime that never came up.
        ASSERT_EQ(VXInitialize(), 1);
        started_ = true;
    }

    // May be called repeatedly: tests that restart the runtime call it in their body, and TearDown
    // calls it again.
    void stop() {
        if (!started_)
            return;
        // The trace lines that trace_line() left behind are released before the runtime shuts
        // down. The calling thread may have no list, hence the null check.
        VXTraceClearTaskLists();
        if (CPtrList* ring = CallingThreadTraceList())
            DeleteTraceLines(*ring);
        ShutdownRuntime(GetVoxtaneApp());
        started_ = false;
    }

    // Runs the blink's call at the tick.
    void blink_at(uint32_t tick) {
        // The tick moves first, then the check runs directly on the test's thread, so the test can
        // look at the folder as soon as the call returns.
        injected_tick = tick;
        RunPeriodicDumps();
    }

    // The two bytes show up in the ring log as the hex text 1234, which the first test looks for
    // at the end of a line.
    static void trace_line() {
        const uint8_t bytes[] = {0x12, 0x34};
        TraceDataLogTask(-1, u"Read", bytes, sizeof bytes);
    }

    fs::path dump_folder() const { return product_.application_subfolder("web/Dump"); }

    // The names in the dump folder that start with the prefix, in order.
    std::vector<std::string> files_of(const std::string& prefix) const {
        // directory_iterator gives names in no particular order, so the set sorts them as text.
        // For equal dates that matches the numeric order only while the counters have the same
        // width: "10000" sorts before "9999".
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dump_folder())) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 can match only at the start of the name, so this is a
            // starts-with test.
            if (name.rfind(prefix, 0) == 0)
                names.insert(name);
        }
        return std::vector<std::string>(names.begin(), names.end());
    }

    // The numbers of the periodic files with the prefix and the extension.
    std::vector<int> numbers_of(const std::string& prefix, const std::u16string& extension) const {
        // The numbers come in the order of the names, not sorted by value. Names that
        // PeriodicFileNumber rejects with -1, such as WinDumpStack_notes.dmp, are left out, so
        // tests for those must check the file itself.
        std::vector<int> numbers;
        for (const std::string& name : files_of(prefix + "_")) {
            const int number = PeriodicFileNumber(to_u16(name), to_u16(prefix), extension);
            if (number >= 0)
                numbers.push_back(number);
        }
        return numbers;
    }

    // Plants a file as if an earlier run had left it. The numbering and pruning tests go by the
    // name; the content is never read back.
    void make_file(const std::string& name) const {
        test_support::write_bytes(dump_folder() / name, "earlier");
    }

    // gtest builds a new fixture for each test, but within one test the folder outlives stop() and
    // start(). The restart test depends on this to find its earlier files again.
    ProductFolder product_;
    bool started_ = false;
};

// Both ends are included: range(7, 16) holds ten numbers. It is empty when first is greater than
// last.
std::vector<int> range(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

// These patterns fix the counter at 0001, so they fit only the first file of a kind in a folder
// that had none. regex_match must cover the whole name, so anything extra before or after fails.
const std::regex stack_dump_name(R"(WinDumpStack_\d\d_\d\d_\d\d_\d\d_\d\d_0001\.dmp)");
const std::regex stack_log_name(R"(TcpServerStackLog_\d\d_\d\d_\d\d_\d\d_\d\d_0001\.log)");
const std::regex complete_dump_name(R"(WinDumpComplete_\d\d_\d\d_\d\d_\d\d_\d\d_0001\.dmp)");

TEST_F(PeriodicDumpTest, StackAndCompleteDumpsAtTheirPeriods) {
    start(dump_settings(1, 2, 10), 1000);
    trace_line();
    // One tick short of the period: 60999 against a due tick of 61000.
    blink_at(1000 + minute - 1);
    EXPECT_TRUE(files_of("WinDump").empty()) << "the period has not passed";

    blink_at(1000 + minute);
    const std::vector<std::string> dumps = files_of("WinDumpStack_");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(std::regex_match(dumps[0], stack_dump_name)) << dumps[0];
    const std::string dump = read_bytes(dump_folder() / dumps[0]);
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would end after VXDUMP. In the eight bytes after the magic, the byte at offset 12 is 0 for a
    // stack dump and 1 for a complete one, as the check at the end of this test shows.
    EXPECT_EQ(dump.substr(0, 16), std::string("VXDUMP\0\0\1\0\0\0\0\0\0\0", 16)) << "small";
    struct stat status {};
    ASSERT_EQ(stat((dump_folder() / dumps[0]).c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const std::vector<std::string> logs = files_of("TcpServerStackLog_");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(logs[0], stack_log_name)) << logs[0];
    const std::string log = read_bytes(dump_folder() / logs[0]);
    // The byte order mark of UTF-16LE, which is why the texts below are searched for as UTF-16LE
    // bytes.
    EXPECT_EQ(log.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(log.find(utf16le_bytes(u"::Start TCPServer Messages::")), std::string::npos);
    EXPECT_NE(log.find(utf16le_bytes(u",1234\r\n")), std::string::npos);
    EXPECT_NE(log.find(utf16le_bytes(u"::Finish Alarm Messages::")), std::string::npos)
        << "the log of a periodic dump is the full one";
    EXPECT_TRUE(files_of("WinDumpComplete_").empty());

    blink_at(1000 + minute + 10);
    EXPECT_EQ(files_of("WinDumpStack_").size(), 1u) << "the period starts again";

    // At 121000 both periods are due in the same call. The stack dump gets number 2 while the
    // complete dump gets 0001, so the two kinds are numbered separately.
    blink_at(1000 + 2 * minute);
    EXPECT_EQ(numbers_of("WinDumpStack", u".dmp"), (std::vector<int>{1, 2}));
    const std::vector<std::string> complete = files_of("WinDumpComplete_");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_TRUE(std::regex_match(complete[0], complete_dump_name)) << complete[0];
    EXPECT_EQ(read_bytes(dump_folder() / complete[0]).substr(8, 8),
              std::string("\1\0\0\0\1\0\0\0", 8))
        << "complete";
}

TEST_F(PeriodicDumpTest, NumberingContinuesAndOldFilesArePruned) {
    // Fifteen dumps and logs exist, so the new pair gets 16. With a history of 10, numbers 7 to 16
    // stay and 1 to 6 go, for dumps and logs alike.
    for (int n = 1; n <= 15; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", n);
        make_file(std::string("WinDumpStack_09_03_03_14_05_") + number + ".dmp");
        make_file(std::string("TcpServerStackLog_09_03_03_14_05_") + number + ".log");
    }
    make_file("WinDumpStack_09_03_03_14_05_007.dmp");
    make_file("WinDumpStack_notes.dmp");
    // The complete period of 600 minutes keeps complete dumps out of a test that runs for one
    // minute.
    start(dump_settings(1, 600, 10), 0);
    trace_line();
    blink_at(minute);

    EXPECT_EQ(numbers_of("WinDumpStack", u".dmp"), range(7, 16));
    EXPECT_EQ(numbers_of("TcpServerStackLog", u".log"), range(7, 16));
    EXPECT_TRUE(fs::exists(dump_folder() / "WinDumpStack_09_03_03_14_05_007.dmp"))
        << "three digits are not a file number";
    EXPECT_TRUE(fs::exists(dump_folder() / "WinDumpStack_notes.dmp"));
}

TEST_F(PeriodicDumpTest, CountersPastFourDigitsKeepTheirFilesInTheNumbering) {
    for (const char* number : {"9998", "9999"}) {
        make_file(std::string("WinDumpStack_26_01_01_00_00_") + number + ".dmp");
        make_file(std::string("TcpServerStackLog_26_01_01_00_00_") + number + ".log");
    }
    start(dump_settings(1, 600, 2), 0);
    trace_line();
    blink_at(minute);
    // 9998 is pruned as the oldest by number, although "10000" would sort before it as plain text.
    // The list comes out in this order because the new file carries a later date than 26_01_01.
    EXPECT_EQ(numbers_of("WinDumpStack", u".dmp"), (std::vector<int>{9999, 10000}));
    EXPECT_EQ(numbers_of("TcpServerStackLog", u".log"), (std::vector<int>{9999, 10000}));
    std::regex five_digits(R"(WinDumpStack_\d\d_\d\d_\d\d_\d\d_\d\d_10000\.dmp)");
    EXPECT_TRUE(std::regex_match(files_of("WinDumpStack_").back(), five_digits));

    // The next start counts from 0 again and must find 10000 in the folder.
    stop();
    // The first period of the new run counts from its own start tick, so the dump is due at minute
    // 6. Continuing with 10001 shows that a five-digit number in the folder is recognized.
    start(dump_settings(1, 600, 2), 5 * minute);
    trace_line();
    blink_at(6 * minute);
    EXPECT_EQ(numbers_of("WinDumpStack", u".dmp"), (std::vector<int>{10000, 10001}));
    EXPECT_EQ(numbers_of("TcpServerStackLog", u".log"), (std::vector<int>{10000, 10001}));
}

TEST_F(PeriodicDumpTest, DumpTimesAreComparedByTheDifferenceOfTicks) {
    struct Case {
        const char* what;
        uint32_t tick;
        size_t dumps;
    };
    // The last dump tick is just before the wrap; last + period wraps to 0x0000DA60.
    constexpr uint32_t start_tick = 0xFFFF0000u;
    const Case cases[] = {
        {"4 s after, before the wrap", 0xFFFF1000u, 0},
        {"one tick short, after the wrap", start_tick + minute - 1, 0},
        {"the period, after the wrap", start_tick + minute, 1},
        {"4 s later", start_tick + minute + 0x1000, 1},
    };
    start(dump_settings(1, 600, 10), start_tick);
    // One runtime serves all the rows, so the ticks must stay in order and dumps is the total so
    // far, not the number made by that blink.
    for (const Case& c : cases) {
        blink_at(c.tick);
        EXPECT_EQ(files_of("WinDumpStack_").size(), c.dumps) << c.what;
    }
}

// 72000 minutes (1200 hours, 50 days) lie beyond the 32-bit tick's 49.7 days: the blink
// sees the tick wrap on the way and the dump still comes at 50 days, not at the
// wrapped 6.95 hours nor never.
TEST_F(PeriodicDumpTest, PeriodsLongerThanTheTickRange) {
    // The ull suffix makes the product 64 bits wide. Fifty days are 4,320,000,000 ms, more than
    // the 4,294,967,295 that 32 bits can hold.
    constexpr uint64_t day = 24ull * 60 * minute;
    constexpr uint32_t start_tick = 1000;
    struct Case {
        const char* what;
        uint64_t since_start;
        size_t dumps;
    };
    // Each row guards against a different mistake. Seven hours lies just past the wrapped period
    // of 6.95 hours, and 30 days is past 2^31 ms, where a signed difference would turn negative.
    // The blinks are never more than 25 days apart, well within one turn of the tick; a gap longer
    // than a full turn couldn't be told from a short one.
    const Case cases[] = {
        {"7 hours", 7 * 60 * minute, 0},
        {"10 days", 10 * day, 0},
        {"20 days", 20 * day, 0},
        {"30 days, past half the tick's range", 30 * day, 0},
        {"40 days", 40 * day, 0},
        {"49 days", 49 * day, 0},
        {"the tick wrapped", 49 * day + 20 * 60 * minute, 0},
        {"one millisecond short of 50 days", 50 * day - 1, 0},
        {"50 days", 50 * day, 1},
        {"75 days", 75 * day, 1},
        {"a day short of the next period", 99 * day, 1},
        {"100 days", 100 * day, 2},
    };
    start(dump_settings(72000, 0, 10), start_tick);
    for (const Case& c : cases) {
        // The cast keeps the low 32 bits, as a real tick would: 50 days after the start gives
        // 4,320,001,000, which becomes 25,033,704.
        blink_at(static_cast<uint32_t>(start_tick + c.since_start));
        EXPECT_EQ(files_of("WinDumpStack_").size(), c.dumps) << c.what;
    }
}

// A history of 0 or less keeps the dump and the log just written (and only them).
TEST_F(PeriodicDumpTest, HistoryOfZeroOrLessKeepsTheNewestFiles) {
    // 0 and -3 must give the same result as 1, so one set of expectations serves all three.
    for (const int history : {0, -3, 1}) {
        SCOPED_TRACE(history);
        // The planted number 4 makes the first dump number 5, and its disappearance shows that
        // pruning reaches files from before the start.
        make_file("WinDumpStack_09_03_03_14_05_0004.dmp");
        make_file("TcpServerStackLog_09_03_03_14_05_0004.log");
        start(dump_settings(1, 0, history), 0);
        trace_line();
        blink_at(minute);
        EXPECT_EQ(numbers_of("WinDumpStack", u".dmp"), (std::vector<int>{5}));
        EXPECT_EQ(numbers_of("TcpServerStackLog", u".log"), (std::vector<int>{5}));
        trace_line();
        blink_at(2 * minute);
        EXPECT_EQ(numbers_of("WinDumpStack", u".dmp"), (std::vector<int>{6}));
        EXPECT_EQ(numbers_of("TcpServerStackLog", u".log"), (std::vector<int>{6}));
        stop();
        // Without this clean-up, number 6 would remain and the next round would continue with 7
        // instead of 5. files_of returns a finished list, so removing files doesn't disturb a
        // running directory iteration.
        for (const std::string& name : files_of("WinDumpStack_"))
            fs::remove(dump_folder() / name);
        for (const std::string& name : files_of("TcpServerStackLog_"))
            fs::remove(dump_folder() / name);
    }
}

TEST_F(PeriodicDumpTest, NothingWhenDisabledOrWithoutAPeriod) {
    struct Case {
        const char* what;
        std::u16string settings;
    };
    // The first row has valid periods, so only the switch holds the dumps back; the second is
    // switched on, so only the zero periods do. Ten minutes would otherwise be more than enough
    // for both kinds.
    const Case cases[] = {
        {"periodic dumps off", dump_settings(1, 1, 10, 0)},
        {"both periods 0", dump_settings(0, 0, 10)},
    };
    for (const Case& c : cases) {
        start(c.settings, 0);
        trace_line();
        blink_at(10 * minute);
        EXPECT_TRUE(files_of("WinDump").empty()) << c.what;
        // The short prefix covers the stack logs and the complete logs together.
        EXPECT_TRUE(files_of("TcpServer").empty()) << c.what;
        stop();
    }
}

TEST_F(PeriodicDumpTest, MissingWriterIsReportedInTheDiagnosticLog) {
    start(dump_settings(1, 600, 10), 0);
    // Set after the start, so the runtime comes up normally and only the dump itself meets the
    // missing writer. TearDown clears it.
    set_dump_writer_missing_for_testing(true);
    blink_at(minute);
    EXPECT_TRUE(files_of("WinDumpStack_").empty());
    const fs::path diagnostic_log = dump_folder() / "Dump.txt";
    // ASSERT rather than EXPECT, since reading the file below makes sense only if it exists.
    ASSERT_TRUE(fs::exists(diagnostic_log));
    EXPECT_NE(read_bytes(diagnostic_log)
                  .find(utf16le_bytes(u"Dump could not be generated, the maximum number of dump "
                                      u"files was probably exceeded")),
              std::string::npos);
}

// Years after 2000 appear as two digits, 2009 as 09, while 2000 and earlier are written with four.
// The counter is padded to at least four digits and never cut: 7 becomes 0007, 12345 stays as it
// is. The folder is passed with its closing slash.
TEST(PeriodicFileNameTest, NamesShowTheTimeAndTheCounter) {
    struct Case {
        const char* what;
        const char16_t* prefix;
        PeriodicDumpTime time;
        int counter;
        const char16_t* extension;
        std::u16string name;
    };
    const Case cases[] = {
        {"3 March 2009 14:05, counter 7",
         u"WinDumpStack",
         {2009, 3, 3, 14, 5},
         7,
         u".dmp",
         u"/d/WinDumpStack_09_03_03_14_05_0007.dmp"},
        {"a log name",
         u"TcpServerCompleteLog",
         {2026, 12, 31, 23, 59},
         42,
         u".log",
         u"/d/TcpServerCompleteLog_26_12_31_23_59_0042.log"},
        {"the year 2000 is written whole",
         u"WinDumpStack",
         {2000, 1, 2, 3, 4},
         1,
         u".dmp",
         u"/d/WinDumpStack_2000_01_02_03_04_0001.dmp"},
        {"a year before 2000",
         u"WinDumpStack",
         {1999, 1, 2, 3, 4},
         1,
         u".dmp",
         u"/d/WinDumpStack_1999_01_02_03_04_0001.dmp"},
        {"a counter of five digits",
         u"WinDumpComplete",
         {2026, 1, 1, 0, 0},
         12345,
         u".dmp",
         u"/d/WinDumpComplete_26_01_01_00_00_12345.dmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeriodicFileName(u"/d/", c.prefix, c.time, c.counter, c.extension), c.name)
            << c.what;
}

// A name counts only with the prefix, five two-digit fields, a counter of four to nine digits and
// the extension at the very end; letter case doesn't matter. Nine digits are at most 999,999,999,
// which fits a 32-bit int, while ten might not. Other names give -1, which numbers_of filters out.
TEST(PeriodicFileNameTest, NumbersOfNames) {
    struct Case {
        const char* what;
        const char16_t* name;
        int number;
    };
    const Case cases[] = {
        {"four digits", u"WinDumpStack_09_03_03_14_05_0007.dmp", 7},
        {"five digits", u"WinDumpStack_26_01_01_00_00_10000.dmp", 10000},
        {"nine digits", u"WinDumpStack_26_01_01_00_00_123456789.dmp", 123456789},
        {"letters in another case", u"winDUMPstack_09_03_03_14_05_0012.DMP", 12},
        {"three digits", u"WinDumpStack_09_03_03_14_05_007.dmp", -1},
        {"ten digits", u"WinDumpStack_26_01_01_00_00_1234567890.dmp", -1},
        {"a field missing", u"WinDumpStack_09_03_03_14_0007.dmp", -1},
        {"a letter in a field", u"WinDumpStack_09_03_x3_14_05_0007.dmp", -1},
        {"another prefix", u"WinDumpComplete_09_03_03_14_05_0007.dmp", -1},
        {"another extension", u"WinDumpStack_09_03_03_14_05_0007.log", -1},
        {"something after the extension", u"WinDumpStack_09_03_03_14_05_0007.dmp.bak", -1},
        {"the prefix alone", u"WinDumpStack.dmp", -1},
    };
    // The prefix is passed without its underscore, so the function itself must expect the
    // separator that follows.
    for (const Case& c : cases)
        EXPECT_EQ(PeriodicFileNumber(c.name, u"WinDumpStack", u".dmp"), c.number) << c.what;
}

} // namespace
