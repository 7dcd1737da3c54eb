// Task trace rings: their lines (newest first, at most LogTasksBufferSize, hex of the
// traced bytes), the rings of the tasks and of each thread, the log written by
// VXTraceDataLogSaveFile byte for byte, its owner-only file that never follows a link,
// VXTraceClearTaskLists under the rings' lock, and the flag and extended log-level
// exports, on a runtime started from a product folder.
#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/task_trace_buffer.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/process.h"
#include "foundation/my_buffer.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::ProductFolder;
using test_support::read_bytes;
using test_support::to_u16;
using test_support::to_utf8;
using test_support::utf16le_bytes;

namespace {

// Tests the trace rings at two levels: bare CTaskTraceBuffer objects filled through AddTraceLine,
// then the rings of a runtime that the fixture starts from a product folder. In the fixture tests,
// lines go in through the trace helpers or the exports and are read back from the rings or from
// the bytes of the saved log. The task rings belong to the app object and the thread ring to the
// calling thread, not to the fixture, so they are emptied before and after each test. Expected log
// text has to be collected before the save, because a successful save empties the rings it wrote.
std::vector<uint8_t> bytes_of(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    // Taking int values lets callers pass computed bytes such as 0xA0 + i without a narrowing
    // error; the cast keeps the low eight bits.
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// Reads by line index, so the result runs from the newest line to the oldest and does not include
// the sentinel.
std::vector<std::string> labels_of(const CTaskTraceBuffer& ring) {
    std::vector<std::string> labels;
    for (int i = 0; i < ring.GetLineCount(); ++i)
        labels.push_back(to_utf8(ring.GetLine(i)->label.GetString()));
    return labels;
}

TEST(TaskTraceRingTest, KeepsTheNewestLinesFirst) {
    CTaskTraceBuffer ring;
    EXPECT_EQ(ring.GetLineCount(), 0) << "no elements, not even the sentinel";
    for (int i = 1; i <= 5; ++i)
        AddTraceLine(ring.list, 3, to_u16("line " + std::to_string(i)), u"t", bytes_of({i}));
    EXPECT_EQ(labels_of(ring), (std::vector<std::string>{"line 5", "line 4", "line 3"}));
    EXPECT_EQ(ring.list.GetCount(), 4) << "three lines behind the sentinel";
    // The sentinel is a null element at the head of the raw list. Code that walks the list
    // directly has to step over it, while GetLine and GetLineCount already do.
    EXPECT_EQ(ring.list.GetHead(), nullptr);
    EXPECT_EQ(std::u16string(ring.GetLine(0)->message.GetString()), u"05");
    // Three lines have the indexes 0 to 2, so 3 is the first index past the end and gives null.
    EXPECT_EQ(ring.GetLine(3), nullptr);

    ring.DeleteAllLines();
    EXPECT_EQ(ring.GetLineCount(), 0);
    // A ring that was used and then emptied holds one element, while a new one holds none. Both
    // report zero lines, so emptiness has to be judged by GetLineCount and not by GetCount.
    EXPECT_EQ(ring.list.GetCount(), 1) << "the sentinel stays";
}

// The capacity is refused before anything is set up: not even the sentinel is added, so the raw
// count stays 0.
TEST(TaskTraceRingTest, CapacityOfZeroOrLessAddsNothing) {
    CTaskTraceBuffer ring;
    for (int capacity : {0, -1})
        AddTraceLine(ring.list, capacity, u"x", u"t", bytes_of({1}));
    EXPECT_EQ(ring.list.GetCount(), 0);
}

std::u16string repeated(std::u16string_view text, int count) {
    std::u16string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

// Each byte becomes two digits with a leading zero and no separator. The 40-byte case gives 80
// characters, more than the 64 of the output string's template argument, so it covers text that
// outgrows the inline storage.
TEST(TaskTraceRingTest, MessageIsTheBytesInUpperCaseHex) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::u16string message;
    };
    const Case cases[] = {
        {"no bytes", {}, u""},
        {"01 AB", bytes_of({0x01, 0xAB}), u"01AB"},
        {"00 7F FF", bytes_of({0x00, 0x7F, 0xFF}), u"007FFF"},
        {"40 bytes, past the inline text", std::vector<uint8_t>(40, 0xC3), repeated(u"C3", 40)},
    };
    for (const Case& c : cases) {
        CPelString<64> output;
        EXPECT_EQ(std::u16string(FormatTraceBytes(c.bytes, output).GetString()), c.message)
            << c.what;
    }
}

// A label of 100 characters keeps its first 63, and the cut raises no error.
TEST(TaskTraceRingTest, LabelIsCutAt63Characters) {
    CTaskTraceBuffer ring;
    const std::u16string long_label(100, u'L');
    AddTraceLine(ring.list, 1, long_label, u"time", bytes_of({1}));
    EXPECT_EQ(std::u16string(ring.GetLine(0)->label.GetString()), long_label.substr(0, 63));
    // With a capacity of 1 this add has to reuse the line that holds 63 letters. The empty label
    // shows that nothing of the old text remains, and the message changes from 01 to 02.
    AddTraceLine(ring.list, 1, u"", u"time", bytes_of({2}));
    EXPECT_EQ(ring.GetLineCount(), 1) << "the oldest line was reused";
    EXPECT_EQ(std::u16string(ring.GetLine(0)->label.GetString()), u"");
    EXPECT_EQ(std::u16string(ring.GetLine(0)->message.GetString()), u"02");
}

// Checks the shape only, for example 01-02-2024 10:00:00:000 with milliseconds last. The value
// differs from run to run, and a swap of the first two fields would still match.
TEST(TaskTraceRingTest, TimeTextHasTheLineForm) {
    const std::string time = to_utf8(TraceLineTimeText());
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d:\d{3})")))
        << time;
}

