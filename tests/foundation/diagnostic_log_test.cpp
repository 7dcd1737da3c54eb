// The diagnostic log "Dump/Dump.txt": the entry forms, the banner (once per process, and
// again after a restart), the restart at 0x200000 bytes, [Dump] EnableDebugFile=0, a log
// held by another open, owner-only files, the client counters, the texts of the banner
// and the state lines, and the dump exports with the log name of their trace rings.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/app_folders.h"
#include "foundation/diagnostic_log.h"
#include "foundation/dump_writer.h"
#include "foundation/startup.h"
#include "foundation/task_trace_buffer.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Drives the diagnostic log through the exported trace calls and reads the files back as UTF-8
// text to compare them. The fixture gives a test its own product folder and runtime and uses up
// the once-per-process banner, so a test that wants a banner must first make the log due for a
// restart. Tests without the fixture call the formatting functions directly, and their expected
// texts use bare line feeds where the written file has CR LF. The last part starts this same
// program again as a child, since once-per-process output can only be seen in a new process. The
// child and its parent share nothing but one environment variable and the files in the product
// folder.
extern char** environ;

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::read_bytes;
using test_support::to_u16;
using test_support::to_utf8;

namespace {

// Equal to 0x200000, the first size at which the log is started anew. The tests build files of
// this size to force a restart, and of one byte less or more to test the limit.
constexpr uint64_t restart_size = 2097152;
// Closes a full entry. The lengths of this line and the two rules below are part of the format,
// because whole lines are compared with them.
const std::string hyphens(47, '-');
// Opens the banner. Finding this text, or finding none, is how the tests tell whether a banner was
// written.
const std::string asterisks(53, '*');
// Closes the banner; the first entry follows on the next line.
const std::string equals_signs(54, '=');

// The text of a UTF-16 file with its byte-order mark (as UTF-8, line ends kept);
// "<no mark>" when the file does not start with FF FE.
std::string utf16_file_text(const fs::path& path) {
    // Bytes are paired low byte first, so 61 00 gives "a". A lone last byte has no partner and is
    // left out.
    const std::string bytes = read_bytes(path);
    // The size is tested as well, so a file of one byte or none gives "<no mark>" too.
    if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE")
        return "<no mark>";
    std::u16string text;
    // Starts at 2 to pass the mark. The casts to unsigned char matter where char is signed: a byte
    // such as 0xE9 would otherwise widen to a negative number and its sign bits would overwrite
    // the high byte.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return to_utf8(text);
}

// The lines of a text, split at CR LF (the last piece kept, empty when the text ends
// with CR LF).
std::vector<std::string> split_lines(const std::string& text) {
    // The result has one piece more than the text has line ends: "a\r\nb\r\n" gives "a", "b" and
    // "". The size checks in the tests count that empty last piece.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Counts overlapping matches, because the search goes on one character after the last hit. A rule
// line one character too long therefore counts twice: 54 asterisks hold the 53-character text at
// two positions, so a count of 1 also confirms the length.
size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The pattern must cover the whole line, not just occur in it, so extra text before or after fails
// the match.
bool matches(const std::string& line, const char* pattern) {
    return std::regex_match(line, std::regex(pattern));
}

// Month, day, year and time with fixed digit counts. It checks the form only; the values are
// checked in TimeTexts. It has no anchors, so it can be joined to a line's leading text.
const char* const time_pattern = R"(\d\d/\d\d/\d{4} - \d\d:\d\d:\d\d\.\d{3}ms)";

// Starts the runtime on a fresh product folder, with traces and message boxes kept
// quiet. A first entry takes this process's banner and memory-log header, and both files
// are removed, so that each test starts with no file and no banner due.
class DiagnosticLogTest : public ::testing::Test {
protected:
    // The check that the priming entry reached the disk comes before the removal. Without it, a
    // log that never writes would pass the later tests that expect no file.
    void SetUp() override {
        runtime_ = std::make_unique<test_support::QuietRuntime>(product_);
        ASSERT_EQ(runtime_->started(), 1);
        VXTraceDebug(u"prime");
        ASSERT_TRUE(fs::exists(dump_file()));
        fs::remove(dump_file());
        fs::remove(memory_file());
    }

    // The connection counts are set through free functions and not through the fixture, so they go
    // back to 0 here. FullEntryRecordsTheStateAndTheMessage expects 0 clients whichever test ran
    // before it.
    void TearDown() override {
        VXSetCurrentWebConnections(0);
        VXSetCurrentThinClientConnections(0);
        runtime_.reset();
    }

    fs::path dump_folder() const { return product_.application_subfolder("web/Dump"); }
    fs::path dump_file() const { return dump_folder() / "Dump.txt"; }
    fs::path memory_file() const { return dump_folder() / "MemoryLog.csv"; }
    std::string dump_text() const { return utf16_file_text(dump_file()); }

    // A Dump.txt of exactly `size` bytes: the mark, then "a" characters (an odd size
    // ends in one more byte).
    void write_dump_of_size(const fs::path& path, uint64_t size) const {
        // Sizes below 2 are not met, since the mark is put in first. For 2097151 the loop stops at
        // 2097150 bytes and the odd byte is added after it; for 2097152 the loop alone reaches the
        // size.
        std::string bytes = "\xFF\xFE";
        bytes.reserve(size);
        // The explicit length 2 keeps the zero byte; built from the bare literal, the string would
        // end before it and hold only one byte.
        while (bytes.size() + 2 <= size)
            bytes += std::string("a\0", 2);
        if (bytes.size() < size)
            bytes += 'a';
        test_support::write_bytes(path, bytes);
    }

    // Puts a line into the calling thread's trace ring, with ring tracing switched on
    // (shut-down puts the settings back).
    void trace_a_ring_line() const {
        // The ring tests call this before asking for a dump, so that there is a trace to save
        // beside it.
        CStartupOptions& options = GetVoxtaneApp().m_startupOptions;
        options.log_tasks = 1;
        options.log_tasks_buffer_size = 10;
        const uint8_t bytes[] = {0x01, 0xAB};
        TraceTcpServerThreadBuffer(bytes, sizeof bytes);
    }

    // Declared before the runtime that is built on it. Members are destroyed in reverse order, so
    // the folder outlives the runtime even when TearDown has not reset it.
    test_support::ProductFolder product_;
    std::unique_ptr<test_support::QuietRuntime> runtime_;
};

TEST_F(DiagnosticLogTest, FullEntryRecordsTheStateAndTheMessage) {
    VXTraceDebug(u"Error reading file retentiv.bin");
    // Six lines and the empty last piece make 7. The task line ends in a blank because no task is
    // running, and no object-count lines appear.
    const std::vector<std::string> lines = split_lines(dump_text());
    ASSERT_EQ(lines.size(), 7u) << dump_text();
    EXPECT_TRUE(matches(lines[0], (std::string(R"(\* Date/Time: )") + time_pattern).c_str()))
        << lines[0];
    EXPECT_TRUE(matches(lines[1], R"(\* Available memory: \d+ KB)")) << lines[1];
    EXPECT_EQ(lines[2], "* Connected Web Clients: 0");
    EXPECT_EQ(lines[3], "* Tasks running: ");
    EXPECT_EQ(lines[4], "* Message: Error reading file retentiv.bin");
    EXPECT_EQ(lines[5], hyphens);
    EXPECT_EQ(lines[6], "") << "the entry ends with its line end";
    EXPECT_EQ(count_of(dump_text(), asterisks), 0u) << "the banner came with the first entry";
}

TEST_F(DiagnosticLogTest, ShortEntryIsTheMessageAndAnEmptyLine) {
    struct Case {
        const char* name;
        const char16_t* message;
        const char* expected;
    };
    // The last argument 0 selects the short form: the message, its line end and an empty line.
    // Null and empty messages give the same two line ends, so an entry is written even when there
    // is nothing to say.
    const Case cases[] = {
        {"one line", u"x", "x\r\n\r\n"},
        {"line feeds become line ends", u"a\nb", "a\r\nb\r\n\r\n"},
        {"empty message", u"", "\r\n\r\n"},
        {"null message", nullptr, "\r\n\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove(dump_file());
        fs::remove(memory_file());
        VXTraceDebugEx(test.message, nullptr, 0);
        EXPECT_EQ(dump_text(), test.expected);
        // One row and the empty last piece. The file is new but has no header line, because the
        // header belongs to the process and was used up in SetUp.
        EXPECT_EQ(split_lines(utf16_file_text(memory_file())).size(), 2u)
            << "a memory-log row all the same";
    }
}

TEST_F(DiagnosticLogTest, DumpFileLineOnlyForAGivenName) {
    struct Case {
        const char* name;
        const char16_t* dump_file;
        const char* expected_line; // null: no dump-file line
    };
    // Null and empty text are treated alike: neither leaves a "* Dump File:" line, not even one
    // without a name.
    const Case cases[] = {
        {"a dump file", u"C:\\Dump\\WinDump0.dmp", "* Dump File: C:\\Dump\\WinDump0.dmp"},
        {"empty text", u"", nullptr},
        {"no text", nullptr, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove(dump_file());
        VXTraceDebugEx(u"m", test.dump_file, 1);
        const std::vector<std::string> lines = split_lines(dump_text());
        ASSERT_GE(lines.size(), 3u);
        // Positions are counted from the end, where the last piece is empty and the hyphens stand
        // before it. The test thus does not depend on how many state lines come before the
        // message.
        const size_t hyphen_line = lines.size() - 2;
        EXPECT_EQ(lines[hyphen_line], hyphens);
        if (test.expected_line != nullptr) {
            EXPECT_EQ(lines[hyphen_line - 1], test.expected_line);
            EXPECT_EQ(lines[hyphen_line - 2], "* Message: m");
        } else {
            EXPECT_EQ(lines[hyphen_line - 1], "* Message: m");
        }
    }
}

TEST_F(DiagnosticLogTest, EntriesAreAppendedInOrder) {
    VXTraceDebugEx(u"one", nullptr, 0);
    VXTraceDebug(u"two");
    VXTraceDebugEx(u"three", nullptr, 0);
    const std::string text = dump_text();
    // A search backwards from position 0 can only match at the very start, so this is a
    // starts-with test. The same form is used in the tests below.
    EXPECT_EQ(text.rfind("one\r\n\r\n* Date/Time: ", 0), 0u) << text;
    // The searched text runs from the end of the second entry through the whole of the third,
    // which shows that nothing stands between them.
    EXPECT_NE(text.find("* Message: two\r\n" + hyphens + "\r\nthree\r\n\r\n"), std::string::npos)
        << text;
}

TEST_F(DiagnosticLogTest, ConnectionCountersAreNeverNegative) {
    struct Case {
        const char* name;
        int stored;
        int expected;
    };
    // A stored -5 reads back as 0, and the entry shows 0 as well.
    const Case cases[] = {{"negative", -5, 0}, {"zero", 0, 0}, {"positive", 3, 3}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        VXSetCurrentWebConnections(test.stored);
        VXSetCurrentThinClientConnections(test.stored);
        EXPECT_EQ(VXGetCurrentWebConnections(), test.expected);
        EXPECT_EQ(VXGetCurrentThinClientConnections(), test.expected);
        fs::remove(dump_file());
        VXTraceDebug(u"m");
        // The line end after the number is part of the searched text, so 3 cannot be matched by
        // the start of 30.
        EXPECT_NE(dump_text().find("\r\n* Connected Web Clients: " + std::to_string(test.expected) +
                                   "\r\n"),
                  std::string::npos);
    }
}

// At 0x200000 bytes or more the file is started anew; a full entry that finds it so
// carries the banner, a short one does not.
TEST_F(DiagnosticLogTest, FileRestartsAtTwoMegabytes) {
    struct Case {
        const char* name;
        uint64_t size;
        int full;
        bool restarts;
    };
    // The limit itself counts as full: 2097151 bytes are appended to, 2097152 are not. The short
    // entry at the limit shows that the restart does not depend on the form of the entry, while
    // the banner does.
    const Case cases[] = {
        {"one byte short, full entry", restart_size - 1, 1, false},
        {"at the limit, full entry", restart_size, 1, true},
        {"above the limit, full entry", restart_size + 1, 1, true},
        {"at the limit, short entry", restart_size, 0, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        write_dump_of_size(dump_file(), test.size);
        VXTraceDebugEx(u"after", nullptr, test.full);
        const std::string text = dump_text();
        const bool banner = text.rfind(asterisks + "\r\n** Halvet started: ", 0) == 0;
        // The file one byte short ends in a lone byte, so text put straight after it is paired one
        // byte off when read back. The grown size and the old beginning are what show the append,
        // and "after" is not searched for here.
        if (!test.restarts) {
            EXPECT_GT(fs::file_size(dump_file()), test.size);
            EXPECT_EQ(text.rfind("aaaa", 0), 0u) << "appended to the old text";
            EXPECT_EQ(count_of(text, asterisks), 0u);
            continue;
        }
        // Far below the old two megabytes, yet ample for a banner and one entry at two bytes a
        // character.
        EXPECT_LT(fs::file_size(dump_file()), 8192u);
        EXPECT_EQ(count_of(text, "aaaa"), 0u) << "a new file";
        EXPECT_EQ(banner, test.full == 1);
        EXPECT_EQ(count_of(text, "after"), 1u);
        if (!banner) {
            EXPECT_EQ(text, "after\r\n\r\n");
        }
        // A full entry after the restart adds no banner in either case. After a short entry the
        // count stays 0, so a restart by a short entry does not leave a banner owed to the next
        // full one.
        VXTraceDebug(u"next");
        EXPECT_EQ(count_of(dump_text(), asterisks), banner ? 1u : 0u) << "no second banner";
        fs::remove(dump_file());
    }
}

TEST_F(DiagnosticLogTest, BannerDescribesTheSystem) {
    write_dump_of_size(dump_file(), restart_size);
    VXTraceDebug(u"x");
    const std::vector<std::string> lines = split_lines(dump_text());
    const std::string product = to_utf8(path_text(product_.root())) + "/";
    const std::string application = to_utf8(path_text(product_.application_folder())) + "/";
    ASSERT_GE(lines.size(), 11u) << dump_text();
    EXPECT_EQ(lines[0], asterisks);
    EXPECT_TRUE(matches(lines[1], (std::string(R"(\*\* Halvet started: )") + time_pattern).c_str()))
        << lines[1];
    EXPECT_EQ(lines[2], "* Halvet Version: Sample Runtime v1.0") << "no OS and IE lines here";
    EXPECT_EQ(lines[3], "* Halvet Path: " + product);
    EXPECT_EQ(lines[4], "* System Tags: 0");
    EXPECT_EQ(lines[5], "* Application Path: " + application);
    EXPECT_EQ(lines[6], "- Application Tags: 0");
    EXPECT_EQ(lines[7], "- Alarms: 0 elements and 0 messages");
    EXPECT_TRUE(matches(lines[8], R"(\* Total memory: \d+ KB)")) << lines[8];
    EXPECT_EQ(lines[9], equals_signs);
    EXPECT_EQ(lines[10].rfind("* Date/Time: ", 0), 0u);
}

TEST_F(DiagnosticLogTest, BannerTakesTheDefaultsOfAProductWithoutNameAndVersion) {
    // Without a product name the banner says "Halvet", while the version still comes from the
    // [Install] section. The cached profile is dropped after each rewrite of the file, so that the
    // banner is made from the new text.
    product_.write_program_ini(u"[Install]\r\nVersion=2.5\r\n");
    GetVoxtaneApp().m_profileCache.DropAll();
    write_dump_of_size(dump_file(), restart_size);
    VXTraceDebug(u"x");
    EXPECT_NE(dump_text().find("\r\n* Halvet Version: Halvet v2.5\r\n"), std::string::npos);
    product_.write_program_ini(u"[OEM]\r\nProductName=" + std::u16string(200, u'N') + u"\r\n");
    GetVoxtaneApp().m_profileCache.DropAll();
    // The first restart left a small file, which would only be appended to. It has to be brought
    // back to the limit for a second banner.
    write_dump_of_size(dump_file(), restart_size);
    VXTraceDebug(u"x");
    EXPECT_NE(dump_text().find("\r\n* Halvet Version: " + std::string(126, 'N') + " v1.0\r\n"),
              std::string::npos)
        << "name cut to 126 characters, version by default";
}

TEST_F(DiagnosticLogTest, DisabledLogTouchesNothing) {
    // The first half shows that missing files are not created, the second that existing ones are
    // not changed.
    ASSERT_EQ(APSetStr(u"Dump", u"EnableDebugFile", u"0"), 1);
    VXTraceDebug(u"not written");
    VXTraceDebugEx(u"not written", nullptr, 0);
    EXPECT_FALSE(fs::exists(dump_file()));
    EXPECT_FALSE(fs::exists(memory_file()));

    // The log is put at the limit on purpose: if the setting were looked at only after the size
    // check, the file would be cut here and its size would show it.
    write_dump_of_size(dump_file(), restart_size);
    // The mark and one character, with the length given so that the final zero byte is kept. The
    // whole content is compared afterwards, so even one added row would show.
    test_support::write_bytes(memory_file(), std::string("\xFF\xFEk\0", 4));
    const auto dump_time = fs::last_write_time(dump_file());
    VXTraceDebug(u"not written");
    EXPECT_EQ(fs::file_size(dump_file()), restart_size) << "not even restarted";
    // The time of the last write would also reveal a rewrite that ended at the same size.
    EXPECT_EQ(fs::last_write_time(dump_file()), dump_time);
    EXPECT_EQ(read_bytes(memory_file()), std::string("\xFF\xFEk\0", 4));

    // The setting takes effect on the next entry, with the runtime still running.
    ASSERT_EQ(APSetStr(u"Dump", u"EnableDebugFile", u"1"), 1);
    VXTraceDebug(u"written");
    EXPECT_NE(dump_text().find("* Message: written"), std::string::npos);
}

TEST_F(DiagnosticLogTest, MissingDumpFolderIsNotCreated) {
    // The entry is lost without an error to the caller, and the folder stays missing.
    fs::remove_all(dump_folder());
    VXTraceDebug(u"lost");
    EXPECT_FALSE(fs::exists(dump_folder()));
}

// Another open of the log (here a second handle of this process, which the share
// modes treat as another process would be) makes the entry drop; the memory log is a
// file of its own and gets its row.
TEST_F(DiagnosticLogTest, BusyLogDropsTheEntry) {
    // This entry creates the file, which the holder needs because it opens it for reading only.
    VXTraceDebugEx(u"before", nullptr, 0);
    {
        CFile holder;
        // The holder itself denies nothing to others. The entry is dropped because the log's own
        // open does not put up with a second one.
        ASSERT_TRUE(holder.Open(path_text(dump_file()), CFile::modeRead | CFile::shareDenyNone));
        VXTraceDebugEx(u"dropped", nullptr, 0);
    }
    // The holder's block has ended, so its handle is closed and the log can be opened again.
    VXTraceDebugEx(u"after", nullptr, 0);
    EXPECT_EQ(dump_text(), "before\r\n\r\nafter\r\n\r\n");
    // Three rows and the empty last piece: the dropped entry has its row too.
    EXPECT_EQ(split_lines(utf16_file_text(memory_file())).size(), 4u) << "three rows";
}

TEST_F(DiagnosticLogTest, BannerOfADroppedEntryComesWithTheNextOne) {
    // At the limit, a full entry is due to restart the file and write a banner; the open handle
    // stops both.
    write_dump_of_size(dump_file(), restart_size);
    {
        CFile holder;
        ASSERT_TRUE(holder.Open(path_text(dump_file()), CFile::modeRead | CFile::shareDenyNone));
        VXTraceDebug(u"dropped");
    }
    // With the file gone, the next entry finds nothing at the limit and has no restart of its own.
    // The banner it carries can only be the one still owed from the dropped entry, so a banner
    // counts as written only once it is in the file.
    fs::remove(dump_file());
    VXTraceDebug(u"kept");
    EXPECT_EQ(dump_text().rfind(asterisks, 0), 0u) << dump_text();
    EXPECT_EQ(count_of(dump_text(), "dropped"), 0u);
}

TEST_F(DiagnosticLogTest, LogFilesAreOwnerOnly) {
    VXTraceDebug(u"x");
    for (const fs::path& file : {dump_file(), memory_file()}) {
        SCOPED_TRACE(file.filename().string());
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        // The mask leaves the permission bits and removes the file type, which st_mode holds as
        // well.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    write_dump_of_size(dump_file(), restart_size);
    // The file was made by the test helper, not by the log, so its mode is set first. The check
    // after the restart then shows that the mode is kept.
    chmod(dump_file().c_str(), 0600);
    VXTraceDebug(u"restarted");
    struct stat status {};
    ASSERT_EQ(stat(dump_file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "a restarted file stays owner-only";
}

TEST(DiagnosticTextTest, OperatingSystemNames) {
    struct Case {
        int major;
        int minor;
        bool nt_platform;
        bool workstation;
        const char* expected;
    };
    // Major and minor alone do not decide the name: 4.0 is "95" or "NT" by platform, and 6.1 is
    // "7" or "Server 2008 R2" by the workstation flag. Versions without a name fall back to their
    // numbers, with "Server " before them on a server: 6.3 and "Server 10.0". The last case shows
    // that 4.10 is "98" only off the NT platform.
    const Case cases[] = {
        {4, 0, false, true, "95"},
        {4, 0, true, true, "NT"},
        {4, 10, false, true, "98"},
        {4, 90, false, true, "Me"},
        {5, 0, true, true, "2000"},
        {5, 1, true, true, "XP"},
        {5, 2, true, false, "2003"},
        {6, 0, true, true, "Vista"},
        {6, 0, true, false, "Server 2008"},
        {6, 1, true, true, "7"},
        {6, 1, true, false, "Server 2008 R2"},
        {6, 2, true, true, "8"},
        {6, 2, true, false, "Server 2012"},
        {6, 3, true, true, "6.3"},
        {10, 0, true, false, "Server 10.0"},
        {4, 10, true, true, "4.10"},
    };
    for (const Case& test : cases) {
        const CSystemVersion version{test.major, test.minor, test.nt_platform, test.workstation,
                                     u""};
        EXPECT_EQ(to_utf8(OperatingSystemName(version)), test.expected)
            << test.major << "." << test.minor << (test.workstation ? " workstation" : " server");
    }
}

TEST(DiagnosticTextTest, BannerLinesOfAReportedSystem) {
    CDiagnosticBanner banner;
    banner.product_name = u"Halvet";
    banner.product_version = u"1.0";
    // Larger than 32 bits can hold (4294967295), so a figure narrowed on its way to the text would
    // fail the check below.
    banner.total_virtual_kb = 137438953468ULL;
    banner.system_version = CSystemVersion{6, 1, true, true, u"Service Pack 1"};
    banner.browser_version = u"8.0.7601";
    std::string text = to_utf8(FormatDiagnosticBanner(banner));
    EXPECT_NE(text.find("\n* OS Version: Windows 7 Service Pack 1\n* IE Version: 8.0.7601\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n* Total memory: 137438953468 KB\n"), std::string::npos)
        << "64-bit figures";
    // An empty service pack must take its separating blank with it, and a missing browser version
    // its whole line. The searched text therefore runs from "Windows 7" straight into the product
    // line.
    banner.system_version->service_pack.clear();
    banner.browser_version.reset();
    text = to_utf8(FormatDiagnosticBanner(banner));
    EXPECT_NE(text.find("\n* OS Version: Windows 7\n* Halvet Version: "), std::string::npos)
        << text;
}

TEST(DiagnosticTextTest, StateLinesListTasksScreensAndObjectCounts) {
    // The time is not set, and the expected text shows it as the zero FILETIME, the start of 1601.
    CDiagnosticState state;
    state.available_virtual_kb = 5000000000ULL;
    state.web_clients = 2;
    state.task_names = {u"Viewer", u"Alarm", u"TCPServer"};
    // Screen names are cut at the first question mark, so "MAIN?PAR=1" is listed as "MAIN". A name
    // that begins with one becomes empty but keeps its line "- ".
    state.screen_names = {u"MAIN?PAR=1", u"Alarms", u"?hidden"};
    state.gdi_objects = 120;
    state.user_objects = 45;
    const std::string expected = "* Date/Time: 01/01/1601 - 00:00:00.000ms\n"
                                 "* Available memory: 5000000000 KB\n"
                                 "* GDI Objects: 120\n"
                                 "* User Objects: 45\n"
                                 "* Connected Web Clients: 2\n"
                                 "* Tasks running: Viewer, Alarm, TCPServer\n"
                                 "* Open screens:\n"
                                 "- MAIN\n"
                                 "- Alarms\n"
                                 "- \n";
    EXPECT_EQ(to_utf8(FormatDiagnosticState(state)), expected);

    state.screen_names.clear();
    // The GDI count is still set here. Its line goes too, because the two counts are shown only as
    // a pair.
    state.user_objects.reset();
    const std::string text = to_utf8(FormatDiagnosticState(state));
    EXPECT_EQ(text.find("Open screens"), std::string::npos) << "no screen, no line";
    EXPECT_EQ(text.find("Objects"), std::string::npos) << "both object lines or none";
}

TEST(DiagnosticTextTest, TimeTexts) {
    using namespace std::chrono;
    // FILETIME of a local calendar time.
    const auto filetime = [](sys_days day, int hours, int minutes, int seconds, int millis) {
        // FILETIME counts from 1 January 1601, so the first case gives 0 days here.
        const int64_t days_since_1601 = (day - sys_days(year(1601) / January / 1)).count();
        const uint64_t milliseconds =
            static_cast<uint64_t>(days_since_1601) * 86400000ULL +
            static_cast<uint64_t>(((hours * 60 + minutes) * 60 + seconds) * 1000 + millis);
        // One millisecond is 10000 units, and 9999 more is the last unit before the next one. The
        // formatter must cut and not round: rounding would turn 23:59:59.999 on 29 February into 1
        // March.
        return platform::u64_to_filetime(milliseconds * 10000 + 9999);
    };
    struct Case {
        const char* name;
        FILETIME time;
        const char* expected;
    };
    // In the 2009 case the time of day is ((14 * 60 + 5) * 60 + 9) * 1000 + 123 = 50709123 ms,
    // which must come back as 14:05:09.123.
    const Case cases[] = {
        {"first day", filetime(year(1601) / January / 1, 0, 0, 0, 0),
         "01/01/1601 - 00:00:00.000ms"},
        {"spring 2009", filetime(year(2009) / March / 3, 14, 5, 9, 123),
         "03/03/2009 - 14:05:09.123ms"},
        {"leap day", filetime(year(2024) / February / 29, 23, 59, 59, 999),
         "02/29/2024 - 23:59:59.999ms"},
        {"after 2038", filetime(year(2040) / January / 19, 3, 14, 8, 0),
         "01/19/2040 - 03:14:08.000ms"},
        {"last year of four digits", filetime(year(9999) / December / 31, 12, 0, 0, 1),
         "12/31/9999 - 12:00:00.001ms"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(to_utf8(FormatDiagnosticTime(test.time)), test.expected) << test.name;
}

TEST(DumpLogPathTest, LogNameBesideTheDump) {
    const std::string dump_folder = to_utf8(DefaultDumpFolder());
    struct Case {
        const char16_t* dump;
        std::string expected;
    };
    // Only the last part of the path changes: it gets "Log_" in front, and a final ".dmp" in
    // either case becomes ".log". A ".dmp" inside the name or in a folder name stays. Both kinds
    // of slash end the folder part. A name without a folder goes to the default dump folder, whose
    // text already ends in a separator, and an empty name leaves just "Log_".
    const Case cases[] = {
        {u"/apps/demo/web/Dump/WinDump0.dmp", "/apps/demo/web/Dump/Log_WinDump0.log"},
        {u"C:\\Dump\\WinDump3.DMP", "C:\\Dump\\Log_WinDump3.log"},
        {u"/x/dump.dmp.bak", "/x/Log_dump.dmp.bak"},
        {u"/x.dmp/WinDump1.dmp", "/x.dmp/Log_WinDump1.log"},
        {u"WinDump2.dmp", dump_folder + "Log_WinDump2.log"},
        {u"", dump_folder + "Log_"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(to_utf8(DumpTraceLogPath(test.dump)), test.expected) << to_utf8(test.dump);
}

TEST_F(DiagnosticLogTest, GenerateDumpFileWithoutDumpsSavesTheRingsOnly) {
    trace_a_ring_line();
    // Filled beforehand so that the check can tell a buffer that was cleared from one that was
    // never touched.
    char16_t name[260] = u"old name";
    EXPECT_EQ(VXGenerateDumpFile(nullptr, name), 1);
    EXPECT_EQ(name[0], u'\0') << "no dump, the buffer is empty";
    // With no dump there is no name to build on, so the log gets the bare "Log_" of the empty case
    // in LogNameBesideTheDump.
    EXPECT_TRUE(fs::exists(dump_folder() / "Log_")) << "the rings are saved all the same";
    EXPECT_FALSE(fs::exists(dump_folder() / "WinDump0.dmp"));
    // The caller may pass no buffer for the name.
    EXPECT_EQ(VXGenerateDumpFile(nullptr, nullptr), 1);
}

TEST_F(DiagnosticLogTest, GenerateDumpFileWritesTheDumpAndItsLogWhenEnabled) {
    // Dumps are off unless this is set, as the test before this one shows.
    ASSERT_EQ(APSetStr(u"Dump", u"EnableExceptionDumpFile", u"1"), 1);
    trace_a_ring_line();
    char16_t name[260] = {};
    EXPECT_EQ(VXGenerateDumpFile(nullptr, name), 1);
    // The folder had no dump yet, so numbering starts at 0. The trace log takes its name from the
    // same dump.
    EXPECT_EQ(to_utf8(name), to_utf8(path_text(dump_folder())) + "/WinDump0.dmp");
    EXPECT_TRUE(fs::exists(dump_folder() / "WinDump0.dmp"));
    EXPECT_TRUE(fs::exists(dump_folder() / "Log_WinDump0.log"));
    EXPECT_FALSE(fs::exists(dump_file())) << "a dump that worked leaves no entry";
}

TEST_F(DiagnosticLogTest, FailedDumpIsReportedInTheLog) {
    ASSERT_EQ(APSetStr(u"Dump", u"EnableExceptionDumpFile", u"1"), 1);
    // The switch stays on until it is put back below. The checks between are EXPECT and not
    // ASSERT, so a failed one does not leave the test with the switch still on.
    set_dump_writer_missing_for_testing(true);
    char16_t name[260] = {};
    EXPECT_EQ(VXGenerateDumpFile(nullptr, name), 1);
    char16_t chosen[260] = u"/nowhere/x.dmp";
    EXPECT_EQ(VXGenerateDumpFileEx(nullptr, chosen, 1), 1);
    EXPECT_EQ(VXGenerateDumpFileEx(nullptr, nullptr, 1), 1);
    set_dump_writer_missing_for_testing(false);
    // The hyphens follow the message directly, so the text also shows that a failed dump adds no
    // "* Dump File:" line.
    const std::string message = "* Message: Dump could not be generated, the maximum number of "
                                "dump files was probably exceeded\r\n" +
                                hyphens;
    // Three calls but two entries. All three returned 1, so the return value does not tell the
    // caller that the dump failed; the log does.
    EXPECT_EQ(count_of(dump_text(), message), 2u) << dump_text();
}

// Each process writes its own banner before its first entry and its own header line
// before its first memory-log row: two runs of a child process that makes two entries
// each, with the tick driven so that its second row is two minutes after its first.
const char* const child_host_variable = "VOXTANE_DIAGNOSTIC_CHILD_HOST";

TEST(DiagnosticLogChild, DISABLED_WritesTwoEntries) {
    // The variable is set only by run_child. If someone runs the disabled tests by hand, this one
    // is skipped and does not start a runtime without a product folder.
    const char* host = std::getenv(child_host_variable);
    if (host == nullptr)
        GTEST_SKIP() << "runs as the child of EachProcessWritesItsOwnBannerAndHeader";
    uint32_t tick = 5000;
    // The source reads the local variable by reference, so adding to it moves the clock without
    // waiting.
    platform::set_tick_source_for_testing([&tick] { return tick; });
    // Set before VXInitialize, so that the runtime starts on the parent's product folder and
    // writes its files there.
    platform::set_host_executable_path(to_u16(host));
    SetTraceSink([](std::u16string_view) {});
    ASSERT_EQ(VXInitialize(), 1);
    VXTraceDebug(u"first");
    // 125000 ms are two minutes and five seconds, which the parent expects as a period of 2 in the
    // second row.
    tick += 125000;
    VXTraceDebugEx(u"second", nullptr, 0);
    ShutdownRuntime(GetVoxtaneApp());
    // Taken out before the local variable it refers to goes out of scope.
    platform::set_tick_source_for_testing({});
}

// Returns the child's exit status, or -1 when it could not be started or did not end by itself. It
// waits for the end, so two calls in a row never write to the log at the same time.
int run_child(const std::string& host) {
    // The list below holds pointers and not copies, so this string must live until the child is
    // started.
    const std::string variable = std::string(child_host_variable) + "=" + host;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    // Both the environment and the argument list must end in a null pointer.
    environment.push_back(nullptr);
    // The link names the running program, so the child is this same test binary. Its filter picks
    // one test, and the extra flag is needed because that test is marked as disabled.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=DiagnosticLogChild.DISABLED_WritesTwoEntries";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = {program.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()) != 0)
        return -1;
    int status = 0;
    // The exit status has a meaning only after a normal exit; a child ended by a signal counts as
    // -1.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(DiagnosticLogProcessTest, EachProcessWritesItsOwnBannerAndHeader) {
    test_support::ProductFolder product;
    const fs::path folder = product.application_subfolder("web/Dump");
    const std::string host = product.host_path().string();
    // The second run finds the files of the first, well below the restart size, and adds to them.
    // Its banner and header therefore come from being a new process and not from a new file.
    ASSERT_EQ(run_child(host), 0);
    ASSERT_EQ(run_child(host), 0);

    const std::string dump = utf16_file_text(folder / "Dump.txt");
    const std::string entry_start = asterisks + "\r\n** Halvet started: ";
    EXPECT_EQ(count_of(dump, asterisks), 2u) << dump;
    EXPECT_EQ(dump.rfind(entry_start, 0), 0u);
    // Starting at 1 passes over the banner at position 0 and finds that of the second run, where
    // the text is divided.
    const size_t second_banner = dump.find(entry_start, 1);
    ASSERT_NE(second_banner, std::string::npos);
    const std::string first_run = dump.substr(0, second_banner);
    const std::string second_run = dump.substr(second_banner);
    for (const std::string& run : {first_run, second_run}) {
        EXPECT_EQ(count_of(run, "* Message: first\r\n" + hyphens + "\r\nsecond\r\n\r\n"), 1u)
            << run;
        EXPECT_EQ(count_of(run, equals_signs), 1u);
    }

    const std::vector<std::string> rows = split_lines(utf16_file_text(folder / "MemoryLog.csv"));
    // Two runs of a header and two rows, with the empty last piece, make 7.
    ASSERT_EQ(rows.size(), 7u);
    // Row index and sampling number. The headers are rows 0 and 3, and the numbers start again at
    // 0 in the second process.
    const std::vector<std::pair<size_t, std::string>> expected = {
        {1, "0"}, {2, "1"}, {4, "0"}, {5, "1"}};
    for (size_t header : {size_t{0}, size_t{3}})
        EXPECT_EQ(rows[header].rfind("Sampling #\t", 0), 0u) << "row " << header;
    // Takes one column of a tab-separated row, counted from 0. The row must have at least that
    // many tabs: a failed search gives npos, and npos + 1 is 0, which would start again at the
    // first column. For the last column the length is larger than what is left, and substr stops
    // at the end of the row.
    const auto field = [](const std::string& row, size_t index) {
        size_t start = 0;
        for (size_t n = 0; n < index; ++n)
            start = row.find('\t', start) + 1;
        return row.substr(start, row.find('\t', start) - start);
    };
    for (const auto& [row, sample] : expected) {
        EXPECT_EQ(field(rows[row], 0), sample) << "row " << row;
        // A first sample has no earlier one to measure from, so its period is 0.
        EXPECT_EQ(field(rows[row], 4), sample == "0" ? "0" : "2") << "period of row " << row;
    }
    EXPECT_EQ(rows[6], "");
}

} // namespace
