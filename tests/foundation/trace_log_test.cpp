// The trace road and the trace log exports on a started runtime: the bytes of the
// local log "CELog.TXT" and its restart, the date-time suffix, the bounded window
// lists and the list exports, the debug-log levels of the application file, the
// trace sink, the message box, and lines from many threads at once.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/log_debug.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/trace_log.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using test_support::ProductFolder;
// A using-declaration cannot rename a function, so a constant function pointer supplies the short
// name. Default arguments do not carry over to a pointer, so calls through it must pass every
// argument.
constexpr auto read_fresh = &test_support::read_profile_fresh;
using test_support::to_u16;
using test_support::to_utf8;

namespace {

// The application file of the sample product with extra lines at its end.
std::u16string application_file_with(std::u16string_view extra) {
    // The extra text follows whatever section the default file ends with, so it has to open with a
    // section header of its own.
    return ProductFolder::default_application_file() + std::u16string(extra);
}

// FILETIME of a calendar time, taken as it stands (no zone).
FILETIME filetime_of(int year, unsigned month, unsigned day, int hour, int minute, int second,
                     int millisecond) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / month / day};
    // The LL suffixes keep the arithmetic in 64 bits. For 5 March 2024, 14:07:09, the date is day
    // 19787 since 1970, and 19787 * 86400 + 50829 gives 1709647629 seconds. Milliseconds are
    // passed on separately as nanoseconds.
    const int64_t seconds =
        date.time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL + second;
    return platform::unix_time_to_filetime(seconds, millisecond * 1000000LL);
}

// Tests call start() themselves and not through SetUp, because some must first write the
// application file, the program settings or an old log for start-up to find. The application
// object and the sinks are shared by the whole process, so TearDown puts them back for the next
// test.
class TraceLogTest : public ::testing::Test {
protected:
    // Starts the runtime as the product's host, collecting the trace and the boxes.
    void start(const ProductFolder& product) {
        platform::set_host_executable_path(test_support::path_text(product.host_path()));
        // Both sinks are installed before VXInitialize so that lines and boxes from start-up are
        // collected too. They hold a pointer to this fixture, which is why TearDown must replace
        // them before the fixture is destroyed.
        previous_trace_ =
            SetTraceSink([this](std::u16string_view line) { traces_.emplace_back(line); });
        previous_boxes_ = platform::set_message_box_sink(
            [this](std::u16string_view caption, std::u16string_view text, unsigned type) {
                boxes_.push_back({std::u16string(caption), std::u16string(text), type});
                // This is the answer of the box, and the message box test expects VXMessageBox to
                // return it unchanged.
                return 6;
            });
        ASSERT_EQ(VXInitialize(), 1);
        ASSERT_NE(GetVoxtaneApp().m_runtimeLog, nullptr);
        local_log_ = product.root() / "CELog.TXT";
        // Set last, so that when an assertion above leaves start() early, TearDown does not shut
        // down a runtime that never came up.
        started_ = true;
    }

    void TearDown() override {
        // Shut-down runs first, while the sinks are still in place and can receive what it
        // reports.
        if (started_)
            ShutdownRuntime(GetVoxtaneApp());
        // Cleared here as well, because a failed assertion can end a test between switching the
        // suffix on and off again.
        GetVoxtaneApp().m_dateTimeLog = 0;
        SetTraceSink(previous_trace_);
        platform::set_message_box_sink(previous_boxes_);
        platform::set_host_executable_path(u"");
    }

    std::string local_log_bytes() const {
        // The marker keeps a missing file apart from an empty one, which would give an empty
        // string. Several tests depend on the log not having been created at all.
        return fs::exists(local_log_) ? test_support::read_bytes(local_log_) : "<none>";
    }

    struct Box {
        std::u16string caption, text;
        unsigned type;
    };
    ProductFolder product_;
    fs::path local_log_;
    bool started_ = false;
    std::vector<std::u16string> traces_;
    std::vector<Box> boxes_;
    TraceSink previous_trace_;
    platform::MessageBoxSink previous_boxes_;
};

TEST_F(TraceLogTest, LocalLogHoldsOneBytePerCharacterAndCrLfPerLine) {
    start(product_);
    VXEnableLocalLog(1);
    VXTrace(u"a\nb");
    VXTrace(u"");
    // The line feed inside the text splits it into two lines, and the empty text adds nothing, not
    // even a blank line.
    EXPECT_EQ(local_log_bytes(), "a\r\nb\r\n");
}