// ---- The rings of a started runtime ------------------------------------------------

constexpr char16_t dump_settings[] = u"[Dump]\r\nLogTasks=1\r\nLogTasksBufferSize=3\r\n"
                                     u"[Logwin]\r\nOpcUaLog=1\r\n"
                                     u"[OpcUaLog]\r\nRead=2\r\nVerbosity=3\r\n";

// Runs the exports on a started runtime whose settings switch task tracing on with rings of three
// lines, so a fourth line pushes out the oldest. The same settings give the extended log levels
// that the last tests read back.
class TraceRingExportsTest : public ::testing::Test {
protected:
    // The settings file and the host path must be in place before VXInitialize, which starts the
    // runtime from them. The sink goes in first as well, so it also receives what is traced during
    // the start.
    void SetUp() override {
        product_.write_application_file(ProductFolder::default_application_file() + dump_settings);
        platform::set_host_executable_path(path_text(product_.host_path()));
        previous_trace_ =
            SetTraceSink([this](std::u16string_view line) { traces_.emplace_back(line); });
        // If the start fails, the test body is skipped, but TearDown still runs.
        ASSERT_EQ(VXInitialize(), 1);
        // An earlier test on this thread or the start itself may have left lines, and the tests
        // count from zero.
        empty_every_ring();
    }

    // The sink's lambda holds a pointer to this fixture, so the previous sink has to be back
    // before the fixture is destroyed. It is put back after the shutdown, whose own traces still
    // go to traces_.
    void TearDown() override {
        empty_every_ring();
        ShutdownRuntime(GetVoxtaneApp());
        SetTraceSink(previous_trace_);
        platform::set_host_executable_path(u"");
    }

    // The export empties the three task rings but not the thread ring, which needs its own step.
    // Only the calling thread's ring is reached; the list pointer is checked because a thread may
    // have none.
    static void empty_every_ring() {
        VXTraceClearTaskLists();
        if (CPtrList* ring = CallingThreadTraceList())
            DeleteTraceLines(*ring);
    }

    // Static, so that the threads of the stress test can call it without the fixture. Pass at
    // least one byte: an empty vector may have a null data pointer, which counts as a null buffer
    // and adds no line.
    static void trace_task(int task, const char16_t* label, std::initializer_list<int> bytes) {
        const std::vector<uint8_t> data = bytes_of(bytes);
        TraceDataLogTask(task, label, data.data(), data.size());
    }

    // Takes no label, since the runtime labels these lines with the calling thread's id.
    static void trace_thread(std::initializer_list<int> bytes) {
        const std::vector<uint8_t> data = bytes_of(bytes);
        TraceTcpServerThreadBuffer(data.data(), data.size());
    }

