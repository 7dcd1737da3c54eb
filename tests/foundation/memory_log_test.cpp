// The memory log "Dump/MemoryLog.csv" and the memory figures behind it: the header and
// row texts, the parsing of /proc/meminfo and /proc/self/status, the figures of this
// process, and the rows that VXTraceDebugEx appends (numbering, period, counters,
// restart without a new header). The header once per process is shown with two child
// processes in diagnostic_log_test.cpp.
#include "exports/vx.h"
#include "foundation/memory_log.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/memory_status.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <memory>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::to_utf8;

namespace {

// Tests the memory log from the text of a single row up to the file on disk. The text tests pass
// fixed rows and /proc texts straight to the formatter and the parser, so their results are exact,
// while the figures of the live process are only checked against bounds. The file tests share a
// fixture that controls the tick, restarts the log and writes through VXTraceDebugEx, then reads
// the file back as rows and fields. Header state and numbering belong to the process, not the
// file, so the fixture's restart has to come before the rows under test.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The search resumes just past each separator, so two in a row give an empty part: "a\t\tb"
    // becomes "a", "" and "b". Empty columns thus keep their place.
    for (size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size())
        parts.push_back(text.substr(start, end - start));
    // The rest is added even when empty, so n separators give n + 1 parts and an empty text gives
    // one empty part.
    parts.push_back(text.substr(start));
    return parts;
}

