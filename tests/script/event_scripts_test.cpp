// Tests of the event-script table: registration of the three kinds with their updates,
// removals and refusals, the listing exports, the state a condition keeps across the
// writes of its tags, the filter of remote writes through the TCP server, and the table's
// end with the database. Then procedures of the product's own script engine that fire
// each other through their tag writes: the bounds of recursion hold across them, a
// script without end ends with its budget of statements, and its error is traced.
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/thread_context.h"
#include "foundation/voxtane_app.h"
#include "script/event_scripts.h"
#include "script/script_runtime.h"

#include "tests/script/hang_watchdog.h"
#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::TagDatabaseFixture;

class EventScriptsTest : public ::testing::Test {
protected:
    EventScriptsTest() {
        fixture.write_database_file("tagl.txt", {u"Application tags", u"0|Tag1|0|1|-|Integer",
                                                 u"#1|Tag2|0|1|-|Integer", u"#2|Arr|3|1|-|Array",
                                                 u"#3|Label|0|3|-|Text"});
        opened = DBOpen();
    }
    ~EventScriptsTest() override { GetVoxtaneApp().m_startupOptions = CStartupOptions{}; }

    static CVar var(const char16_t* name) {
        CVar reference{};
        DBGetVar(&reference, name);
        return reference;
    }
    static void write(const char16_t* name, int value, int sender = -1) {
        const CVar reference = var(name);
        VXWriteInt(&reference, value, sender);
    }
    static int size() { return VXGetSizeOfEventScriptsTable(); }
    struct Info {
        int result = -1;
        int kind = -1;
        std::u16string text;
        std::u16string procedure;
    };
    static Info info(int n, int text_size = 64, int procedure_size = 64) {
        Info got;
        char16_t text[64];
        char16_t procedure[64];
        std::fill(std::begin(text), std::end(text), u'#');
        std::fill(std::begin(procedure), std::end(procedure), u'#');
        got.result =
            VXGetInfoOfEventScriptsTable(n, &got.kind, text, text_size, procedure, procedure_size);
        got.text = text;
        got.procedure = procedure;
        return got;
    }
    // The last state of the condition item of that text (-2 when there is none).
    static int state_of(const char16_t* condition) {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        const CEventScriptsItem* item =
            ScriptRuntime().m_eventScripts.FindConditionScript(condition);
        return item != nullptr ? item->last_state : -2;
    }

    TagDatabaseFixture fixture;
    int opened = 0;
};

TEST_F(EventScriptsTest, ATagScriptIsRegisteredUpdatedAndRemoved) {
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(VXSetGlobalProcedureEventScripts(0, u"Tag1", u" Proc() "), 1);
    EXPECT_EQ(size(), 1);
    Info got = info(0);
    EXPECT_EQ(got.result, 1);
    EXPECT_EQ(got.kind, 0);
    EXPECT_EQ(got.text, u"Tag1");
    EXPECT_EQ(got.procedure, u"Proc");

    // The same element again: one item, with the new procedure.
    EXPECT_EQ(VXSetGlobalProcedureEventScripts(0, u"TAG1", u"Other"), 1);
    EXPECT_EQ(size(), 1);
    EXPECT_EQ(info(0).procedure, u"Other");
    EXPECT_EQ(info(0).text, u"Tag1");

    // Another element of an array is another script.
    EXPECT_EQ(VXSetGlobalProcedureEventScripts(0, u"Arr[2]", u"OnArr"), 1);
    EXPECT_EQ(size(), 2);

    // An empty procedure (after trimming) removes it; removing it again still answers 1.
    EXPECT_EQ(VXSetGlobalProcedureEventScripts(0, u"Tag1", u" () "), 1);
    EXPECT_EQ(size(), 1);
    EXPECT_EQ(info(0).text, u"Arr[2]");
    EXPECT_EQ(VXSetGlobalProcedureEventScripts(0, u"Tag1", u""), 1);
    EXPECT_EQ(size(), 1);
}

TEST_F(EventScriptsTest, RefusedRegistrationsChangeNothing) {
    write(u"Tag1", 7);
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(1, u"Tag1 > 5", u"Up"), 1);
    struct Case {
        const char* name;
        int kind;
        const char16_t* text;
        const char16_t* procedure;
    };
    const Case cases[] = {
        {"kind 3", 3, u"Tag1", u"P"},
        {"negative kind", -1, u"Tag1", u"P"},
        {"null text", 0, nullptr, u"P"},
        {"empty text", 1, u"", u"P"},
        {"null procedure", 0, u"Tag1", nullptr},
        {"no such tag", 0, u"Missing", u"P"},
        {"a condition that does not compile", 1, u"Tag1 >", u"P"},
        {"a condition over no tag", 2, u"1 > 0", u"P"},
        {"removing with a bad condition", 1, u"Tag1 >", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VXSetGlobalProcedureEventScripts(c.kind, c.text, c.procedure), 0);
        EXPECT_EQ(size(), 1);
        EXPECT_EQ(info(0).procedure, u"Up");
    }
}

