// Tests of event scripts that fire: the procedure runs on the writing thread while that
// thread holds RuntimeLock, gets the changed element's name when asked, runs for a
// condition only on its change, for tag.Quality on quality changes; nested firings keep
// EventScriptRunning up until the outer call ends, a procedure never fires itself, the
// table may change under a firing; every failure of the script-run library is silent;
// and, with the product's own script-run stand-in, a procedure that writes a tag runs
// and is restarted after a reload.
//
// A script-run library of the test's own stands in under "PelScriptRun.dll" for most of
// them, so that a call can look at the thread it runs on; the product's stand-in is
// registered again after each test.
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/thread_context.h"
#include "foundation/voxtane_app.h"
#include "platform/module_table.h"
#include "platform/script_library_forms.h"
#include "platform/text.h"
#include "script/event_scripts.h"
#include "script/script_runtime.h"
#include "siblings/scriptrun/script_libraries.h"

#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::TagDatabaseFixture;

constexpr const char16_t* script_run_library = u"PelScriptRun.dll";

// One call of a procedure as the test's library saw it.
struct Call {
    std::u16string procedure;
    std::vector<std::u16string> arguments; // texts; numbers as their decimal text
    std::thread::id thread;
    bool lock_held = false;
    int running_at_entry = 0;
    int running_at_exit = 0;
};

// The test's script-run library: every procedure name is known unless listed as
// unknown; each call is recorded and may run the test's action.
struct TestEngine {
    std::vector<Call> calls;
    std::map<std::u16string, std::function<void()>> actions;
    std::vector<std::u16string> unknown;
    std::vector<std::u16string> names; // dispatch id - 1 -> name
    int created = 0;
    int32_t start_answer = 1;
    int32_t invoke_answer = 1;
};
TestEngine* engine = nullptr;

int running_now() {
    return ScriptRuntime().EventScriptRunning;
}

uint32_t create_instance(const char16_t* language, const char16_t*, uint32_t, uint32_t) {
    if (std::u16string_view(language) != u"VBScript")
        return 0;
    return static_cast<uint32_t>(100 + ++engine->created);
}
int32_t start_script(uint32_t, int32_t, uint32_t, uint32_t) {
    return engine->start_answer;
}
void destroy_instance(uint32_t) {}
void set_callback(uint32_t, uint32_t, ScriptRunErrorCallback*) {}
int32_t get_dispatch_id(uint32_t, const char16_t* name, int32_t* id) {
    for (const std::u16string& missing : engine->unknown) {
        if (platform::equal_ignoring_case(missing, name))
            return 0;
    }
    engine->names.emplace_back(name);
    *id = static_cast<int32_t>(engine->names.size());
    return 1;
}
int32_t invoke(uint32_t, int32_t id, VARIANT* arguments, int32_t count, VARIANT* result) {
    Call call;
    call.procedure = engine->names.at(static_cast<size_t>(id - 1));
    for (int32_t i = count - 1; i >= 0; --i) {
        const VARIANT& value = arguments[i];
        call.arguments.push_back(
            value.vt == VT_BSTR
                ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
                : platform::utf8_to_utf16(std::to_string(value.vt == VT_I4 ? value.lVal : -999)));
    }
    call.thread = std::this_thread::get_id();
    call.lock_held = GetVoxtaneApp().RuntimeLock.IsHeldByCurrentThread();
    call.running_at_entry = running_now();
    const size_t index = engine->calls.size();
    engine->calls.push_back(call);
    const auto action = engine->actions.find(call.procedure);
    if (action != engine->actions.end())
        action->second();
    engine->calls[index].running_at_exit = running_now();
    result->vt = VT_EMPTY;
    return engine->invoke_answer;
}

void register_test_library() {
    using platform::to_entry_point;
    platform::register_module(
        script_run_library, {{"PSRCreateScriptRunInternal", 0, to_entry_point(&create_instance)},
                             {"PSRStartScript", 0, to_entry_point(&start_script)},
                             {"PSRDestroyScriptRunInternal", 0, to_entry_point(&destroy_instance)},
                             {"PSRSetCallbackOnError", 0, to_entry_point(&set_callback)},
                             {"PSRGetDispID", 0, to_entry_point(&get_dispatch_id)},
                             {"PSRInvoke", 0, to_entry_point(&invoke)}});
}