TEST_F(TraceLogTest, LocalLogBytesOfEachText) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string bytes;
    };
    // Every line feed is written as CR LF and another CR LF closes the text. A carriage return is
    // copied as it stands, so CR LF in the text comes out as CR CR LF. Each character keeps only
    // its low byte: U+0141 becomes 0x41 and U+20AC becomes 0xAC.
    const std::vector<Case> cases = {
        {"plain", u"ready", "ready\r\n"},
        {"line feed", u"a\nb", "a\r\nb\r\n"},
        {"line feed at the end", u"a\n", "a\r\n\r\n"},
        {"carriage return kept as a byte", u"x\r\ny", "x\r\r\ny\r\n"},
        {"Latin-1 character", u"caf\u00e9", "caf\xe9\r\n"},
        {"low byte of a wider character", u"\u0141\u20ac", "\x41\xac\r\n"},
        {"empty text writes nothing", u"", "<none>"},
    };
    start(product_);
    VXEnableLocalLog(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so the bytes belong to that case alone and the empty
        // text can show that no file is created.
        fs::remove(local_log_);
        VXTrace(c.text.c_str());
        EXPECT_EQ(local_log_bytes(), c.bytes);
    }
}

TEST_F(TraceLogTest, LocalLogOffWritesNothingAndStartUpDeletesTheFile) {
    // The old log must be in place before start(), since it is start-up that deletes it.
    test_support::write_bytes(product_.root() / "CELog.TXT", "old run\r\n");
    start(product_);
    EXPECT_FALSE(fs::exists(local_log_)) << "start-up deletes the local log";
    EXPECT_EQ(VXIsLocalLogEnabled(), 0);
    VXTrace(u"not written");
    EXPECT_FALSE(fs::exists(local_log_));
}

TEST_F(TraceLogTest, LocalLogFromTheApplicationFileIsSavedBackAtShutDown) {
    product_.write_application_file(
        u"[Info]\r\nProductID=1\r\nCompanyID=0\r\n[Options]\r\nLocalLog=TRUE\r\n");
    start(product_);
    EXPECT_EQ(VXIsLocalLogEnabled(), 1);
    VXTrace(u"on from the start");
    EXPECT_EQ(local_log_bytes(), "on from the start\r\n");
    VXEnableLocalLog(0);
    // The test shuts the runtime down itself, because the changed switch is looked for in the file
    // after shut-down. Clearing started_ next keeps TearDown from shutting it down a second time.
    ShutdownRuntime(GetVoxtaneApp());
    started_ = false;
    EXPECT_EQ(read_fresh(product_.application_file(), u"Options", u"LocalLog"), u"FALSE");
}

TEST_F(TraceLogTest, LocalLogIsOwnerOnly) {
    start(product_);
    VXEnableLocalLog(1);
    VXTrace(u"private");
    struct stat status {};
    ASSERT_EQ(stat(local_log_.c_str(), &status), 0);
    // The mask keeps just the permission bits; 0600 is read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(TraceLogTest, LocalLogRestartsOnceLongerThan512000Bytes) {
    struct Case {
        const char* name;
        size_t size_before;
        std::string expected_tail;
        size_t expected_size;
    };
    // The size is checked before the line is added, so the file may end up a little over the
    // limit. At 512000 bytes the three bytes of the line make 512003, while at 512001 the old
    // content is dropped and those three bytes are all that remains.
    const std::vector<Case> cases = {
        {"one byte below the limit is appended to", 511999, "x\r\n", 512002},
        {"at the limit is appended to", 512000, "x\r\n", 512003},
        {"one byte beyond restarts", 512001, "x\r\n", 3},
    };
    start(product_);
    VXEnableLocalLog(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is all 'o', so the tail cannot be mistaken for the new line.
        test_support::write_bytes(local_log_, std::string(c.size_before, 'o'));
        VXTrace(u"x");
        const std::string bytes = local_log_bytes();
        EXPECT_EQ(bytes.size(), c.expected_size);
        EXPECT_EQ(bytes.substr(bytes.size() - 3), c.expected_tail);
    }
}

