// Global procedures that run: through the script-run library's entry points with the
// runtime's expressions, through RunGlobalProcedureOnServer, on the per-thread engine of
// the event scripts (restarted after a reload), and asynchronously on threads of their
// own with their ids, results and the codes of a busy or unknown run.
#include "alarms/alarms_runtime.h"
#include "exports/db.h"
#include "exports/mt.h"
#include "exports/vx.h"
#include "foundation/pel_binary_file.h"
#include "foundation/startup.h"
#include "foundation/thread_context.h"
#include "foundation/voxtane_app.h"
#include "platform/module_table.h"
#include "platform/script_library_forms.h"
#include "script/async_procedures.h"
#include "script/script_run_binding.h"
#include "script/script_runtime.h"
#include "siblings/scriptrun/script_libraries.h"

#include "tests/script/hang_watchdog.h"
#include "tests/script/scoped_statement_budget.h"
#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::path_text;
using test_support::TagDatabaseFixture;
using test_support::to_utf8;

// The three script files of an application, joined as the runtime procedures file:
// scriptstartup.gis from line 1, scriptgraphics.gis from line 4, scriptglobal.gis from
// line 8.
const char16_t* startup_script = u"Dim calls\r\ncalls = 0\r\n' started\r\n";
// Paint writes two tags and returns nothing, so the tests see its effect only through Level and
// Name: Paint 21 leaves 42 in Level.
const char16_t* graphics_script =
    u"Sub Paint(ByVal level)\r\n $Level = level * 2\r\n $Name = \"painted\"\r\nEnd Sub\r\n";
const char16_t* global_script = u"Function Add(ByVal a, ByVal b)\r\n"
                                u" Add = a + b\r\n"
                                u"End Function\r\n"
                                u"Function Count()\r\n"
                                u" calls = calls + 1\r\n"
                                u" Count = calls\r\n"
                                u"End Function\r\n"
                                u"Sub Fail()\r\n"
                                u" Err.Raise 4711, \"global\", \"it failed\"\r\n"
                                u"End Sub\r\n"
                                u"Function Hold()\r\n"
                                u" Dim i\r\n"
                                u" For i = 1 To 2 Step 0\r\n"
                                u"  If $Release = 1 Then Exit For\r\n"
                                u" Next\r\n"
                                u" Hold = \"released\"\r\n"
                                u"End Function\r\n"
                                u"Sub Busy()\r\n"
                                u" Dim i\r\n"
                                u" For i = 1 To 300\r\n"
                                u"  $Level = i\r\n"
                                u" Next\r\n"
                                u"End Sub\r\n"
                                u"Sub Spin()\r\n"
                                u" Dim i\r\n"
                                u" For i = 1 To 2 Step 0\r\n"
                                u" Next\r\n"
                                u"End Sub\r\n"
                                u"Sub Wait()\r\n"
                                u" Dim i\r\n"
                                u" $Name = \"waiting\"\r\n"
                                u" For i = 1 To 2 Step 0\r\n"
                                u"  If $Release = 1 Then Exit For\r\n"
                                u" Next\r\n"
                                u"End Sub\r\n";

// The tests build this as a local object, so its destructor runs at the end of the test body. Runs
// are ended there, before the base class is destroyed.
class ProcedureFixture : public TagDatabaseFixture {
public:
    // The tag list and the packed scripts are written before DBOpen. A constructor cannot use
    // ASSERT, so the outcome is kept in opened and each test asserts it first.
    ProcedureFixture() {
        write_database_file("tagl.txt", {u"Application tags", u"0|Level|0|1|-|Level",
                                         u"#1|Name|0|3|-|Name", u"#2|Release|0|1|-|Release"});
        pack({{"scriptstartup.gis", startup_script},
              {"scriptgraphics.gis", graphics_script},
              {"scriptglobal.gis", global_script}});
        opened = DBOpen() == 1;
    }
    ~ProcedureFixture() {
        // Release is set before the runs are ended, so that a run still looping in Hold or Wait
        // can leave its loop, also when a test returned early on a failed ASSERT.
        set_tag(u"Release", u"1");
        EndAsyncProcedures();
    }