class EventScriptFiringTest : public ::testing::Test {
protected:
    EventScriptFiringTest() {
        engine = &test_engine;
        // The thread's engine binds the library anew.
        VXFreeThreadData();
        register_test_library();
        fixture.write_database_file("tagl.txt", {u"Application tags", u"0|Tag1|0|1|-|Integer",
                                                 u"#1|Tag2|0|1|-|Integer", u"#2|Arr|3|1|-|Array",
                                                 u"#3|Label|0|3|-|Text"});
        opened = DBOpen();
    }
    ~EventScriptFiringTest() override {
        DBClose(0);
        VXFreeThreadData();
        platform::set_module_hidden(script_run_library, false);
        RegisterScriptRunLibrary();
        GetVoxtaneApp().m_startupOptions = CStartupOptions{};
        engine = nullptr;
    }

    static CVar var(const char16_t* name) {
        CVar reference{};
        DBGetVar(&reference, name);
        return reference;
    }
    static void write(const char16_t* name, int value) {
        const CVar reference = var(name);
        VXWriteInt(&reference, value, -1);
    }
    static void set(int kind, const char16_t* text, const char16_t* procedure) {
        ASSERT_EQ(VXSetGlobalProcedureEventScripts(kind, text, procedure), 1) << kind;
    }
    std::vector<std::u16string> called() const {
        std::vector<std::u16string> names;
        for (const Call& call : test_engine.calls)
            names.push_back(call.procedure);
        return names;
    }

    TestEngine test_engine;
    TagDatabaseFixture fixture;
    int opened = 0;
};

using Names = std::vector<std::u16string>;

TEST_F(EventScriptFiringTest, TheProcedureRunsOnTheWritersThreadUnderTheLockWithTheName) {
    ASSERT_EQ(opened, 1);
    GetVoxtaneApp().m_startupOptions.enable_tag_name_on_run_global_procedure_on_tag = 1;
    set(0, u"Arr[2]", u"OnArr()");
    std::thread::id writer;
    std::thread thread([&] {
        writer = std::this_thread::get_id();
        write(u"Arr[2]", 5);
        write(u"Arr[1]", 5); // another element: nothing
    });
    thread.join();
    ASSERT_EQ(test_engine.calls.size(), 1u);
    const Call& call = test_engine.calls[0];
    EXPECT_EQ(call.procedure, u"OnArr");
    EXPECT_EQ(call.thread, writer);
    EXPECT_NE(call.thread, std::this_thread::get_id());
    EXPECT_TRUE(call.lock_held);
    EXPECT_EQ(call.arguments, (Names{u"Arr[2]"}));
    EXPECT_EQ(call.running_at_entry, 1);
    EXPECT_EQ(running_now(), 0);

    // Without the option the procedure gets no argument; an unchanged value fires nothing.
    GetVoxtaneApp().m_startupOptions.enable_tag_name_on_run_global_procedure_on_tag = 0;
    write(u"Arr[2]", 5);
    EXPECT_EQ(test_engine.calls.size(), 1u);
    write(u"Arr[2]", 6);
    ASSERT_EQ(test_engine.calls.size(), 2u);
    EXPECT_TRUE(test_engine.calls[1].arguments.empty());
}

TEST_F(EventScriptFiringTest, AConditionRunsOnlyWhenItChanges) {
    write(u"Tag1", 7);
    set(1, u"Tag1 > 5", u"Up");
    write(u"Tag1", 8);
    EXPECT_TRUE(called().empty()) << "registered while true";
    write(u"Tag1", 3);
    EXPECT_TRUE(called().empty());
    write(u"Tag1", 9);
    EXPECT_EQ(called(), (Names{u"Up"}));
    write(u"Tag1", 10);
    EXPECT_EQ(called().size(), 1u);

    set(2, u"Tag2 > 5", u"Down");
    write(u"Tag2", 7);
    write(u"Tag2", 3);
    write(u"Tag2", 2);
    EXPECT_EQ(called(), (Names{u"Up", u"Down"}));

    // A condition over two tags fires from either (Tag2 falling to 0 also runs Down).
    set(1, u"Tag1 + Tag2 > 20", u"Sum");
    write(u"Tag2", 11);
    write(u"Tag2", 0);
    write(u"Tag1", 30);
    EXPECT_EQ(called(), (Names{u"Up", u"Down", u"Sum", u"Down", u"Sum"}));
}