TEST_F(EventScriptsTest, TheInfoOfAnItemOutsideTheTableIsCleared) {
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(2, u"Tag1 + Tag2 > 5", u"Down"), 1);
    for (int n : {1, -1}) {
        const Info got = info(n);
        EXPECT_EQ(got.result, 0) << n;
        EXPECT_EQ(got.kind, 0) << n;
        EXPECT_EQ(got.text, u"") << n;
        EXPECT_EQ(got.procedure, u"") << n;
    }
    const Info cut = info(0, 5, 3);
    EXPECT_EQ(cut.kind, 2);
    EXPECT_EQ(cut.text, u"Tag1");
    EXPECT_EQ(cut.procedure, u"Do");
    // Outputs that are not given are left alone.
    EXPECT_EQ(VXGetInfoOfEventScriptsTable(0, nullptr, nullptr, 0, nullptr, 0), 1);
}

TEST_F(EventScriptsTest, AConditionKeepsItsStateAcrossTheWritesOfItsTags) {
    write(u"Tag1", 7);
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(1, u"  Tag1 > 5 ", u"Up"), 1);
    EXPECT_EQ(info(0).text, u"Tag1 > 5");
    EXPECT_EQ(info(0).kind, 1);
    // Registered while true: the state is stored at once.
    EXPECT_EQ(state_of(u"Tag1 > 5"), 1);
    write(u"Tag1", 8);
    EXPECT_EQ(state_of(u"Tag1 > 5"), 1);
    write(u"Tag1", 3);
    EXPECT_EQ(state_of(u"Tag1 > 5"), 0);
    write(u"Tag1", 9);
    EXPECT_EQ(state_of(u"Tag1 > 5"), 1);
    // Writes to a tag the condition does not read do not evaluate it.
    write(u"Tag2", 1);
    EXPECT_EQ(state_of(u"Tag1 > 5"), 1);
}

TEST_F(EventScriptsTest, AConditionOverTwoTagsIsOneItemFiledUnderBoth) {
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(1, u"Tag1 + Tag2 > 5", u"Up"), 1);
    EXPECT_EQ(state_of(u"Tag1 + Tag2 > 5"), 0);
    write(u"Tag2", 6);
    EXPECT_EQ(state_of(u"Tag1 + Tag2 > 5"), 1);
    write(u"Tag1", -6);
    EXPECT_EQ(state_of(u"Tag1 + Tag2 > 5"), 0);

    // The same text in another case and with blanks updates the item: kind and state.
    write(u"Tag1", 0);
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(2, u" TAG1 + tag2 > 5", u"Down()"), 1);
    EXPECT_EQ(size(), 1);
    const Info got = info(0);
    EXPECT_EQ(got.kind, 2);
    EXPECT_EQ(got.text, u"Tag1 + Tag2 > 5");
    EXPECT_EQ(got.procedure, u"Down");
    EXPECT_EQ(state_of(u"Tag1 + Tag2 > 5"), 1);

    // A condition over one tag twice is filed once under it.
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(1, u"Tag1 * Tag1 > 4", u"Up"), 1);
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        EXPECT_EQ(ScriptRuntime().m_eventScripts.ItemsFiledUnder(var(u"Tag1")).size(), 2u);
        EXPECT_EQ(ScriptRuntime().m_eventScripts.ItemsFiledUnder(var(u"Tag2")).size(), 1u);
    }
    // Removing by text takes the item out of every list.
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(1, u"tag1 + tag2 > 5", u""), 1);
    EXPECT_EQ(size(), 1);
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    EXPECT_EQ(ScriptRuntime().m_eventScripts.ItemsFiledUnder(var(u"Tag1")).size(), 1u);
    EXPECT_TRUE(ScriptRuntime().m_eventScripts.ItemsFiledUnder(var(u"Tag2")).empty());
}

TEST_F(EventScriptsTest, AConditionOfBadQualityStartsUndetermined) {
    const CVar tag1 = var(u"Tag1");
    VXWriteIntEx(&tag1, 9, 0, nullptr, -1);
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(2, u"Tag1 > 5", u"Down"), 1);
    EXPECT_EQ(state_of(u"Tag1 > 5"), -1);
    // Firing takes the value as it comes, whatever its quality.
    VXWriteIntEx(&tag1, 8, 0, nullptr, -1);
    EXPECT_EQ(state_of(u"Tag1 > 5"), 1);
}