    // Writes the scripts and packs them in the order given. A call with scriptglobal.gis alone
    // packs only that file, so Paint and the variable calls are then gone. After the database is
    // open, the tests follow this with VXReloadGlobalProcedures to make the new text count.
    void pack(std::initializer_list<std::pair<const char*, const char16_t*>> scripts) {
        const std::filesystem::path folder = product.root() / "scripts";
        std::filesystem::create_directories(folder);
        std::vector<std::u16string> paths;
        for (const auto& [name, text] : scripts) {
            test_support::write_text_file(folder / name, text,
                                          test_support::TextEncoding::utf16_with_mark);
            paths.push_back(path_text(folder / name));
        }
        // The pointers are taken only after paths is complete: a vector that grows moves its
        // strings, and pointers taken earlier could dangle.
        std::vector<const char16_t*> arguments;
        for (const std::u16string& path : paths)
            arguments.push_back(path.c_str());
        // A failed ASSERT returns from pack only; the caller goes on.
        ASSERT_EQ(VXPackGlobalProcedures(arguments.data(), static_cast<int>(arguments.size())), 1);
    }

    // Gives the tag's value as text, or "no tag" for an unknown name, so that a failed comparison
    // shows which of the two happened.
    static std::string tag_text(const char16_t* name) {
        CVar var{};
        if (DBGetVarExt(&var, name, nullptr) != 1)
            return "no tag";
        char16_t text[1026] = {};
        unsigned short quality = 0;
        FILETIME stamp{};
        VXReadStringExt(&var, text, 1026, &quality, &stamp);
        return to_utf8(text);
    }
    // An unknown tag is passed over silently; a test that depends on the value notices it only by
    // its later checks.
    static void set_tag(const char16_t* name, const char16_t* value) {
        CVar var{};
        if (DBGetVarExt(&var, name, nullptr) == 1)
            VXWriteString(&var, value, -1);
    }
    // Runs an expression and gives its value as text.
    static std::string run(const std::u16string& expression) {
        std::vector<unsigned char> compiled(8192);
        int force = 1;
        // MTCompile answers 0 on success, unlike the calls above that answer 1. The text "does not
        // compile" keeps a bad expression apart from a call that failed while running, which the
        // tests expect to give an empty text.
        if (MTCompile(expression.c_str(), compiled.data(), 8192, 0, &force) != 0)
            return "does not compile";
        CMathValue value{};
        value.quality = 192;
        MTExecute(compiled.data(), &value, 0, 0, -1, nullptr);
        char16_t text[1026] = {};
        return to_utf8(MTGetString(text, &value));
    }

    bool opened = false;
};

std::string value_text(const CMathValue& value) {
    char16_t text[1026] = {};
    return to_utf8(MTGetString(text, &value));
}