TEST_F(TraceLogTest, UnwritableLocalLogDropsTheLine) {
    start(product_);
    VXEnableLocalLog(1);
    VXEnableLog(1);
    // This can succeed because nothing has been traced yet and start-up has removed any earlier
    // log, so the name is free.
    fs::create_directory(local_log_); // a folder where the file should be
    VXTrace(u"dropped");
    EXPECT_TRUE(fs::is_directory(local_log_));
    // The rest of the road still runs.
    EXPECT_EQ(GetVoxtaneApp().m_runtimeLog->GetLines().back(), u"dropped");
}

TEST_F(TraceLogTest, DateTimeSuffixFollowsTheDateOrderAndSeparator) {
    struct Case {
        const char* name;
        std::u16string order, separator, suffix;
    };
    // Year, month and day follow the order's letters, and just the first character of the
    // separator is used. If the order or the separator is unusable, the date falls back to
    // 01/01/1970, yet the time of day is still that of the argument. 45 milliseconds are padded to
    // 045.
    const std::vector<Case> cases = {
        {"DMY /", u"DMY", u"/", u" [05/03/2024, 14:07:09.045ms]"},
        {"YMD .", u"YMD", u".", u" [2024.03.05, 14:07:09.045ms]"},
        {"MDY - (only the first separator character)", u"MDY", u"-x",
         u" [03-05-2024, 14:07:09.045ms]"},
        {"two letters: unusable", u"DM", u"/", u" [01/01/1970, 14:07:09.045ms]"},
        {"empty separator: unusable", u"DMY", u"", u" [01/01/1970, 14:07:09.045ms]"},
        {"lower-case letter is not recognised", u"dMY", u"/", u" [01/01/1970, 14:07:09.045ms]"},
    };
    start(product_);
    CVoxtaneApp& app = GetVoxtaneApp();
    const FILETIME time = filetime_of(2024, 3, 5, 14, 7, 9, 45);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are set directly on the application object, and the next call picks them up
        // without a restart.
        app.m_dateOrder = c.order;
        app.m_dateSeparator = c.separator;
        EXPECT_EQ(TraceDateTimeSuffix(time), c.suffix);
    }
    app.m_dateOrder = u"DMY";
    app.m_dateSeparator = u"/";
    EXPECT_EQ(TraceDateTimeSuffix(filetime_of(1999, 12, 31, 23, 59, 59, 999)),
              u" [31/12/1999, 23:59:59.999ms]");
    EXPECT_EQ(TraceDateTimeSuffix(filetime_of(2000, 1, 1, 0, 0, 0, 0)),
              u" [01/01/2000, 00:00:00.000ms]");
}