TEST_F(EventScriptsTest, RemoteWritesThroughTheServerFireOnlyForItsClients) {
    const int server = VXTaskInit(u"TCPServer", 0, 1);
    ASSERT_GE(server, 0);
    const int other = VXTaskInit(u"Other", 0, 1);
    ASSERT_GE(other, 0);
    write(u"Tag1", 0);
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(1, u"Tag1 > 5", u"Up"), 1);
    ASSERT_EQ(state_of(u"Tag1 > 5"), 0);
    const CVar tag1 = var(u"Tag1");
    struct Case {
        const char* name;
        int sender;
        const char16_t* station;
        int qx_app;
        bool fired;
    };
    const Case cases[] = {
        {"server for Web", server, u"Web", 0, false},
        {"server for TCP Client", server, u"tcp client", 0, true},
        {"server for RPC Client", server, u"RPC Client", 0, true},
        {"server for Web with QXApp", server, u"Web", 1, true},
        {"server without a station", server, nullptr, 0, true},
        {"another task for Web", other, u"Web", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetVoxtaneApp().m_startupOptions.qx_app = c.qx_app;
        write(u"Tag1", 0); // a local write: the state is false
        ASSERT_EQ(state_of(u"Tag1 > 5"), 0);
        VXWriteIntRemote(&tag1, 10, u"user", c.station, c.sender);
        EXPECT_EQ(state_of(u"Tag1 > 5"), c.fired ? 1 : 0);
    }
    VXTaskEnd(other);
    VXTaskEnd(server);
}

TEST_F(EventScriptsTest, TheTableEndsWithTheDatabase) {
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(0, u"Tag1", u"P"), 1);
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(1, u"Tag2 > 0", u"P"), 1);
    EXPECT_EQ(size(), 2);
    DBClose(0);
    EXPECT_EQ(size(), 0);
    ASSERT_EQ(DBOpen(), 1);
    EXPECT_EQ(size(), 0);
}

// Event scripts that run global procedures of the application in the thread's engine.
class EventScriptProceduresTest : public ::testing::Test {
protected:
    EventScriptProceduresTest() {
        VXFreeThreadData();
        fixture.write_database_file("tagl.txt", {u"Application tags", u"0|T1|0|1|-|Trigger",
                                                 u"#1|T2|0|1|-|Second", u"#2|R|0|1|-|Reached"});
    }
    ~EventScriptProceduresTest() override {
        DBClose(0);
        VXFreeThreadData();
    }
    // Packs the script as the application's scriptglobal.gis and opens the database.
    void open_with(const char16_t* script) {
        const std::filesystem::path file = fixture.product.root() / "scriptglobal.gis";
        test_support::write_text_file(file, script);
        const std::u16string path = test_support::path_text(file);
        const char16_t* paths[] = {path.c_str()};
        ASSERT_EQ(VXPackGlobalProcedures(paths, 1), 1);
        ASSERT_EQ(DBOpen(), 1);
    }
    static void on_change(const char16_t* tag, const char16_t* procedure) {
        ASSERT_EQ(VXSetGlobalProcedureEventScripts(0, tag, procedure), 1);
    }
    static void write(const char16_t* name, int value) {
        CVar reference{};
        DBGetVar(&reference, name);
        VXWriteInt(&reference, value, -1);
    }
    static int read(const char16_t* name) {
        CVar reference{};
        DBGetVar(&reference, name);
        return VXReadInt(&reference);
    }

    TagDatabaseFixture fixture;
};

// G recurses, and each of its frames fires a script that fails in the same engine: the
// failing nested call must not take back the count of G's frames, or the recursion runs
// until the stack is gone.
TEST_F(EventScriptProceduresTest, RecursionEndsAtTheLimitThoughANestedScriptFails) {
    open_with(u"Sub OnT1()\r\n"
              u" Call G(1)\r\n"
              u"End Sub\r\n"
              u"Sub G(ByVal n)\r\n"
              u" $R = n\r\n"
              u" $T2 = n\r\n"
              u" Call G(n + 1)\r\n"
              u"End Sub\r\n"
              u"Sub Fails()\r\n"
              u" Err.Raise 77, \"x\", \"fails\"\r\n"
              u"End Sub\r\n");
    on_change(u"T1", u"OnT1");
    on_change(u"T2", u"Fails");
    test_support::TraceCapture trace;
    write(u"T1", 1);
    // OnT1 is the first of the 200 frames the thread may hold, G(199) the last.
    EXPECT_EQ(read(u"R"), 199);
    EXPECT_TRUE(trace.holds(u"Function G : Line 7 : Out of stack space (28)."));
    // The engine is whole afterwards: the next change runs it all again.
    write(u"R", 0);
    write(u"T1", 2);
    EXPECT_EQ(read(u"R"), 199);
}