// Waits until no run is running; the bound only keeps a fault from hanging the test.
void wait_for_runs() {
    for (int i = 0; i < 60000 && CountRunningAsyncProcedures() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Each pass sleeps at least 1 ms, so the wait gives up after a minute or more. The ASSERT ends
    // only this helper; the calling test continues with its own checks.
    ASSERT_EQ(CountRunningAsyncProcedures(), 0);
}

// What the expression engine makes of the texts the script engine writes out: the
// script's precedence, the meaning of its operators here, and variables as constants.
TEST(ProcedureRuns, ExpressionsKeepTheScriptPrecedenceInTheExpressionEngine) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    // The rows with $Level count on this value: $Level * 2 gives 8.
    ProcedureFixture::set_tag(u"Level", u"4");
    struct Case {
        const char16_t* expression;
        const char* value;
    };
    // Several rows tell two readings apart. 1 & 2 + 3 adds first and joins 1 with 5 to "15". True
    // Or False Xor True is 0 because Or is taken first; Xor first would give 1. A true comparison
    // is 1. An unset variable counts as 0 in a sum, as an empty text in a join, and equals both.
    const Case cases[] = {
        {u"1 + 2 * 3", "i:7"},
        {u"(1 + 2) * 3", "i:9"},
        {u"7 / 2", "r:3.5"},
        {u"8 / 2", "r:4"},
        {u"\"a\" & 1 & 2.5", "t:a12.5"},
        {u"1 & 2 + 3", "t:15"},
        {u"\"x\" & 1 = \"x1\"", "i:1"},
        {u"Not 1 = 2", "i:1"},
        {u"True Or False Xor True", "i:0"},
        {u"3 > 2 And 2 > 1", "i:1"},
        {u"-2 - -3", "i:1"},
        {u"-2 * 3 + 10", "i:4"},
        {u"&HFF + &H10&", "i:271"},
        {u"$Level * 2", "i:8"},
        {u"$Level > 3 And $Level < 5", "i:1"},
        {u"small - 1", "i:-2147483648"},
        {u"big + 1", "r:2.14748e+09"},
        {u"half * 2", "r:1"},
        {u"word & \"!\"", "t:Hi!"},
        {u"\"abc\" = \"ABC\"", "i:1"},
        {u"unset + 1", "i:1"},
        {u"unset & \"a\" & unset", "t:a"},
        {u"unset = \"\"", "i:1"},
        {u"unset = 0", "i:1"},
        {u"word + unset", "t:Hi"},
    };
    for (const Case& c : cases) {
        // The variables reach the edges of a 32-bit integer: small - 1 is exactly -2147483648 and
        // still an integer. The literal for big has a decimal point, so big + 1 is a real and does
        // not overflow.
        std::u16string source =
            u"Function Main()\r\n Dim small, big, half, word, unset\r\n small = -2147483647\r\n"
            u" big = 2147483647.0\r\n half = 0.5\r\n word = \"Hi\"\r\n Main = ";
        source += c.expression;
        source += u"\r\nEnd Function\r\n";
        // The list is declared before the engine because the error callback refers to it; locals
        // are destroyed in reverse order, so it outlives the engine.
        std::vector<CScriptError> errors;
        CScriptEngine engine(source, RuntimeScriptExpressions(),
                             [&errors](const CScriptError& error) { errors.push_back(error); });
        ASSERT_TRUE(engine.start()) << to_utf8(c.expression);
        CScriptValue value;
        ASSERT_TRUE(engine.invoke(engine.find_procedure(u"Main"), {}, value))
            << to_utf8(c.expression) << ": "
            << (errors.empty() ? "" : to_utf8(errors[0].description));
        char shown[1100];
        // The letter in front makes the kind part of the comparison: 8 / 2 must be the real "r:4",
        // and an integer 4 would fail.
        switch (value.kind) {
        case CScriptValue::Kind::integer:
            std::snprintf(shown, sizeof shown, "i:%d", value.integer);
            break;
        case CScriptValue::Kind::real:
            std::snprintf(shown, sizeof shown, "r:%g", value.real);
            break;
        case CScriptValue::Kind::text:
            std::snprintf(shown, sizeof shown, "t:%s", to_utf8(value.text).c_str());
            break;
        default:
            std::snprintf(shown, sizeof shown, "empty");
            break;
        }
        EXPECT_STREQ(shown, c.value) << to_utf8(c.expression);
    }
}

// Each operator of a chain is a bracket of the expression text written out for it: the
// longest chain the parser takes still compiles in the expression engine.
TEST(ProcedureRuns, TheLongestChainTheParserTakesRuns) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    std::u16string source = u"Function Main()\r\n Dim one\r\n one = 1\r\n Main = one";
    // 119 operators join 120 operands of value 1, which gives the 120 expected below.
    for (int i = 0; i < 119; ++i)
        source += u" + one";
    source += u"\r\nEnd Function\r\n";
    std::vector<CScriptError> errors;
    CScriptEngine engine(source, RuntimeScriptExpressions(),
                         [&errors](const CScriptError& error) { errors.push_back(error); });
    // Checked apart from start and invoke, so that a chain refused by the parser is not mistaken
    // for one that fails when it runs.
    ASSERT_FALSE(engine.compile_error().has_value());
    ASSERT_TRUE(engine.start());
    CScriptValue value;
    ASSERT_TRUE(engine.invoke(engine.find_procedure(u"Main"), {}, value))
        << (errors.empty() ? "" : to_utf8(errors[0].description));
    EXPECT_EQ(value.kind, CScriptValue::Kind::integer);
    EXPECT_EQ(value.integer, 120);
}