TEST_F(TraceLogTest, InsertDateTimeLogSuffixesLinesAndIsStored) {
    start(product_);
    CVoxtaneApp& app = GetVoxtaneApp();
    app.m_dateOrder = u"YMD";
    app.m_dateSeparator = u".";
    VXEnableLocalLog(1);
    EXPECT_EQ(VXIsDateTimeLog(), 0);
    VXInsertDateTimeLog(1);
    EXPECT_EQ(VXIsDateTimeLog(), 1);
    // The setting is read from the file while the runtime is still running, so it was stored by
    // the call and not at shut-down.
    EXPECT_EQ(read_fresh(product_.application_file(), u"Logwin", u"EnableDateTime"), u"TRUE");

    // The date is taken before and after the trace because midnight may fall in between; either
    // one is accepted. The time of day is checked by its form only.
    const std::u16string date_before = TraceDateTimeSuffix(platform::local_time_as_filetime());
    VXTrace(u"ready");
    const std::u16string date_after = TraceDateTimeSuffix(platform::local_time_as_filetime());
    const std::string bytes = local_log_bytes();
    const std::regex form(R"(ready \[(\d{4}\.\d\d\.\d\d), \d\d:\d\d:\d\d\.\d{3}ms\]\r\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(bytes, match, form)) << bytes;
    const std::u16string date = to_u16(match[1].str());
    // The suffix begins with a space and a bracket, so substr(2, 10) picks out the ten characters
    // of the date.
    EXPECT_TRUE(date == date_before.substr(2, 10) || date == date_after.substr(2, 10)) << bytes;
    ASSERT_FALSE(traces_.empty());
    // The sink receives the suffix but no line ending, so CR LF is added before comparing with the
    // file.
    EXPECT_EQ(to_utf8(traces_.back()) + "\r\n", bytes) << "the sink sees the whole line";

    VXInsertDateTimeLog(0);
    EXPECT_EQ(VXIsDateTimeLog(), 0);
    EXPECT_EQ(read_fresh(product_.application_file(), u"Logwin", u"EnableDateTime"), u"FALSE");
    fs::remove(local_log_);
    VXTrace(u"plain");
    EXPECT_EQ(local_log_bytes(), "plain\r\n");
}

TEST_F(TraceLogTest, WindowListsCollectOnlyWhileSwitchedOnAndHoldAtMost513Lines) {
    start(product_);
    CVoxtaneApp& app = GetVoxtaneApp();
    VXTrace(u"before collection");
    // With collection off a line is not stored for later, so the count is still zero when
    // collection starts.
    EXPECT_EQ(app.m_runtimeLog->GetLineCount(), 0u);
    VXEnableLog(1);
    for (int i = 1; i <= 513; ++i)
        VXTrace(platform::Format(u"line %d", i).c_str());
    for (CLogDebug* log : {app.m_runtimeLog.get(), app.m_developmentLog.get()}) {
        EXPECT_EQ(log->GetLineCount(), 513u);
        EXPECT_EQ(log->GetLines().front(), u"line 1");
    }
    VXTrace(u"line 514");
    for (CLogDebug* log : {app.m_runtimeLog.get(), app.m_developmentLog.get()}) {
        EXPECT_EQ(log->GetLineCount(), 513u);
        EXPECT_EQ(log->GetLines().front(), u"line 2");
        EXPECT_EQ(log->GetLines().back(), u"line 514");
    }
    VXEnableLog(0);
    VXTrace(u"after collection");
    // Switching collection off stops new lines but keeps those already held.
    EXPECT_EQ(app.m_runtimeLog->GetLines().back(), u"line 514");
}

TEST_F(TraceLogTest, ListExportCopiesWholeLinesThatFitBeforeTheTerminator) {
    struct Case {
        const char* name;
        int size;
        std::u16string text;
    };
    // "first\r\r\n" is 8 characters, "second\r\r\n" 9: a piece needs one more for the
    // terminator.
    const std::vector<Case> cases = {
        {"size 1", 1, u""},
        {"first line plus 3", 8, u""},
        {"first line plus 3 plus terminator", 9, u"first\r\r\n"},
        {"just short of the second line", 17, u"first\r\r\n"},
        {"both lines", 18, u"first\r\r\nsecond\r\r\n"},
        {"large", 1000, u"first\r\r\nsecond\r\r\n"},
    };
    start(product_);
    VXEnableLog(1);
    VXTrace(u"first");
    VXTrace(u"second");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The eight extra elements hold a filler, so a write at index size, just past the room
        // announced, is detected and stays inside the vector. For size 18 both lines take 17
        // characters and the terminator takes the last place.
        std::vector<char16_t> buffer(static_cast<size_t>(c.size) + 8, u'#');
        VXGetListOfLogMessages(buffer.data(), c.size);
        EXPECT_EQ(std::u16string(buffer.data()), c.text);
        EXPECT_EQ(buffer[static_cast<size_t>(c.size)], u'#') << "wrote beyond the size";
    }
    // Untouched without room, and no crash without a buffer.
    char16_t untouched[2] = {u'#', 0};
    VXGetListOfLogMessages(untouched, 0);
    EXPECT_EQ(untouched[0], u'#');
    VXGetListOfLogMessages(nullptr, 100);
}

TEST_F(TraceLogTest, RemoveDropsTheCopiedLinesOnly) {
    start(product_);
    VXEnableLog(1);
    CLogDebug& log = *GetVoxtaneApp().m_runtimeLog;
    VXTrace(u"first");
    VXTrace(u"second");
    VXTrace(u"third");
    char16_t buffer[20] = {};
    // The two lines take 8 + 9 = 17 characters. "third" would need 8 more and the terminator, 26
    // in all, so the copy stops before it.
    VXGetListOfLogMessages(buffer, 20); // "first" and "second"
    VXTrace(u"fourth");
    // Removal ends at the last line that was copied. "third" was never handed out and "fourth"
    // arrived after the copy, so both must stay or a host that reads and then removes would lose
    // them.
    VXRemoveListOfLogMessages();
    EXPECT_EQ(log.GetLines(), (std::deque<std::u16string>{u"third", u"fourth"}));
    // Nothing remembered any more: a second remove drops every line.
    VXRemoveListOfLogMessages();
    EXPECT_EQ(log.GetLineCount(), 0u);
}