TEST_F(EventScriptFiringTest, ATagQualityScriptFiresOnQualityChanges) {
    set(0, u"Tag1->Quality", u"OnQuality");
    write(u"Tag1", 4);
    EXPECT_TRUE(called().empty());
    const CVar tag1 = var(u"Tag1");
    EXPECT_EQ(VXSetQuality(&tag1, 0, -1), 1);
    EXPECT_EQ(called(), (Names{u"OnQuality"}));
    EXPECT_EQ(VXSetQuality(&tag1, 0, -1), 1);
    EXPECT_EQ(called().size(), 1u);
}

TEST_F(EventScriptFiringTest, NestedFiringsKeepTheRunningFlagAndNeverReenterAnItem) {
    set(0, u"Tag1", u"Outer");
    set(0, u"Tag2", u"Inner");
    test_engine.actions[u"Outer"] = [] {
        write(u"Tag2", 1);  // fires Inner, nested
        write(u"Tag1", 99); // its own tag: not again
    };
    write(u"Tag1", 1);
    EXPECT_EQ(called(), (Names{u"Outer", u"Inner"}));
    const Call& outer = test_engine.calls[0];
    const Call& inner = test_engine.calls[1];
    EXPECT_EQ(outer.running_at_entry, 1);
    EXPECT_EQ(inner.running_at_entry, 2);
    EXPECT_EQ(inner.running_at_exit, 2);
    // The nested call's end does not clear the flag of the call still running.
    EXPECT_EQ(outer.running_at_exit, 1);
    EXPECT_EQ(running_now(), 0);
    // Once the call is over the item fires again.
    write(u"Tag1", 2);
    EXPECT_EQ(called().size(), 3u);
}

TEST_F(EventScriptFiringTest, TheTableMayChangeUnderAFiring) {
    set(0, u"Tag1", u"Remover");
    set(1, u"Tag1 > 0", u"Removed");
    set(2, u"Tag1 < 0", u"AlsoRemoved");
    test_engine.actions[u"Remover"] = [] {
        // Take out the other scripts of this tag, and this one, and file new ones.
        EXPECT_EQ(VXSetGlobalProcedureEventScripts(1, u"Tag1 > 0", u""), 1);
        EXPECT_EQ(VXSetGlobalProcedureEventScripts(2, u"Tag1 < 0", u""), 1);
        EXPECT_EQ(VXSetGlobalProcedureEventScripts(0, u"Tag1", u""), 1);
        EXPECT_EQ(VXSetGlobalProcedureEventScripts(1, u"Tag1 > 100", u"Later"), 1);
        EXPECT_EQ(VXSetGlobalProcedureEventScripts(0, u"Tag1", u"Again"), 1);
    };
    write(u"Tag1", 5);
    EXPECT_EQ(called(), (Names{u"Remover"}));
    EXPECT_EQ(VXGetSizeOfEventScriptsTable(), 2);
    write(u"Tag1", 500);
    EXPECT_EQ(called(), (Names{u"Remover", u"Later", u"Again"}));

    // Closing the database inside a firing empties the table without harm.
    test_engine.actions[u"Again"] = [] {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        ScriptRuntime().m_eventScripts.Clear();
    };
    write(u"Tag1", -500);
    EXPECT_EQ(VXGetSizeOfEventScriptsTable(), 0);
    EXPECT_EQ(called().size(), 4u);
}

TEST_F(EventScriptFiringTest, EveryFailureOfTheScriptRunLibraryIsSilent) {
    struct Case {
        const char* name;
        std::function<void(TestEngine&)> break_it;
    };
    const Case cases[] = {
        {"library hidden",
         [](TestEngine&) { platform::set_module_hidden(script_run_library, true); }},
        {"no create entry point",
         [](TestEngine&) {
             platform::set_entry_point_hidden(script_run_library, "PSRCreateScriptRunInternal",
                                              true);
         }},
        {"no invoke entry point",
         [](TestEngine&) {
             platform::set_entry_point_hidden(script_run_library, "PSRInvoke", true);
         }},
        {"the engine does not start", [](TestEngine& e) { e.start_answer = 0; }},
        {"an unknown procedure",
         [](TestEngine& e) {
             e.unknown = {u"Proc", u"Cond"};
         }},
        {"a failing call", [](TestEngine& e) { e.invoke_answer = 0; }},
    };
    set(0, u"Tag1", u"Proc");
    set(1, u"Tag2 > 0", u"Cond");
    int value = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VXFreeThreadData();
        test_engine = TestEngine{};
        c.break_it(test_engine);
        test_support::TraceCapture trace;
        write(u"Tag1", ++value);
        write(u"Tag2", value);
        write(u"Tag2", 0);
        EXPECT_TRUE(trace.lines.empty());
        EXPECT_EQ(running_now(), 0);
        const bool reached = test_engine.invoke_answer == 0;
        EXPECT_EQ(called().size(), reached ? 2u : 0u);
        platform::set_module_hidden(script_run_library, false);
        platform::set_entry_point_hidden(script_run_library, "PSRCreateScriptRunInternal", false);
        platform::set_entry_point_hidden(script_run_library, "PSRInvoke", false);
        // Repaired, the next change runs the procedure.
        test_engine = TestEngine{};
        VXFreeThreadData();
        write(u"Tag1", ++value);
        EXPECT_EQ(called(), (Names{u"Proc"}));
    }
}