TEST(ProcedureRuns, TheCompilerKnowsTheFunctionsOfTheExpressionLanguage) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    const platform::ModuleHandle library = platform::load_module(u"PelScriptCompiler.dll");
    auto* compile = platform::from_entry_point<PSCCompileScriptForm>(
        platform::get_entry_point(library, "PSCCompileScript"));
    ASSERT_NE(compile, nullptr);
    char16_t* compiled = nullptr;
    int32_t code = 0;
    int32_t line = 0;
    char16_t text[1024] = {};
    // Abs and StrLen are accepted as functions of the expression language, although the script
    // does not define them.
    EXPECT_EQ(compile(0, u"VBScript",
                      u"Sub A()\r\n $Level = Abs(-2) + StrLen(\"ab\")\r\nEnd Sub\r\n", &compiled, 0,
                      1, 1, &code, text, 1024, &line, 0, 0, 0),
              1);
    // The caller owns the compiled text and releases it with free. The pointer is then cleared, so
    // the next call does not start with a stale one.
    std::free(compiled);
    compiled = nullptr;
    EXPECT_EQ(compile(0, u"VBScript", u"Sub A()\r\n\r\n $Level = Len(\"ab\")\r\nEnd Sub\r\n",
                      &compiled, 0, 1, 1, &code, text, 1024, &line, 0, 0, 0),
              0);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(code, 35);
    EXPECT_EQ(to_utf8(text), "Sub or Function not defined: 'Len'");
    platform::free_module(library);
}

TEST(ProcedureRuns, AProcedureWritesTagsThroughRunGlobalProcedureOnServer) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    // A Sub has no result, so the expression gives an empty text. A failed call gives the same, so
    // the tags below are what proves that Paint ran: 21 * 2 is 42.
    EXPECT_EQ(ProcedureFixture::run(u"RunGlobalProcedureOnServer(\"Paint\", 21)"), "");
    EXPECT_EQ(ProcedureFixture::tag_text(u"Level"), "42");
    EXPECT_EQ(ProcedureFixture::tag_text(u"Name"), "painted");
    // The name is found whatever its case: add calls Add.
    EXPECT_EQ(ProcedureFixture::run(u"RunGlobalProcedureOnServer(\"add\", 2, 3.5)"), "5.5");
    // Each call is a new instance: the module variable starts again.
    EXPECT_EQ(ProcedureFixture::run(u"RunGlobalProcedureOnServer(\"Count\")"), "1");
    EXPECT_EQ(ProcedureFixture::run(u"RunGlobalProcedureOnServer(\"Count\")"), "1");
}

TEST(ProcedureRuns, ErrorsNameTheScriptFileAndItsLine) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    CAlarmsRuntime& alarms = AlarmsRuntime();
    // Events are switched on as a whole and at index 5, one below the Type of 6 that the recorded
    // event must have. Clearing the list makes the size of 1 below count this error alone.
    alarms.m_eventSettings.Enabled = 1;
    alarms.m_eventSettings.TypeEnabled[5] = 1;
    alarms.m_recentEvents.clear();
    test_support::TraceCapture trace;
    EXPECT_EQ(ProcedureFixture::run(u"RunGlobalProcedureOnServer(\"Fail\")"), "");
    ASSERT_EQ(alarms.m_recentEvents.size(), 1u) << "the error is a System Warning event";
    EXPECT_EQ(alarms.m_recentEvents.front().Type, 6);
    EXPECT_TRUE(trace.holds(
        u"RunGlobalProcedureOnServer: Runtime Error => Procedure File 'scriptglobal.gis' Function "
        u"Fail : Line 9 : it failed (4711)."));
    // A wrong number of arguments is reported with the same message as an unknown name: Add takes
    // two and gets one.
    EXPECT_EQ(ProcedureFixture::run(u"RunGlobalProcedureOnServer(\"Add\", 1)"), "");
    EXPECT_TRUE(trace.holds(u"RunGlobalProcedureOnServer: Function 'Add' could not be found or "
                            u"invalid number of parameters."));
    EXPECT_EQ(ProcedureFixture::run(u"RunGlobalProcedureOnServer(\"Nowhere\")"), "");
    EXPECT_TRUE(trace.holds(u"RunGlobalProcedureOnServer: Function 'Nowhere' could not be found or "
                            u"invalid number of parameters."));
}