TEST_F(TraceLogTest, CopyThatFitsNothingRemembersNothingSoRemoveDropsAll) {
    start(product_);
    VXEnableLog(1);
    VXTrace(u"first");
    VXTrace(u"second");
    char16_t buffer[8] = {};
    // The first line needs 8 characters and a terminator, 9 in all, so nothing fits and no
    // position is remembered. The remove that follows then behaves as it does without any copy and
    // clears the list.
    VXGetListOfLogMessages(buffer, 8);
    EXPECT_EQ(buffer[0], u'\0');
    VXRemoveListOfLogMessages();
    EXPECT_EQ(GetVoxtaneApp().m_runtimeLog->GetLineCount(), 0u);
}

TEST_F(TraceLogTest, CopiedLineEvictedMeanwhileRemovesUpToItButKeepsNewerLines) {
    start(product_);
    VXEnableLog(1);
    for (int i = 0; i < 513; ++i)
        VXTrace(platform::Format(u"old %d", i).c_str());
    // Each line takes at most 10 characters with its ending, so the 513 lines need no more than
    // 5130 and the buffer holds the whole list.
    std::vector<char16_t> buffer(20000);
    VXGetListOfLogMessages(buffer.data(), static_cast<int>(buffer.size()));
    ASSERT_NE(std::u16string(buffer.data()).find(u"old 512\r\r\n"), std::u16string::npos);
    // Five new lines push out "old 0" to "old 4", while the last copied line, "old 512", is still
    // in the list. Removal must therefore go by that line and not by the number copied: dropping
    // 513 lines would take the new ones as well.
    for (int i = 0; i < 5; ++i)
        VXTrace(platform::Format(u"new %d", i).c_str());
    VXRemoveListOfLogMessages();
    EXPECT_EQ(GetVoxtaneApp().m_runtimeLog->GetLines(),
              (std::deque<std::u16string>{u"new 0", u"new 1", u"new 2", u"new 3", u"new 4"}));
}

TEST_F(TraceLogTest, DevelopmentListIsReadAndClearedOnItsOwn) {
    start(product_);
    VXEnableLog(1);
    VXTrace(u"both");
    char16_t buffer[64] = {};
    VXGetListOfLogMessagesHalvet(buffer, 64);
    EXPECT_EQ(std::u16string(buffer), u"both\r\r\n");
    // One traced line goes to both lists, but each is read and cleared by its own exports, so the
    // runtime list still holds its copy.
    VXRemoveListOfLogMessagesHalvet();
    EXPECT_EQ(GetVoxtaneApp().m_developmentLog->GetLineCount(), 0u);
    EXPECT_EQ(GetVoxtaneApp().m_runtimeLog->GetLineCount(), 1u);
}

TEST_F(TraceLogTest, LevelsAreReadFromTheApplicationFile) {
    product_.write_application_file(
        application_file_with(u"[Logwin]\r\nSecurity=2\r\nFieldRead=-3\r\nOpcNetLog=1\r\n"
                              u"[OpcUaLog]\r\nRead=4\r\nVerbosity=0\r\n"));
    start(product_);
    CLogDebug& log = *GetVoxtaneApp().m_runtimeLog;
    // Collection off: every level reads 0 and so does the export.
    EXPECT_EQ(log.GetLevel(-1, Security), 0);
    EXPECT_EQ(VXGetLogDebug(Security), 0);
    VXEnableLog(1);
    struct Case {
        const char* name;
        int sub_entry, category, level;
    };
    // Sub-entry -1 asks for the level of the category itself. A category missing from the file
    // reads 0, while a sub-entry the category knows but the file lacks reads -1. Sub-entries the
    // category does not have and category numbers out of range read 0.
    const std::vector<Case> cases = {
        {"Security", -1, Security, 2},
        {"FieldRead", -1, FieldRead, -3},
        {"OpcNetLog", -1, OpcNetLog, 1},
        {"absent category", -1, RecipeCommands, 0},
        {"OpcUaLog Read", 2, OpcUaLog, 4},
        {"OpcUaLog Verbosity", 4, OpcUaLog, 0},
        {"absent sub-entry defaults to -1", 0, OpcUaLog, -1},
        {"OpcXmlLog Connection", 0, OpcXmlLog, -1},
        {"sub-entry the category lacks", 3, Security, 0},
        {"category 14", -1, 14, 0},
        {"category -1", -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log.GetLevel(c.sub_entry, c.category), c.level);
    }
    // The export reduces a level to a yes or no: 2 and -3 both give 1, and 0 gives 0.
    EXPECT_EQ(VXGetLogDebug(Security), 1);
    EXPECT_EQ(VXGetLogDebug(FieldRead), 1);
    EXPECT_EQ(VXGetLogDebug(RecipeCommands), 0);
    EXPECT_EQ(VXGetLogDebug(14), 0);
    // Reading wrote nothing back.
    EXPECT_EQ(read_fresh(product_.application_file(), u"Logwin", u"RecipeCommands"), u"<missing>");
    // "<missing>" is what the reader returns for an absent key, so the defaults were applied in
    // memory without being added to the file.
    EXPECT_EQ(read_fresh(product_.application_file(), u"OpcUaLog", u"Connection"), u"<missing>");
}