    // The lines of a ring as the log writes them, each followed by two line ends.
    static std::u16string lines_of(const CPtrList& ring) {
        std::u16string text;
        for (int i = 0; i < TraceLineCount(ring); ++i) {
            const CTaskTraceLine* line = TraceLineAt(ring, i);
            // A line labelled Read with the bytes 00 7F FF becomes "Read,<time>,007FFF" and two
            // line ends.
            text += std::u16string(line->label.GetString()) + u"," + line->time.GetString() + u"," +
                    line->message.GetString() + u"\r\n\r\n";
        }
        return text;
    }

    fs::path log_path() const { return product_.root() / "rings.log"; }

    // Returns a marker text when there is no log, which tells a missing file from an empty one. If
    // an earlier save in the same test had made the file, a save that writes nothing would return
    // that older log.
    std::string save(int full) const {
        VXTraceDataLogSaveFile(path_text(log_path()).c_str(), full);
        return fs::exists(log_path()) ? read_bytes(log_path()) : std::string("<no file>");
    }

    // Refers to the process's app object, so a value changed through it outlives the test unless
    // it is set back.
    CVoxtaneApp& app_ = GetVoxtaneApp();
    ProductFolder product_;
    // Filled by the sink installed in SetUp; tests clear it before the calls they want to look at.
    std::vector<std::u16string> traces_;
    TraceSink previous_trace_;
};

// Five traces into rings of three leave the reads 5, 4 and 3, in that order, in the three task
// rings.
TEST_F(TraceRingExportsTest, TrendRingKeepsTheLastThreeLinesNewestFirst) {
    for (int i = 1; i <= 5; ++i)
        trace_task(-1, to_u16("Read " + std::to_string(i)).c_str(), {i, 0xA0 + i});
    // No task is registered, so -1 is the number of all three tasks.
    for (const CTaskTraceBuffer* ring :
         {&app_.m_trendTraceRing, &app_.m_tcpServerTraceRing, &app_.m_alarmTraceRing})
        EXPECT_EQ(labels_of(*ring), (std::vector<std::string>{"Read 5", "Read 4", "Read 3"}));
    // For i = 5 the bytes are 0x05 and 0xA0 + 5 = 0xA5, hence 05A5.
    EXPECT_EQ(std::u16string(app_.m_trendTraceRing.GetLine(0)->message.GetString()), u"05A5");

    trace_task(7, u"Other task", {1});
    EXPECT_EQ(labels_of(app_.m_trendTraceRing)[0], "Read 5") << "task 7 is none of the three";
}

// The times in the lines cannot be predicted, so the expected log is built from the rings
// themselves. The label, order and hex text of those lines are checked separately first; otherwise
// a wrong ring would agree with a wrong log.
TEST_F(TraceRingExportsTest, SavedLogFollowsTheLineFormByteForByte) {
    trace_task(-1, u"Write", {0x01, 0xAB});
    trace_task(-1, u"Read", {0x00, 0x7F, 0xFF});
    trace_thread({0x10});
    CPtrList& thread_ring = *CallingThreadTraceList();
    // These copies have to be taken before the save, which deletes the lines they are made from.
    const std::u16string tcp_lines = lines_of(app_.m_tcpServerTraceRing.list);
    const std::u16string thread_lines = lines_of(thread_ring);
    const std::u16string trend_lines = lines_of(app_.m_trendTraceRing.list);
    const std::u16string alarm_lines = lines_of(app_.m_alarmTraceRing.list);
    EXPECT_NE(tcp_lines.find(u"Read,"), std::u16string::npos);
    EXPECT_LT(tcp_lines.find(u"Read,"), tcp_lines.find(u"Write,")) << "newest first";
    EXPECT_NE(tcp_lines.find(u",007FFF\r\n"), std::u16string::npos);
    const std::u16string thread_label =
        to_u16("Thread ID: " + std::to_string(CallingThreadTraceId()));
    // Comparing one character more than the label includes the comma, so an id of 12 would not
    // pass for 123.
    EXPECT_EQ(thread_lines.substr(0, thread_label.size() + 1), thread_label + u",");

    // The sections follow in a fixed order: server, calling thread, trend, alarm. Two line ends
    // come after each heading and line, but none after the last Finish heading.
    const std::u16string expected =
        u"::Start TCPServer Messages::\r\n\r\n" + tcp_lines + u"::Finish TCPServer Messages::" +
        u"\r\n\r\n::Start TCPServer Thread Messages::\r\n\r\nCurrent Thread ID: " +
        to_u16(std::to_string(CallingThreadTraceId())) + u"\r\n\r\n" + thread_lines +
        u"::Finish TCPServer Thread Messages::" + u"\r\n\r\n::Start Trend Messages::\r\n\r\n" +
        trend_lines + u"::Finish Trend Messages::" + u"\r\n\r\n::Start Alarm Messages::\r\n\r\n" +
        alarm_lines + u"::Finish Alarm Messages::";
    // FF FE is the little-endian UTF-16 byte order mark, added here because it is not part of the
    // expected text.
    EXPECT_EQ(save(1), "\xFF\xFE" + utf16le_bytes(expected));

    EXPECT_EQ(app_.m_tcpServerTraceRing.GetLineCount(), 0) << "saving empties the rings";
    EXPECT_EQ(app_.m_trendTraceRing.GetLineCount(), 0);
    EXPECT_EQ(app_.m_alarmTraceRing.GetLineCount(), 0);
    EXPECT_EQ(TraceLineCount(thread_ring), 0);
}