// The function a message names is the one whose text holds the line: a fault in Bad
// stops every call, also one of Good, and an error raised in Inner is Inner's.
TEST(ProcedureRuns, ErrorsNameTheFunctionThatHoldsTheLine) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    struct Case {
        const char16_t* script;
        const char16_t* call;
        const char16_t* message;
    };
    const Case cases[] = {
        {u"Function Good()\r\n Good = 1\r\nEnd Function\r\nSub Helper()\r\nEnd Sub\r\n"
         u"Sub Bad()\r\n Dim i\r\n $Level = \"unterminated\r\nEnd Sub\r\n",
         u"RunGlobalProcedureOnServer(\"Good\")",
         u"Procedure File 'scriptglobal.gis' Function Bad : Line 8 : Unterminated string "
         u"constant (1002)."},
        {u"Sub Outer()\r\n Call Inner()\r\nEnd Sub\r\nSub Inner()\r\n Err.Raise 99, \"x\", \"inner "
         u"failed\"\r\nEnd Sub\r\n",
         u"RunGlobalProcedureOnServer(\"Outer\")",
         u"Procedure File 'scriptglobal.gis' Function Inner : Line 5 : inner failed (99)."},
    };
    for (const Case& c : cases) {
        fixture.pack({{"scriptglobal.gis", c.script}});
        VXReloadGlobalProcedures();
        test_support::TraceCapture trace;
        EXPECT_EQ(ProcedureFixture::run(c.call), "");
        EXPECT_TRUE(trace.holds(c.message))
            << to_utf8(c.call) << ": " << (trace.lines.empty() ? "" : to_utf8(trace.lines[0]));
    }
}

TEST(ProcedureRuns, TheErrorCallbackGetsCodeDescriptionAndLine) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    const platform::ModuleHandle library = platform::load_module(u"PelScriptRun.dll");
    ASSERT_NE(library, 0u);
    auto create = platform::from_entry_point<PSRCreateScriptRunInternalForm>(
        platform::get_entry_point(library, "PSRCreateScriptRunInternal"));
    auto start = platform::from_entry_point<PSRStartScriptForm>(
        platform::get_entry_point(library, "PSRStartScript"));
    auto set_callback = platform::from_entry_point<PSRSetCallbackOnErrorForm>(
        platform::get_entry_point(library, "PSRSetCallbackOnError"));
    auto destroy = platform::from_entry_point<PSRDestroyScriptRunInternalForm>(
        platform::get_entry_point(library, "PSRDestroyScriptRunInternal"));
    ASSERT_TRUE(create && start && set_callback && destroy);
    const uint32_t instance =
        create(u"VBScript", u"Dim a\r\na = 1\r\n$Level = a + $Nothing\r\n", 0, 0);
    ASSERT_NE(instance, 0u);
    // Set before the start, because the statements outside procedures run during the start and the
    // error arises there.
    set_callback(instance, 0, &OnScriptRunError);
    EXPECT_EQ(start(instance, -1, 0, 0), 0);
    // The callback leaves code, line and text in the context of the calling thread, so they have
    // to be read on the thread that started the script.
    const CScriptRunLibrary& binding = GetCallingThreadContext()->script_run;
    EXPECT_EQ(binding.last_error_line, 3);
    EXPECT_EQ(binding.last_error_code, 1001);
    EXPECT_NE(to_utf8(binding.error_text).find("does not compile"), std::string::npos)
        << to_utf8(binding.error_text);
    // The instance is destroyed while the library is still loaded, since the function that does it
    // belongs to the library.
    destroy(instance);
    EXPECT_EQ(create(u"JScript", u"", 0, 0), 0u);
    platform::free_module(library);
}