TEST_F(TraceLogTest, GetLogDebugIsOneForEveryCategoryWhileTheLocalLogIsOn) {
    start(product_);
    VXEnableLocalLog(1);
    // Collection is off here and would make the answer 0 on its own. The local log overrides that,
    // and even 99, which is no category, answers 1.
    EXPECT_EQ(VXGetLogDebug(Security), 1);
    EXPECT_EQ(VXGetLogDebug(99), 1);
    VXEnableLocalLog(0);
    EXPECT_EQ(VXGetLogDebug(Security), 0);
}

TEST_F(TraceLogTest, SetLogDebugSavesAChangedLevelOnly) {
    start(product_);
    VXEnableLog(1);
    VXSetLogDebug(FieldWrite, 3);
    // A change is saved by the call itself and reaches both log objects, so the two lists keep the
    // same level.
    EXPECT_EQ(read_fresh(product_.application_file(), u"Logwin", u"FieldWrite"), u"3");
    EXPECT_EQ(GetVoxtaneApp().m_runtimeLog->GetLevel(-1, FieldWrite), 3);
    EXPECT_EQ(GetVoxtaneApp().m_developmentLog->GetLevel(-1, FieldWrite), 3);
    // Changed behind the runtime's back: setting the same level again writes nothing.
    APSetStr(u"Logwin", u"FieldWrite", u"7");
    // The runtime still holds 3 in memory and compares against that, so it sees no change and the
    // 7 in the file survives. The -1 that follows differs from 3 and is written.
    VXSetLogDebug(FieldWrite, 3);
    EXPECT_EQ(read_fresh(product_.application_file(), u"Logwin", u"FieldWrite"), u"7");
    VXSetLogDebug(FieldWrite, -1);
    EXPECT_EQ(read_fresh(product_.application_file(), u"Logwin", u"FieldWrite"), u"-1");
    // Outside 0..13 nothing changes.
    VXSetLogDebug(14, 5);
    VXSetLogDebug(-1, 5);
    EXPECT_EQ(GetVoxtaneApp().m_runtimeLog->GetLevel(-1, 14), 0);
}

TEST_F(TraceLogTest, SubEntryLevelsAreSavedInTheCategorySection) {
    start(product_);
    CLogDebug& log = *GetVoxtaneApp().m_runtimeLog;
    // Collection has not been switched on, yet the level is accepted and saved. The key is the
    // sub-entry's name, in a section named after its category.
    log.SetLevel(1, OpcXmlLog, 2);
    EXPECT_EQ(read_fresh(product_.application_file(), u"OpcXmlLog", u"Subscription"), u"2");
    // A sub-entry that the category lacks has no name and is never saved.
    log.SetLevel(1, Serial, 2);
    EXPECT_EQ(read_fresh(product_.application_file(), u"Serial", u"Subscription"), u"<missing>");
    // Levels read 0 while collection is off, so it must be on to show that the unnamed sub-entry's
    // level is held in memory although it was not saved.
    log.EnableCollection(true);
    EXPECT_EQ(log.GetLevel(1, Serial), 2);
}