// The product's own script-run stand-in: the procedure writes the changed element's name
// into a tag; a reload restarts the thread's engine on the new procedures.
class EventScriptEngineTest : public ::testing::Test {
protected:
    EventScriptEngineTest() {
        VXFreeThreadData();
        fixture.write_database_file("tagl.txt", {u"Application tags", u"0|Tag1|0|1|-|Integer",
                                                 u"#1|Arr|3|1|-|Array", u"#2|Label|0|3|-|Text"});
        pack(u"Sub OnTag(name)\r\n $Label = name\r\nEnd Sub\r\n");
        opened = DBOpen();
        GetVoxtaneApp().m_startupOptions.enable_tag_name_on_run_global_procedure_on_tag = 1;
    }
    ~EventScriptEngineTest() override {
        DBClose(0);
        VXFreeThreadData();
        platform::set_module_hidden(script_run_library, false);
        GetVoxtaneApp().m_startupOptions = CStartupOptions{};
    }
    void pack(const char16_t* script) {
        const std::filesystem::path file = fixture.product.root() / "scriptglobal.gis";
        test_support::write_text_file(file, script);
        const std::u16string path = test_support::path_text(file);
        const char16_t* paths[] = {path.c_str()};
        ASSERT_EQ(VXPackGlobalProcedures(paths, 1), 1);
    }
    static std::u16string label() {
        CVar reference{};
        DBGetVar(&reference, u"Label");
        char16_t text[256] = {};
        unsigned short quality = 0;
        FILETIME stamp{};
        VXReadStringExt(&reference, text, 256, &quality, &stamp);
        return text;
    }
    static void write(const char16_t* name, int value) {
        CVar reference{};
        DBGetVar(&reference, name);
        VXWriteInt(&reference, value, -1);
    }

    TagDatabaseFixture fixture;
    int opened = 0;
};

TEST_F(EventScriptEngineTest, AProcedureThatWritesATagRunsAndRestartsAfterAReload) {
    ASSERT_EQ(opened, 1);
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(0, u"Arr[1]", u"OnTag"), 1);
    write(u"Arr[1]", 3);
    EXPECT_EQ(label(), u"Arr[1]");

    pack(u"Sub OnTag(name)\r\n $Tag1 = 77\r\nEnd Sub\r\n");
    VXReloadGlobalProcedures();
    write(u"Arr[1]", 4);
    CVar tag1{};
    DBGetVar(&tag1, u"Tag1");
    EXPECT_EQ(VXReadInt(&tag1), 77);
}

TEST_F(EventScriptEngineTest, WithEitherLibraryHiddenNothingRuns) {
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(0, u"Tag1", u"OnTag"), 1);
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(1, u"Arr[0] > 0", u"OnTag"), 1);
    {
        platform::set_module_hidden(script_run_library, true);
        test_support::TraceCapture trace;
        write(u"Tag1", 3);
        write(u"Arr[0]", 3);
        EXPECT_EQ(label(), u"");
        EXPECT_TRUE(trace.lines.empty());
        platform::set_module_hidden(script_run_library, false);
    }
    // Without the compiler the reload leaves no program: the engine starts on nothing and
    // knows no procedure.
    VXFreeThreadData();
    platform::set_module_hidden(u"PelScriptCompiler.dll", true);
    VXReloadGlobalProcedures();
    platform::set_module_hidden(u"PelScriptCompiler.dll", false);
    test_support::TraceCapture trace;
    write(u"Tag1", 4);
    write(u"Arr[0]", 0);
    write(u"Arr[0]", 4);
    EXPECT_EQ(label(), u"");
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_EQ(ScriptRuntime().EventScriptRunning, 0);
}

} // namespace