TEST(ProcedureRuns, TheThreadEngineKeepsItsVariablesAndRestartsAfterAReload) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    CMyScriptProcedures engine;
    ASSERT_TRUE(StartThreadScriptProcedures(engine));
    // The instance and the stamp are what later show whether a start kept the running program or
    // replaced it.
    const uint32_t first_instance = engine.script_run.instance;
    EXPECT_EQ(engine.start_stamp, ScriptRuntime().GlobalProceduresStamp);
    ASSERT_TRUE(CallScriptProcedure(engine, u"Count", nullptr, 0));
    // The second spelling finds the entry that the first one made; a cache that minded case would
    // hold two.
    ASSERT_TRUE(CallScriptProcedure(engine, u"COUNT", nullptr, 0));
    EXPECT_EQ(engine.procedures.size(), 1u) << "the dispatch id is asked once per name";

    CMathValue four{};
    four.type = 1;
    four.payload.integer = 4;
    four.quality = 192;
    // Arguments are passed as an array of pointers to values, so an array of one is the address of
    // this pointer.
    CMathValue* level = &four;
    ASSERT_TRUE(CallScriptProcedure(engine, u"Paint", &level, 1));
    EXPECT_EQ(ProcedureFixture::tag_text(u"Level"), "8");
    EXPECT_FALSE(CallScriptProcedure(engine, u"Missing", nullptr, 0));
    EXPECT_FALSE(CallScriptProcedure(engine, u"", nullptr, 0));

    // Unchanged stamp: the same instance goes on.
    ASSERT_TRUE(StartThreadScriptProcedures(engine));
    EXPECT_EQ(engine.script_run.instance, first_instance);

    // The new program starts n at 100 and has no Paint. Its Count also writes $Level, because
    // CallScriptProcedure reports only whether the call succeeded; the tag then shows 100 + 1 =
    // 101.
    fixture.pack({{"scriptglobal.gis",
                   u"Dim n\r\nn = 100\r\nFunction Count()\r\n n = n + 1\r\n $Level = n\r\n "
                   u"Count = n\r\nEnd Function\r\n"}});
    VXReloadGlobalProcedures();
    ASSERT_TRUE(StartThreadScriptProcedures(engine));
    EXPECT_NE(engine.script_run.instance, first_instance);
    // The remembered ids belong to the old program and have to go with it, or a name could lead to
    // the wrong procedure in the new one.
    EXPECT_TRUE(engine.procedures.empty());
    ASSERT_TRUE(CallScriptProcedure(engine, u"Count", nullptr, 0));
    EXPECT_EQ(ProcedureFixture::tag_text(u"Level"), "101");
    EXPECT_FALSE(CallScriptProcedure(engine, u"Paint", &level, 1)) << "the old program is gone";

    // A reload whose compile fails restarts the engine on an empty program.
    fixture.pack({{"scriptglobal.gis", u"Sub Broken()\r\n Loop\r\nEnd Sub\r\n"}});
    VXReloadGlobalProcedures();
    // The start itself still succeeds here; the failed compile shows only when a procedure is
    // called and not found.
    ASSERT_TRUE(StartThreadScriptProcedures(engine));
    EXPECT_FALSE(CallScriptProcedure(engine, u"Count", nullptr, 0));
}

TEST(ProcedureRuns, WithoutTheScriptRunLibraryTheEngineDoesNotStart) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    // Only EXPECT checks stand between hiding the library and showing it again, so a failed check
    // cannot return early and leave it hidden for later tests.
    ASSERT_TRUE(platform::set_module_hidden(u"PelScriptRun.dll", true));
    CMyScriptProcedures engine;
    EXPECT_FALSE(StartThreadScriptProcedures(engine));
    EXPECT_EQ(engine.started, 0);
    EXPECT_EQ(ProcedureFixture::run(u"RunGlobalProcedureOnServer(\"Add\", 1, 2)"), "");
    ASSERT_TRUE(platform::set_module_hidden(u"PelScriptRun.dll", false));
    // The failed start leaves the engine object usable: the same one starts once the library can
    // be loaded.
    EXPECT_TRUE(StartThreadScriptProcedures(engine));
}

TEST(ProcedureRuns, AsynchronousRunsGiveTheirIdsAndResults) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    const int first = StartGlobalProcedureAsync(u"(\"Add\",2,3)");
    const int second = StartGlobalProcedureAsync(u"(\"Paint\",5)");
    const int third = StartGlobalProcedureAsync(u"(\"Add\",\"a\",\"b\")");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 3);
    // The runs must have ended before their results are taken, since taking a running one gives 0
    // and leaves it listed.
    wait_for_runs();
    // The search for an id begins at the number of listed runs and goes up to the first free one.
    // Here three are listed and 3 is in use, so the id is 4. Once 1 and 2 are taken, two remain
    // listed and 2 is free, so the next start gets 2 again.
    EXPECT_EQ(StartGlobalProcedureAsync(u"(\"Add\",1,1)"), 4) << "the count, 3, is taken";

    CMathValue result{};
    EXPECT_EQ(TakeAsyncProcedureResult(first, result), 0);
    EXPECT_EQ(value_text(result), "5");
    EXPECT_EQ(TakeAsyncProcedureResult(first, result), -2) << "a taken run is forgotten";
    EXPECT_EQ(TakeAsyncProcedureResult(second, result), 0);
    EXPECT_EQ(ProcedureFixture::tag_text(u"Level"), "10");
    wait_for_runs();
    EXPECT_EQ(StartGlobalProcedureAsync(u"(\"Add\",1,2)"), 2) << "only 3 and 4 remain";
    wait_for_runs();

    std::vector<int32_t> ids;
    std::vector<std::u16string> results;
    std::vector<std::u16string> calls;
    ListAsyncProcedures(ids, results, calls, false);
    // The list keeps the order in which the runs were started, not the order of their ids: the
    // reused 2 comes last.
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 4, 2}));
    EXPECT_EQ(results, (std::vector<std::u16string>{u"ab", u"2", u"3"}));
    EXPECT_EQ(calls[0], u"(\"Add\",\"a\",\"b\")");
    // With true the call still lists the three ended runs and removes them afterwards, so only the
    // next listing is empty.
    ListAsyncProcedures(ids, results, calls, true);
    EXPECT_EQ(ids.size(), 3u);
    ListAsyncProcedures(ids, results, calls, false);
    EXPECT_TRUE(ids.empty()) << "the purge removed the ended runs it listed";
    EXPECT_EQ(TakeAsyncProcedureResult(77, result), -2);
}