// The rows of a UTF-16 file with its mark (the last, empty piece after the final line
// end dropped); empty when the file has no mark.
std::vector<std::string> file_rows(const fs::path& path) {
    const std::string bytes = test_support::read_bytes(path);
    if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE")
        return {};
    std::u16string text;
    // Starts after the two bytes of the mark and takes the low byte first; an odd byte at the end
    // is ignored. The unsigned casts keep a byte of 0x80 or more from being sign-extended over the
    // other half.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::vector<std::string> rows = split(to_utf8(text), "\r\n");
    // A file holding only the mark also ends here with one empty piece, and so gives no rows.
    if (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

TEST(MemoryLogTextTest, HeaderNamesThirteenColumns) {
    const std::vector<std::string> expected = {"Sampling #",
                                               "Sampling Date/Time",
                                               "Tasks Running",
                                               "Thin Clients",
                                               "Period (Min.)",
                                               "Available Page Files (KB)",
                                               "GDI Objects",
                                               "User Objects",
                                               "Available Virtual Memory (KB)",
                                               "Allocated Virtual Memory (KB)",
                                               "Available Physical Memory (KB)",
                                               "Allocated Physical Memory (KB)",
                                               "Physical Memory Load (%)"};
    // Comparing the whole list also catches a stray TAB or line end after the last column, which
    // would add or change a part.
    EXPECT_EQ(split(to_utf8(memory_log_header), "\t"), expected);
}

TEST(MemoryLogTextTest, RowTextInColumnOrder) {
    CMemoryLogRow row;
    row.sample = 41;
    row.task_names = {u"Viewer", u"Alarm"};
    row.thin_clients = 3;
    // Above 2147483647, so a signed 32-bit conversion would print it as negative.
    row.period_minutes = 4000000000u;
    row.memory.available_page_file_kb = 6000000000ULL;
    row.memory.available_virtual_kb = 137438953000ULL;
    // Exactly 2 to the power 32, which would become 0 if cut to 32 bits.
    row.memory.available_physical_kb = 4294967296ULL;
    row.memory.memory_load = 37;
    // The allocated figures are differences and can fall below zero, so they must print with their
    // sign.
    row.allocated_virtual_kb = -12;
    row.allocated_physical_kb = 5000000000LL;
    // The three TABs after 6000000000 enclose two empty fields, the GDI and user object counts
    // that were not set. The date was not set either and prints as the start of 1601.
    EXPECT_EQ(to_utf8(FormatMemoryLogRow(row)),
              "41\t01/01/1601 - 00:00:00.000ms\tViewer, Alarm\t3\t4000000000\t6000000000\t\t\t"
              "137438953000\t-12\t4294967296\t5000000000\t37")
        << "64-bit figures, empty object counts";
    row.gdi_objects = 120;
    // A count set to 0 must print "0", unlike one that was never set, which prints nothing.
    row.user_objects = 0;
    row.task_names.clear();
    const std::vector<std::string> fields = split(to_utf8(FormatMemoryLogRow(row)), "\t");
    ASSERT_EQ(fields.size(), 13u);
    EXPECT_EQ(fields[2], "");
    EXPECT_EQ(fields[6], "120");
    EXPECT_EQ(fields[7], "0");
}

TEST(MemoryStatusTest, FiguresFromTheProcTexts) {
    const char* const meminfo = "MemTotal:       16000000 kB\n"
                                "MemFree:         1000000 kB\n"
                                "MemAvailable:    4000000 kB\n"
                                "Buffers:          200000 kB\n"
                                "Cached:          3000000 kB\n"
                                "SwapTotal:       2000000 kB\n"
                                "SwapFree:        1500000 kB\n";
    // Without MemAvailable the estimate is free plus buffers plus cached: 100 + 50 + 250 = 400 of
    // 1000 kB, a load of 60 percent.
    const char* const old_meminfo = "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\n"
                                    "Cached: 250 kB\nSwapFree: 0 kB\n";
    // VmSize is the figure to subtract; using VmPeak would make the available virtual memory
    // 100000 kB too small.
    const char* const status = "Name:\tvxhost\nVmPeak:\t  900000 kB\nVmSize:\t  800000 kB\n";
    constexpr uint64_t address_space = uint64_t{1} << 47;
    struct Case {
        const char* name;
        const char* meminfo;
        const char* status;
        uint64_t address_space;
        platform::MemoryStatus expected;
    };
    // In the first case the page file figure is available memory plus free swap, 4000000 + 1500000
    // = 5500000, and the load is 12000000 of 16000000, or 75 percent. The address space of 2 to
    // the power 47 bytes is 137438953472 KB, less 800000 mapped. With a limit of 512000 KB the
    // same 800000 exceeds it, and the result stops at 0 instead of wrapping. Unreadable or
    // malformed texts count as 0, and a total of 0 gives a load of 0 rather than a division by
    // zero.
    const Case cases[] = {
        {"current kernel",
         meminfo,
         status,
         address_space,
         {16000000, 4000000, 5500000, 137438953472ULL, 137438153472ULL, 75}},
        {"kernel without MemAvailable",
         old_meminfo,
         status,
         address_space,
         {1000, 400, 400, 137438953472ULL, 137438153472ULL, 60}},
        {"more mapped than the limit",
         meminfo,
         status,
         512000 * 1024,
         {16000000, 4000000, 5500000, 512000, 0, 75}},
        {"unreadable files", "", "", address_space, {0, 0, 0, 137438953472ULL, 137438953472ULL, 0}},
        {"malformed lines",
         "MemTotal: lots\nMemAvailable:\n",
         "VmSize: -",
         4096,
         {0, 0, 0, 4, 4, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const platform::MemoryStatus got =
            platform::memory_status_from(test.meminfo, test.status, test.address_space);
        EXPECT_EQ(got.total_physical_kb, test.expected.total_physical_kb);
        EXPECT_EQ(got.available_physical_kb, test.expected.available_physical_kb);
        EXPECT_EQ(got.available_page_file_kb, test.expected.available_page_file_kb);
        EXPECT_EQ(got.total_virtual_kb, test.expected.total_virtual_kb);
        EXPECT_EQ(got.available_virtual_kb, test.expected.available_virtual_kb);
        EXPECT_EQ(got.memory_load, test.expected.memory_load);
    }
}

TEST(MemoryStatusTest, FiguresOfThisProcess) {
    const platform::MemoryStatus status = platform::read_memory_status();
    EXPECT_GT(status.total_physical_kb, 0u);
    EXPECT_LE(status.available_physical_kb, status.total_physical_kb);
    // Free swap is added to the available physical memory, so this figure can equal it but not be
    // smaller.
    EXPECT_GE(status.available_page_file_kb, status.available_physical_kb);
    EXPECT_LE(status.memory_load, 100u);
    EXPECT_GT(status.available_virtual_kb, 0u);
    // Strictly less, because the running process has always mapped something.
    EXPECT_LT(status.available_virtual_kb, status.total_virtual_kb);

    // The address space is the process's limit when one is set (ulimit -v).
    const uint64_t bytes = platform::address_space_bytes();
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    if (limit.rlim_cur == RLIM_INFINITY) {
        // With no limit set the size is a whole number of address bits, hence a power of two.
        EXPECT_TRUE(std::has_single_bit(bytes)) << bytes;
        // This is in KB: 2 to the power 32 KB is 4 TB, far beyond the 4194304 KB that 32-bit
        // addresses can reach.
        EXPECT_GT(status.total_virtual_kb, uint64_t{1} << 32) << "a 64-bit address space";
    } else {
        // Only an upper bound, as the limit may be set higher than the address space itself.
        EXPECT_LE(bytes, static_cast<uint64_t>(limit.rlim_cur));
    }
}

// The runtime started on a fresh product folder, the tick driven by the test, the
// memory log started anew (its first row takes the injected tick) and a first entry
// written for the header line; the file is then removed, so that each test starts
// without one.
class MemoryLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the runtime starts, so that start-up already sees the test's tick. The
        // function captures this fixture, and TearDown has to remove it before the fixture is
        // destroyed.
        platform::set_tick_source_for_testing([this] { return tick_; });
        runtime_ = std::make_unique<test_support::QuietRuntime>(product_);
        ASSERT_EQ(runtime_->started(), 1);
        restart_memory_log_for_testing();
        VXTraceDebugEx(u"prime", nullptr, 0);
        fs::remove(memory_file());
    }

    void TearDown() override {
        // The connection counters outlive the runtime object, so they are put back to 0 for the
        // next test.
        VXSetCurrentWebConnections(0);
        VXSetCurrentThinClientConnections(0);
        runtime_.reset();
        platform::set_tick_source_for_testing({});
    }

    fs::path memory_file() const {
        return product_.application_subfolder("web/Dump") / "MemoryLog.csv";
    }

    // The TAB-separated fields of every row of the file.
    std::vector<std::vector<std::string>> rows() const {
        std::vector<std::vector<std::string>> result;
        for (const std::string& row : file_rows(memory_file()))
            result.push_back(split(row, "\t"));
        return result;
    }

    uint32_t tick_ = 5000;
    // Declared before the runtime that is built on it, so the folder is destroyed after the
    // runtime.
    test_support::ProductFolder product_;
    std::unique_ptr<test_support::QuietRuntime> runtime_;
};

TEST_F(MemoryLogTest, RowsAreNumberedAndMeasuredFromTheFirst) {
    constexpr uint32_t minute = 60000;
    tick_ = 0xFFFF0000u; // the period is measured across the tick's wrap
    // Restarted again so that the first row takes the new tick as its base, gets number 0 and
    // brings the header back.
    restart_memory_log_for_testing();
    VXSetCurrentThinClientConnections(4);
    // A value different from the thin-client count, so that mixing up the two counters would show
    // in column 3.
    VXSetCurrentWebConnections(9);
    VXTraceDebugEx(u"a", nullptr, 0);
    // One millisecond short of four minutes: 239999 ms, which counts as 3 whole minutes. The wrap
    // comes after 65536 ms, so the tick itself is now smaller than at the first row and only
    // unsigned subtraction gives the right distance.
    tick_ += 3 * minute + minute - 1;
    VXTraceDebugEx(u"b", nullptr, 0);
    // Brings the total to 300000 ms, exactly 5 minutes.
    tick_ += minute + 1;
    VXTraceDebugEx(u"c", nullptr, 0);

    const auto fields = rows();
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], split(to_utf8(memory_log_header), "\t")) << "the first row's header";
    const char* const samples[] = {"0", "1", "2"};
    const char* const periods[] = {"0", "3", "5"};
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::string>& row = fields[n + 1];
        // Stops here on a short row, since the checks below index up to field 12.
        ASSERT_EQ(row.size(), 13u);
        EXPECT_EQ(row[0], samples[n]);
        EXPECT_EQ(row[3], "4") << "the thin-client counter";
        EXPECT_EQ(row[4], periods[n]) << "whole minutes since the first row";
        EXPECT_EQ(row[6], "") << "no GDI objects here";
        EXPECT_EQ(row[7], "") << "no user objects here";
        EXPECT_GT(std::stoll(row[8]), 0) << "available virtual memory";
        EXPECT_GT(std::stoll(row[10]), 0) << "available physical memory";
        EXPECT_LE(std::stoi(row[12]), 100);
    }
    // Fields 9 and 11 are measured against the first row, so only that row has a known value;
    // later rows may go either way.
    EXPECT_EQ(fields[1][9], "0") << "nothing allocated since the first row at the first row";
    EXPECT_EQ(fields[1][11], "0");
}