// A counter declared at the top of the script counts from Empty, which is 0 in a sum.
TEST_F(EventScriptProceduresTest, ADeclaredCounterStartsEmpty) {
    open_with(u"Dim calls\r\nSub OnT1()\r\n calls = calls + 1\r\n $R = calls\r\nEnd Sub\r\n");
    on_change(u"T1", u"OnT1");
    write(u"T1", 1);
    write(u"T1", 2);
    EXPECT_EQ(read(u"R"), 2);
}

// The trace lines for the life of the object, with a wait for a line that holds a text:
// it lets a test know that a script on another thread has come that far, without taking
// RuntimeLock (which that script holds).
class TraceWatch {
public:
    TraceWatch() {
        previous_ = SetTraceSink([this](std::u16string_view line) {
            std::lock_guard<std::mutex> hold(mutex_);
            lines_.emplace_back(line);
            added_.notify_all();
        });
    }
    ~TraceWatch() { SetTraceSink(previous_); }
    TraceWatch(const TraceWatch&) = delete;
    TraceWatch& operator=(const TraceWatch&) = delete;

    void wait_for(std::u16string_view text) {
        std::unique_lock<std::mutex> hold(mutex_);
        added_.wait(hold, [&] { return holds_held(text); });
    }
    bool holds(std::u16string_view text) {
        std::lock_guard<std::mutex> hold(mutex_);
        return holds_held(text);
    }

private:
    bool holds_held(std::u16string_view text) const {
        for (const std::u16string& line : lines_)
            if (line.find(text) != std::u16string::npos)
                return true;
        return false;
    }

    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::u16string> lines_;
    TraceSink previous_;
};

// An event script that would never end holds RuntimeLock while it runs, so every tag call
// of every thread waits for it: it ends when its ten million statements are spent (the
// budget in force, not one lowered for the test), the waiting call goes on, and the trace
// says which file, function and line. The script's first write fires a script that fails:
// its trace line tells the test that the spinning script holds the lock.
TEST_F(EventScriptProceduresTest, AScriptWithoutEndSpendsItsBudgetAndLetsOtherThreadsGoOn) {
    open_with(u"Sub Spin()\r\n"
              u" Dim i\r\n"
              u" $T2 = 1\r\n"
              u" For i = 1 To 2 Step 0\r\n"
              u" Next\r\n"
              u"End Sub\r\n"
              u"Sub Fails()\r\n"
              u" Err.Raise 77, \"x\", \"started\"\r\n"
              u"End Sub\r\n");
    on_change(u"T1", u"Spin");
    on_change(u"T2", u"Fails");
    TraceWatch trace;
    const HangWatchdog watchdog("the spinning event script and the call waiting for it");
    std::thread writer([] { write(u"T1", 1); });
    trace.wait_for(u"Function Fails : Line 8 : started (77).");
    EXPECT_EQ(read(u"R"), 0) << "a tag call of another thread";
    writer.join();
    EXPECT_TRUE(trace.holds(u"Event script: Runtime Error => Procedure File 'scriptglobal.gis' "
                            u"Function Spin : Line 4 : The call ran 10000000 statements without "
                            u"ending (1006)."));
    // The engine is whole afterwards.
    write(u"T2", 0);
    write(u"T1", 2);
    EXPECT_EQ(read(u"T2"), 1);
}

// The failures of event scripts are traced with the function that holds the line, which
// need not be the one the script calls.
TEST_F(EventScriptProceduresTest, AFailingScriptIsTracedWithTheFunctionThatHoldsTheLine) {
    open_with(u"Sub OnT1()\r\n"
              u" Call Check(5)\r\n"
              u"End Sub\r\n"
              u"Sub Check(ByVal n)\r\n"
              u" If n > 3 Then Err.Raise 4711, \"x\", \"too high\"\r\n"
              u"End Sub\r\n");
    on_change(u"T1", u"OnT1");
    test_support::TraceCapture trace;
    write(u"T1", 1);
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(test_support::to_utf8(trace.lines[0]),
              "Event script: Runtime Error => Procedure File 'scriptglobal.gis' Function Check : "
              "Line 5 : too high (4711).");
}

} // namespace