// With full set to 0, both the writing and the emptying stop at the server ring. The trend, alarm
// and thread lines therefore remain for a later full save.
TEST_F(TraceRingExportsTest, SaveWithoutFullWritesOnlyTheTcpServerRing) {
    trace_task(-1, u"Read", {0x01});
    trace_thread({0x02});
    const std::u16string tcp_lines = lines_of(app_.m_tcpServerTraceRing.list);
    EXPECT_EQ(save(0), "\xFF\xFE" + utf16le_bytes(u"::Start TCPServer Messages::\r\n\r\n" +
                                                  tcp_lines + u"::Finish TCPServer Messages::"));
    EXPECT_EQ(app_.m_tcpServerTraceRing.GetLineCount(), 0);
    EXPECT_EQ(app_.m_trendTraceRing.GetLineCount(), 1) << "the other rings keep their lines";
    EXPECT_EQ(app_.m_alarmTraceRing.GetLineCount(), 1);
    EXPECT_EQ(TraceLineCount(*CallingThreadTraceList()), 1);
}

// The log path starts out as a link to another file. The save has to put a regular file in its
// place and leave the link's target as it was.
TEST_F(TraceRingExportsTest, LogFileIsOwnerOnlyAndReplacesALinkWithoutFollowingIt) {
    const fs::path victim = product_.root() / "victim.txt";
    test_support::write_bytes(victim, "keep me");
    fs::create_symlink(victim, log_path());
    trace_task(-1, u"Read", {0x01});
    const std::string log = save(0);
    // The mark shows that a log was really written; without this check, a save that did nothing
    // could leave the target intact too.
    EXPECT_EQ(log.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(read_bytes(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(log_path()));
    struct stat status {};
    // lstat describes the entry itself, where stat would describe the target of a link. The mask
    // then drops the file type bits and leaves the permissions, 0600 being read and write for the
    // owner alone.
    ASSERT_EQ(lstat(log_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// Covers empty rings, an empty or null path, and a path that cannot be created. In the last two,
// the traced line must survive, since rings are emptied only once their log was written.
TEST_F(TraceRingExportsTest, NothingIsWrittenWhenThereIsNothingToWrite) {
    EXPECT_EQ(save(1), "<no file>") << "every ring empty";

    trace_task(-1, u"Read", {0x01});
    VXTraceDataLogSaveFile(u"", 1);
    VXTraceDataLogSaveFile(nullptr, 1);
    EXPECT_EQ(app_.m_tcpServerTraceRing.GetLineCount(), 1) << "no path";

    // The parent folder does not exist, and the save does not create it.
    const fs::path unwritable = product_.root() / "missing" / "rings.log";
    VXTraceDataLogSaveFile(path_text(unwritable).c_str(), 1);
    EXPECT_FALSE(fs::exists(unwritable));
    EXPECT_EQ(app_.m_tcpServerTraceRing.GetLineCount(), 1) << "a log that cannot be made";
}

// A null buffer adds nothing even while tracing is on. After that, each case switches tracing off
// by one setting alone, so each setting is shown to be enough.
TEST_F(TraceRingExportsTest, TracingOffOrNullBufferAddsNothing) {
    TraceDataLogTask(-1, u"Read", nullptr, 0);
    TraceTcpServerThreadBuffer(nullptr, 0);
    EXPECT_EQ(app_.m_trendTraceRing.GetLineCount(), 0) << "null buffer";
    EXPECT_EQ(TraceLineCount(*CallingThreadTraceList()), 0);

    struct Case {
        const char* what;
        int log_tasks;
        int buffer_size;
    };
    for (const Case& c : {Case{"LogTasks 0", 0, 3}, Case{"buffer size 0", 1, 0},
                          Case{"negative buffer size", 1, -2}}) {
        // The options are changed in the running app and take effect at the next trace call,
        // without a restart.
        app_.m_startupOptions.log_tasks = c.log_tasks;
        app_.m_startupOptions.log_tasks_buffer_size = c.buffer_size;
        trace_task(-1, u"Read", {0x01});
        trace_thread({0x01});
        EXPECT_EQ(app_.m_trendTraceRing.GetLineCount(), 0) << c.what;
        EXPECT_EQ(TraceLineCount(*CallingThreadTraceList()), 0) << c.what;
    }
    app_.m_startupOptions.log_tasks = 0;
    app_.m_startupOptions.log_tasks_buffer_size = 3;
    // Adding straight to the ring bypasses the switch. The ring then holds a line, so only
    // LogTasks 0 can explain why no log appears.
    AddTraceLine(app_.m_trendTraceRing.list, 3, u"x", u"t", bytes_of({1}));
    EXPECT_EQ(save(1), "<no file>") << "LogTasks 0 saves nothing";
    EXPECT_EQ(VXTraceLogTaskIsEnable(), 0);
}

// The second thread traces and saves by itself, because a full save writes the ring of the thread
// that calls it. Its log holds AA, while this thread's ring stays empty.
TEST_F(TraceRingExportsTest, EachThreadHasItsOwnRing) {
    std::string other_log;
    int other_thread = 0;
    std::thread tracer([&] {
        trace_thread({0xAA});
        other_thread = CallingThreadTraceId();
        const fs::path path = product_.root() / "other.log";
        VXTraceDataLogSaveFile(path_text(path).c_str(), 1);
        other_log = read_bytes(path);
    });
    // other_log and other_thread are plain variables written by the thread, so they may be read
    // only after the join.
    tracer.join();
    const std::string label = "Thread ID: " + std::to_string(other_thread) + ",";
    EXPECT_NE(other_log.find(utf16le_bytes(to_u16(label))), std::string::npos);
    EXPECT_NE(other_log.find(utf16le_bytes(u",AA\r\n")), std::string::npos);
    EXPECT_EQ(TraceLineCount(*CallingThreadTraceList()), 0) << "not in this thread's ring";
    EXPECT_EQ(save(1), "<no file>");
}

// The thread ring keeps its line, which is why the fixture empties that ring separately.
TEST_F(TraceRingExportsTest, ClearTaskListsEmptiesTheTaskRingsOnly) {
    trace_task(-1, u"Read", {0x01});
    trace_thread({0x02});
    VXTraceClearTaskLists();
    for (const CTaskTraceBuffer* ring :
         {&app_.m_trendTraceRing, &app_.m_tcpServerTraceRing, &app_.m_alarmTraceRing}) {
        EXPECT_EQ(ring->GetLineCount(), 0);
        EXPECT_EQ(ring->list.GetCount(), 1) << "the sentinel stays";
    }
    EXPECT_EQ(TraceLineCount(*CallingThreadTraceList()), 1);
}

// Clearing while other threads trace: both take RuntimeLock, so no line is freed while
// a tracer reuses it (the sanitizers see any such use).
TEST_F(TraceRingExportsTest, ClearTaskListsWhileOthersTrace) {
    constexpr int tracer_count = 4;
    // Starts at the full count instead of being raised by the threads, so the clearing loop cannot
    // see zero before they have begun.
    std::atomic<int> running{tracer_count};
    std::vector<std::thread> tracers;
    for (int t = 0; t < tracer_count; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run.
        tracers.emplace_back([&running, t] {
            for (int i = 0; i < 5000; ++i)
                trace_task(-1, u"Stress", {t, i & 0xFF});
            --running;
        });
    }
    while (running.load() > 0)
        VXTraceClearTaskLists();
    for (std::thread& tracer : tracers)
        tracer.join();
    // The last clear may come before or after the last traced lines, so anything from 0 to 3 lines
    // can remain.
    EXPECT_LE(app_.m_trendTraceRing.GetLineCount(), 3);
}

// VXSetTCPServer changes the stored flag, but VXIsTCPServerEnabled does not report it.
TEST_F(TraceRingExportsTest, FlagExports) {
    EXPECT_EQ(VXTraceLogTaskIsEnable(), 1);
    EXPECT_EQ(VXIsTCPServerEnabled(), 1);
    EXPECT_EQ(app_.m_tcpServerEnabled.load(), 1) << "1 at construction";
    VXSetTCPServer(0);
    EXPECT_EQ(app_.m_tcpServerEnabled.load(), 0);
    EXPECT_EQ(VXIsTCPServerEnabled(), 1) << "always 1";
    // The flag lives in the app object, so it is put back to 1 for the tests that run later.
    VXSetTCPServer(1);
}

// The levels come from the fixture's settings once collection is on: for category 12, entry -1
// gives OpcUaLog=1, entry 2 gives Read=2 and entry 4 gives Verbosity=3. Before VXEnableLog(1) the
// same query gives 0.
TEST_F(TraceRingExportsTest, ExtendedLevelsAndTraces) {
    EXPECT_EQ(VXGetLogDebugExt(12, 2), 0) << "collection off";
    VXEnableLog(1);
    EXPECT_EQ(VXGetLogDebugExt(12, -1), 1);
    EXPECT_EQ(VXGetLogDebugExt(12, 2), 2);
    EXPECT_EQ(VXGetLogDebugExt(12, 4), 3);
    EXPECT_EQ(VXGetLogDebugExt(14, -1), 0) << "no such category";

    traces_.clear();
    // The third argument is compared with the verbosity of 3: 3 passes and 4 is dropped. Category
    // 11 has no setting here, so even 0 is dropped.
    VXTraceExt(12, 2, 3, u"verbose enough");
    VXTraceExt(12, 2, 4, u"too verbose");
    VXTraceExt(11, 2, 0, u"category off");
    std::vector<std::u16string> seen;
    // The sink receives every trace of the process, so the test keeps only lines with its own
    // words.
    for (const std::u16string& line : traces_) {
        if (line.find(u"verbose") != std::u16string::npos ||
            line.find(u"category") != std::u16string::npos)
            seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"verbose enough"}));

    // Setting entry 2 to 0 silences it although the category and the verbosity are unchanged.
    VXSetLogDebugExt(12, 2, 0);
    EXPECT_EQ(VXGetLogDebugExt(12, 2), 0);
    traces_.clear();
    VXTraceExt(12, 2, 0, u"sub-entry off");
    EXPECT_TRUE(traces_.empty());
    // Collection is switched off again so that it does not stay on after this test.
    VXEnableLog(0);
}

} // namespace

namespace {

// The exports take the length from the stream's position, not from the number of bytes written.
// Four bytes are written and the cursor is moved back to 2, so only 01 and AB are traced.
TEST_F(TraceRingExportsTest, ByteStreamExportsTraceTheBytesUpToTheCursor) {
    CMyBuffer frame;
    const uint8_t bytes[] = {0x01, 0xAB, 0x7F, 0x00};
    frame.Write(bytes, 4);
    frame.SetPosition(2);
    VXTraceDataLogTask(-1, u"Frame", &frame);
    VXTraceTcpServerThreadBuffer(&frame);
    // Stops the test here if the line is missing, because the following checks use the pointer
    // from TraceLineAt directly.
    ASSERT_EQ(app_.m_tcpServerTraceRing.GetLineCount(), 1);
    EXPECT_EQ(std::u16string(TraceLineAt(app_.m_tcpServerTraceRing.list, 0)->message.GetString()),
              u"01AB");
    EXPECT_EQ(std::u16string(TraceLineAt(app_.m_tcpServerTraceRing.list, 0)->label.GetString()),
              u"Frame");
    ASSERT_EQ(TraceLineCount(*CallingThreadTraceList()), 1);
    EXPECT_EQ(std::u16string(TraceLineAt(*CallingThreadTraceList(), 0)->message.GetString()),
              u"01AB");

    // An empty stream still adds a line; a null one adds nothing.
    CMyBuffer empty;
    VXTraceDataLogTask(-1, u"Empty", &empty);
    VXTraceDataLogTask(-1, u"Null", nullptr);
    // Two lines are the Frame and the Empty one. The ring has room for three, so a line added for
    // the null stream would show in the count.
    ASSERT_EQ(app_.m_tcpServerTraceRing.GetLineCount(), 2);
    EXPECT_EQ(std::u16string(TraceLineAt(app_.m_tcpServerTraceRing.list, 0)->message.GetString()),
              u"");
}

} // namespace