TEST_F(MemoryLogTest, RestartedFileGetsNoNewHeader) {
    std::string bytes = "\xFF\xFE";
    // Fills the file to the restart size of 2 MB. The explicit length of 2 keeps the zero byte,
    // which would otherwise end the literal.
    while (bytes.size() < 2097152)
        bytes += std::string("a\0", 2);
    test_support::write_bytes(memory_file(), bytes);
    VXTraceDebugEx(u"a", nullptr, 0);
    const auto fields = rows();
    // A header written again would make this two rows; the entry in SetUp has already used up the
    // one for this process.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].size(), 13u);
    EXPECT_NE(fields[0][0], "Sampling #");
}

TEST_F(MemoryLogTest, BusyFileDropsTheRowAndTheNumberingGoesOn) {
    // Creates the file, which the read-only open below needs to find.
    VXTraceDebugEx(u"a", nullptr, 0);
    {
        CFile holder;
        // Even a reader that denies nothing to others makes the log's own write to the file fail
        // while it is open. The inner scope closes it before the next entry.
        ASSERT_TRUE(holder.Open(path_text(memory_file()), CFile::modeRead | CFile::shareDenyNone));
        VXTraceDebugEx(u"b", nullptr, 0);
    }
    VXTraceDebugEx(u"c", nullptr, 0);
    const auto fields = rows();
    ASSERT_EQ(fields.size(), 2u);
    // The dropped row still used up its number: if "a" is 1, "b" would have been 2 and "c" is 3.
    EXPECT_EQ(std::stoi(fields[1][0]), std::stoi(fields[0][0]) + 2) << "the dropped row's gap";
}

} // namespace