TEST_F(TraceLogTest, CopiedEntryCarriesItsSubEntries) {
    CLogEntry entry(u"OpcUaLog", u"", 1);
    // Sub-entries are found by number and not by position: one stored under 2 gives a size of 1.
    entry.m_subEntries[2] = CLogEntry(u"Read", u"OpcUaLog", 4);
    CLogEntry copy = entry;
    // The original is changed after the copy was made; the copy must keep 4, which shows that the
    // two do not share their sub-entries.
    entry.m_subEntries[2].m_level = 9;
    ASSERT_EQ(copy.m_subEntries.size(), 1u);
    EXPECT_EQ(copy.m_subEntries[2].m_level, 4);
    EXPECT_EQ(copy.m_subEntries[2].m_name, u"Read");
}

TEST_F(TraceLogTest, WithoutLogObjectsTheExportsDoNothing) {
    // Nothing started: no log objects exist.
    ASSERT_EQ(GetVoxtaneApp().m_runtimeLog, nullptr);
    // start() is not called in this test, so the sink is installed here, and the one before it is
    // kept for TearDown to restore.
    previous_trace_ =
        SetTraceSink([this](std::u16string_view line) { traces_.emplace_back(line); });
    VXEnableLocalLog(1);
    EXPECT_EQ(VXGetLogDebug(Security), 0);
    char16_t buffer[16] = {u'#'};
    VXGetListOfLogMessages(buffer, 16);
    // The buffer starts with a filler, so the terminator shows that the export still returns an
    // empty text when there is no log object to read.
    EXPECT_EQ(buffer[0], u'\0');
    VXRemoveListOfLogMessages();
    VXEnableLog(1);
    VXSetLogDebug(Security, 1);
    VXTrace(u"early line");
    // The local log is switched off by hand, since TearDown skips the shut-down when start() has
    // not run.
    VXEnableLocalLog(0);
    ASSERT_FALSE(traces_.empty());
    EXPECT_EQ(traces_.back(), u"early line");
}

TEST_F(TraceLogTest, SinkSeesRuntimeTraceAndVXTraceLines) {
    start(product_);
    // Drops whatever start-up traced, so that the comparison below covers these three calls alone.
    // The null line must not reach the sink, not even as an empty string.
    traces_.clear();
    RuntimeTrace(u"from the runtime");
    VXTrace(u"from a host");
    VXTrace(nullptr);
    EXPECT_EQ(traces_, (std::vector<std::u16string>{u"from the runtime", u"from a host"}));
}

// A host's handler sees each line with its context, the date-time suffix included,
// in place of any sink before it, until a null handler removes it.
TEST_F(TraceLogTest, HostTraceHandlerSeesEachLineUntilRemoved) {
    start(product_);
    std::vector<std::u16string> seen;
    // A lambda without captures converts to a plain function pointer, so the vector travels as the
    // context pointer. It is a local of this test, and the handler has to be removed before it
    // goes out of scope.
    VXSetTraceHandler(
        [](const char16_t* line, void* context) {
            static_cast<std::vector<std::u16string>*>(context)->emplace_back(line);
        },
        &seen);
    traces_.clear();
    RuntimeTrace(u"from the runtime");
    VXInsertDateTimeLog(1);
    VXTrace(u"from a host");
    VXInsertDateTimeLog(0);
    VXSetTraceHandler(nullptr, nullptr);
    VXTrace(u"after removal");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], u"from the runtime");
    // rfind with position 0 can match at the start only, so this checks the prefix and leaves the
    // changing date and time open.
    EXPECT_EQ(seen[1].rfind(u"from a host [", 0), 0u) << to_utf8(seen[1]);
    // "after removal" is missing from traces_ too: removing the handler does not bring back the
    // sink it replaced.
    EXPECT_TRUE(traces_.empty()) << "the handler took the place of the sink";
}

TEST_F(TraceLogTest, MessageBoxShowsTheTextWithTheApplicationName) {
    start(product_);
    // The caption argument is ignored, and the box shows the name of the running application
    // instead. A null text, as below, is shown as an empty one.
    EXPECT_EQ(VXMessageBox(nullptr, u"Save changes?", u"not used", 0x24), 6);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, u"Sample Runtime");
    EXPECT_EQ(boxes_[0].text, u"Save changes?");
    EXPECT_EQ(boxes_[0].type, 0x24u);
    EXPECT_EQ(VXMessageBox(nullptr, nullptr, nullptr, 0), 6);
    EXPECT_EQ(boxes_.back().text, u"");
}