TEST(ProcedureRuns, ARunThatDoesNotCompileEndsWithMinusFour) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    // The argument list is never closed. The start gives an id all the same; the fault becomes
    // known only through the result.
    const int id = StartGlobalProcedureAsync(u"(\"Add\",");
    ASSERT_GT(id, 0);
    wait_for_runs();
    CMathValue result{};
    // Taking the result succeeds with 0; the failure is inside the value, as the integer -4. The
    // two must not be confused, as -2 from the call itself means an unknown run.
    EXPECT_EQ(TakeAsyncProcedureResult(id, result), 0);
    EXPECT_EQ(result.type, 1);
    EXPECT_EQ(result.payload.integer, -4);
}

TEST(ProcedureRuns, EightRunningRunsRefuseTheNinthUntilOneEnds) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    // Hold loops while Release is not 1, so all eight runs are surely still running when the ninth
    // is tried.
    ProcedureFixture::set_tag(u"Release", u"0");
    std::vector<int> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(StartGlobalProcedureAsync(u"(\"Hold\")"));
    for (int id : ids)
        EXPECT_GT(id, 0);
    EXPECT_EQ(StartGlobalProcedureAsync(u"(\"Add\",1,2)"), -3);
    EXPECT_EQ(CountRunningAsyncProcedures(), 8);

    CMathValue result{};
    EXPECT_EQ(TakeAsyncProcedureResult(ids[0], result), 0);
    EXPECT_EQ(value_text(result), "0") << "a running run reads 0 and stays listed";
    EXPECT_EQ(TakeAsyncProcedureResult(ids[0], result), 0);

    // Listing while holding RuntimeLock: the texts are formed after AsyncProcedureLock is
    // released, so the lock order holds.
    VXDatabaseLock();
    std::vector<int32_t> listed;
    std::vector<std::u16string> results;
    std::vector<std::u16string> calls;
    // A purge is asked for, but these runs are still running and stay listed; the takes further
    // down depend on that.
    ListAsyncProcedures(listed, results, calls, true);
    VXDatabaseUnlock();
    EXPECT_EQ(listed.size(), 8u);
    EXPECT_EQ(results[0], u"0");

    ProcedureFixture::set_tag(u"Release", u"1");
    wait_for_runs();
    // The run has ended by now, so this take gives its real result and removes it, which leaves
    // the seven runs that the message below speaks of.
    EXPECT_EQ(TakeAsyncProcedureResult(ids[0], result), 0);
    EXPECT_EQ(value_text(result), "released");
    EXPECT_GT(StartGlobalProcedureAsync(u"(\"Add\",1,2)"), 0);
    EXPECT_EQ(TakeAsyncProcedureResult(ids[1], result), 0)
        << "seven listed runs are not purged by a start";
    EXPECT_EQ(value_text(result), "released");
}

TEST(ProcedureRuns, ShutDownWaitsForTheRunsBeforeTheDatabaseGoes) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    // Each Busy writes $Level 300 times, so the shut-down is likely to begin while tags are still
    // being written.
    for (int i = 0; i < 4; ++i)
        ASSERT_GT(StartGlobalProcedureAsync(u"(\"Busy\")"), 0);
    // The runs write tags until their end; the shut-down waits for them before the
    // database goes (the sanitizer would see a write into the freed database).
    ShutdownRuntime(GetVoxtaneApp());
    EXPECT_EQ(CountRunningAsyncProcedures(), 0);
}

// A call whose loop never ends (Step 0) ends when its budget of statements is spent, with
// an error that names the file, the function and the line of the loop.
TEST(ProcedureRuns, ACallWithoutEndEndsWithItsBudget) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    // The small budget makes the endless loop end quickly, and its number reappears in the
    // message. It applies only as long as this object lives.
    const ScopedStatementBudget budget(1000);
    test_support::TraceCapture trace;
    EXPECT_EQ(ProcedureFixture::run(u"RunGlobalProcedureOnServer(\"Spin\")"), "");
    EXPECT_TRUE(trace.holds(u"RunGlobalProcedureOnServer: Runtime Error => Procedure File "
                            u"'scriptglobal.gis' Function Spin : Line 26 : The call ran 1000 "
                            u"statements without ending (1006)."));
}

// A run that waits for a tag that never changes would keep shut-down waiting for ever:
// shut-down asks it to stop, and it ends at its next statement.
TEST(ProcedureRuns, ShutDownStopsARunAtItsNextStatement) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    // No budget runs out here: only the stop can end the run.
    const ScopedStatementBudget budget(UINT64_MAX);
    ProcedureFixture::set_tag(u"Release", u"0");
    // Made before the run starts, so it covers the wait for the tag as well as the shut-down. It
    // is destroyed before the fixture, whose own ending it does not cover.
    const HangWatchdog watchdog("the shut-down while a run waits for a tag");
    ASSERT_GT(StartGlobalProcedureAsync(u"(\"Wait\")"), 0);
    // Wait writes this text just before its loop. Seeing it proves that the run is executing
    // statements, so the shut-down meets a running script and not one about to start.
    while (ProcedureFixture::tag_text(u"Name") != "waiting")
        std::this_thread::yield();
    test_support::TraceCapture trace;
    ShutdownRuntime(GetVoxtaneApp());
    EXPECT_EQ(CountRunningAsyncProcedures(), 0);
    // The text stops before the line number, because the stop can fall on different statements of
    // the loop.
    EXPECT_TRUE(trace.holds(u"Procedure File 'scriptglobal.gis' Function Wait : Line "));
    EXPECT_TRUE(trace.holds(u"The procedure was stopped: the runtime is shutting down (1007)."));
}

// Starts that are making their thread while the list closes file their runs late; the
// close waits for them, so nothing is left running or listed once it returns.
TEST(ProcedureRuns, ClosingTheRunsWaitsForStartsUnderWay) {
    ProcedureFixture fixture;
    ASSERT_TRUE(fixture.opened);
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> starters;
    for (int t = 0; t < 4; ++t)
        starters.emplace_back([&started, &finished] {
            // Only -5, the answer once the runs are closed, ends a starter. Other refusals, such
            // as -3 while eight runs are running, are simply tried again, so starts keep coming
            // while the close is under way.
            for (;;) {
                const int answer = StartGlobalProcedureAsync(u"(\"Count\")");
                if (answer == -5)
                    break;
                if (answer > 0)
                    started.fetch_add(1);
            }
            finished.fetch_add(1);
        });
    // Forty successful starts make sure the threads are busy when the close begins. The second
    // condition ends the wait if a starter has stopped early, since the count might then never
    // reach 40.
    while (started.load() < 40 && finished.load() == 0)
        std::this_thread::yield();
    // Read before the close, because afterwards a finished starter is normal and would say
    // nothing.
    const bool ended_before_the_close = finished.load() != 0;
    EndAsyncProcedures();
    std::vector<int32_t> ids;
    std::vector<std::u16string> results;
    std::vector<std::u16string> calls;
    // List and count are taken directly after the close, while starters may still be trying, so a
    // run filed late would show up.
    ListAsyncProcedures(ids, results, calls, false);
    const int running = CountRunningAsyncProcedures();
    // The threads are joined before the first check. No ASSERT stands between their creation and
    // this loop, since returning with threads not yet joined would end the whole program.
    for (std::thread& starter : starters)
        starter.join();
    EXPECT_FALSE(ended_before_the_close) << "a start failed before the close";
    EXPECT_TRUE(ids.empty()) << ids.size() << " runs were filed after the close";
    EXPECT_EQ(running, 0);
}

} // namespace