TEST_F(TraceLogTest, MessageBoxOnABlindDeviceGoesToTheDiagnosticLog) {
    // The setting has to be in the file before start(), which is when the runtime comes up with
    // it.
    product_.write_program_ini(product_.default_program_ini() + u"[OEM]\r\nBlindDevice=1\r\n");
    start(product_);
    // The result is 1 and not the 6 of the test's sink, so the call returned without asking it.
    EXPECT_EQ(VXMessageBox(nullptr, u"Low battery", nullptr, 48), 1);
    EXPECT_TRUE(boxes_.empty());
    const fs::path dump = product_.application_subfolder("web/Dump") / "Dump.txt";
    // If the file does not exist the bytes are empty, and the search below fails as an ordinary
    // expectation.
    const std::string bytes = fs::exists(dump) ? test_support::read_bytes(dump) : "";
    // The log is searched for UTF-16LE bytes, because that is how the text is stored there. The
    // entry carries the box type in decimal and then the message.
    EXPECT_NE(bytes.find(test_support::utf16le_bytes(u"CEMessageBox (48) - Low battery")),
              std::string::npos);
}

TEST_F(TraceLogTest, ManyThreadsWriteWholeLines) {
    start(product_);
    VXEnableLocalLog(1);
    VXEnableLog(1);
    constexpr int thread_count = 8;
    constexpr int lines_per_thread = 80;
    std::vector<std::thread> threads;
    // Every text holds a line feed and so becomes two lines in the file. If another thread could
    // write between the halves, the pairs read below would no longer match. The 640 texts come to
    // roughly 22 KB, far below the size at which the log restarts.
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < lines_per_thread; ++i)
                VXTrace(platform::Format(u"thread %d line %d\nsecond half %d", t, i, i).c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::istringstream file(local_log_bytes());
    std::string first, second;
    int pairs = 0;
    const std::regex first_form(R"(thread \d line (\d+)\r)");
    // getline removes the LF but leaves the CR, which is why both expected forms end with one. The
    // count of pairs afterwards shows that no text was lost.
    while (std::getline(file, first) && std::getline(file, second)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(first, match, first_form)) << first;
        EXPECT_EQ(second, "second half " + match[1].str() + "\r");
        ++pairs;
    }
    EXPECT_EQ(pairs, thread_count * lines_per_thread);
    // A text with a line feed counts as one line in the window list. 640 texts exceed its limit,
    // so the list must be exactly full.
    EXPECT_EQ(GetVoxtaneApp().m_runtimeLog->GetLineCount(), CLogDebug::max_window_lines);
}

} // namespace

namespace {

// No tag database is loaded, so no reference names an element. The export must leave
// everything as it was: nothing traced (its guard would trace a failure inside it),
// nothing written to the local log, the diagnostic log or the application file.
class SetLogTag : public TraceLogTest {};

TEST_F(SetLogTag, ReferenceThatNamesNoElementChangesNothing) {
    start(product_);
    VXEnableLocalLog(1);
    const fs::path diagnostic_log = product_.application_subfolder("web/Dump") / "Dump.txt";
    // Read after start-up and after the switch above, so anything they wrote belongs to the state
    // that must not change.
    const std::string application_bytes = test_support::read_bytes(product_.application_file());
    const char16_t* const references[] = {u"Tank1", u"Tank1.Level", u"Tank1[3]", u"", nullptr};
    for (const char16_t* reference : references) {
        // Each reference, the empty and the null one included, is tried with 1, 0 and -1.
        for (int on : {1, 0, -1}) {
            VXSetLogTag(reference, on);
        }
    }
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(traces_.empty()) << to_utf8(traces_.front());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(local_log_bytes(), "<none>");
    EXPECT_FALSE(fs::exists(diagnostic_log));
    EXPECT_EQ(test_support::read_bytes(product_.application_file()), application_bytes);
    // A line traced now does reach the file, which proves that the local log was on and that its
    // absence before was due to VXSetLogTag writing nothing.
    VXTrace(u"after");
    EXPECT_EQ(local_log_bytes(), "after\r\n") << "the runtime still traces";
}

} // namespace
