// The script functions: RUNVBSCRIPT with its compile and run-time errors, the
// asynchronous runs and their status query, and the event-script functions with their
// request to the viewer.
#include "alarms/alarms_runtime.h"
#include "builtins/script_functions.h"
#include "exports/vx.h"
#include "script/async_procedures.h"
#include "script/script_seams.h"
#include "platform/module_table.h"
#include "platform/script_library_forms.h"
#include "siblings/scriptrun/script_libraries.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/test_viewer.h"
#include "tests/script/scoped_statement_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::CTestViewer;
using test_support::to_utf8;

// scriptglobal.gis: Fail raises its error on line 2 of the file.
const char16_t* global_script = u"Sub Fail()\r\n"
                                u" Err.Raise 4711, \"global\", \"it failed\"\r\n"
                                u"End Sub\r\n"
                                u"Function Hold(ByVal n)\r\n"
                                u" Dim i\r\n"
                                u" For i = 1 To 2 Step 0\r\n"
                                u"  If $Release = n Or $Release = 99 Then Exit For\r\n"
                                u" Next\r\n"
                                u" Hold = n\r\n"
                                u"End Function\r\n"
                                u"Function Echo(ByVal t)\r\n"
                                u" $Seen = t\r\n"
                                u" Echo = \"echoed\"\r\n"
                                u"End Function\r\n";

// Runs the script functions against a small tag table and a global script that SetUp writes, packs
// and loads. Results reach a test three ways: the outcome of the call, tags that the scripts or
// the error reports write, and the viewer's requests. The asynchronous tests steer their runs
// through the tag Release: Hold loops until that tag equals its own argument or 99. TearDown
// relies on this to end whatever still runs.
class ScriptFunctionsTest : public BuiltinFixture {
public:
    // In a tag line the third field is the highest array index, with 0 for a single tag, and the
    // fourth is the type, 1 for integers and 3 for texts. Ids, States and Calls therefore have
    // elements 0 to 9, which leaves room for eight runs even when the list starts at element 1.
    ScriptFunctionsTest()
        : BuiltinFixture(u"#9|A|0|1|-|A\r\n#10|ErrText|0|3|-|Error text\r\n"
                         u"#11|ErrInt|0|1|-|Error value\r\n#12|Ids|9|1|-|Ids\r\n"
                         u"#13|States|9|3|-|States\r\n#14|Calls|9|3|-|Calls\r\n"
                         u"#15|Release|0|1|-|Release\r\n#16|Seen|0|3|-|Seen\r\n") {}

    void SetUp() override {
        BuiltinFixture::SetUp();
        const std::filesystem::path folder = tags.product.root() / "scripts";
        std::filesystem::create_directories(folder);
        test_support::write_text_file(folder / "scriptglobal.gis", global_script,
                                      test_support::TextEncoding::utf16_with_mark);
        const std::u16string path = test_support::path_text(folder / "scriptglobal.gis");
        const char16_t* paths[] = {path.c_str()};
        // The file must be packed before the reload, which makes Fail, Hold and Echo callable from
        // the scripts under test.
        ASSERT_EQ(VXPackGlobalProcedures(paths, 1), 1);
        VXReloadGlobalProcedures();
    }
    void TearDown() override {
        // The loop in Hold has a step of 0 and never ends by counting. 99 releases every Hold at
        // once whatever its argument, and has to be set before the runs are ended.
        set_integer(u"Release", 99);
        EndAsyncProcedures();
    }

    // Reads the tag through the exported function. The buffer starts zeroed, so the result is an
    // empty text if nothing is written to it.
    static std::u16string tag_text(const char16_t* name) {
        const CVar reference = var(name);
        char16_t text[1026] = {};
        VXReadStringExt(&reference, text, 1026, nullptr, nullptr);
        return text;
    }
    // Looks for a trace line that matches in full; a line that merely contains the text does not
    // count.
    static bool traced(const CBuiltinOutcome& outcome, std::u16string_view line) {
        for (const std::u16string& seen : outcome.trace)
            if (seen == line)
                return true;
        return false;
    }
    // The System Warnings logged from now on.
    static void log_system_warnings() {
        CAlarmsRuntime& alarms = AlarmsRuntime();
        alarms.m_eventSettings.Enabled = 1;
        // The index is one less than the event type: entry 5 enables the events that
        // system_warnings counts as type 6.
        alarms.m_eventSettings.TypeEnabled[5] = 1;
        // Drops earlier events so that the count starts at zero.
        alarms.m_recentEvents.clear();
    }
    static size_t system_warnings() {
        size_t count = 0;
        for (const auto& event : AlarmsRuntime().m_recentEvents)
            count += event.Type == 6 ? 1 : 0;
        return count;
    }

    // Takes the run's state until it is no longer 0 (the bound only keeps a fault from
    // hanging the test).
    static CBuiltinOutcome take_when_ended(int id) {
        // The query that finds the run ended also makes the library forget it, so that outcome
        // must be kept and returned; asking again would give -2. A run that never ends is given up
        // after 60000 pauses of a millisecond, about a minute or more, and the last outcome, still
        // 0, is returned.
        CBuiltinOutcome outcome;
        for (int i = 0; i < 60000; ++i) {
            outcome = call(349, {integer(id)});
            if (!(outcome.type() == 1 && outcome.integer() == 0))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return outcome;
    }
};

// A blank script gives 0 and leaves the error tag alone. A script that runs gives 1 and clears the
// tag, to an empty text or to 0 by its type. An error tag that does not exist does not make the
// run fail.
TEST_F(ScriptFunctionsTest, RunVBScriptRunsAGoodTextAndClearsItsErrorTag) {
    set_text(u"ErrText", u"keep");
    set_integer(u"ErrInt", 5);
    CBuiltinOutcome blank = evaluate(u"RUNVBSCRIPT(\"   \", \"ErrText\")");
    EXPECT_EQ(blank.integer(), 0);
    EXPECT_TRUE(blank.trace.empty());
    EXPECT_EQ(to_utf8(tag_text(u"ErrText")), "keep") << "nothing was compiled or run";

    EXPECT_EQ(evaluate(u"RUNVBSCRIPT(\"$A = 41 + 1\", \"ErrText\")").integer(), 1);
    EXPECT_EQ(read_integer(u"A"), 42);
    EXPECT_EQ(to_utf8(tag_text(u"ErrText")), "");
    EXPECT_EQ(evaluate(u"RUNVBSCRIPT(\"$A = 1\", \"ErrInt\")").integer(), 1);
    EXPECT_EQ(read_integer(u"ErrInt"), 0);
    EXPECT_EQ(evaluate(u"RUNVBSCRIPT(\"$A = 2\", \"NoSuchTag\")").integer(), 1);
}

TEST_F(ScriptFunctionsTest, RunVBScriptReportsCompileAndRunTimeErrors) {
    log_system_warnings();
    set_integer(u"ErrInt", 5);
    // The script has two lines and the second does not compile. The first would set A to 1, so A
    // staying 0 proves that compilation covers the whole text before anything runs.
    const CBuiltinOutcome compile = call(244, {text(u"$A = 1\r\nIf Then"), text(u"ErrText")});
    EXPECT_EQ(compile.integer(), 0);
    ASSERT_EQ(compile.trace.size(), 1u);
    // Tests for the beginning of the line only, since the compiler's own wording follows.
    EXPECT_EQ(to_utf8(compile.trace[0]).rfind("RunVBScript: Compiling Error => Line 2 : ", 0), 0u)
        << to_utf8(compile.trace[0]);
    EXPECT_EQ(system_warnings(), 1u);
    EXPECT_FALSE(tag_text(u"ErrText").empty()) << "the compiler's text";
    EXPECT_EQ(read_integer(u"A"), 0) << "nothing ran";

    // The type of the error tag decides what it receives: an integer tag gets the line of the
    // error, while a text tag, as in the next call, gets the description.
    const CBuiltinOutcome own = call(244, {text(u"Err.Raise 5, \"x\", \"mine\""), text(u"ErrInt")});
    EXPECT_EQ(own.integer(), 0);
    EXPECT_TRUE(traced(own, u"RunVBScript: Runtime Error => mine (5)."));
    EXPECT_GT(read_integer(u"ErrInt"), 0) << "the line of the error";

    const CBuiltinOutcome global = call(244, {text(u"Call Fail()"), text(u"ErrText")});
    EXPECT_EQ(global.integer(), 0);
    EXPECT_TRUE(traced(global, u"RunVBScript: Runtime Error => Global Procedures : Line 2 : it "
                               u"failed (4711)."));
    EXPECT_EQ(to_utf8(tag_text(u"ErrText")), "it failed");
    // One warning for each of the three failing calls.
    EXPECT_EQ(system_warnings(), 3u);
}

// Starts eight runs that wait, checks the refusals and the listings while their state cannot
// change, then releases one and takes its value.
TEST_F(ScriptFunctionsTest, AsynchronousRunsAreRefusedWhileEightRunAndReportOnce) {
    // The waiting Hold loops keep executing statements, so the budget is raised to 2^40 to keep
    // them running for the whole test.
    const ScopedStatementBudget budget(UINT64_C(1) << 40);
    // No run has the argument 0, so all eight wait.
    set_integer(u"Release", 0);
    std::vector<int> ids;
    for (int i = 1; i <= 8; ++i) {
        const CBuiltinOutcome started = call(348, {text(u"Hold"), integer(i)});
        ASSERT_GT(started.integer(), 0);
        ids.push_back(started.integer());
    }
    // The ninth run is refused with -3 while eight are active; a call without a procedure name
    // gives -2.
    EXPECT_EQ(call(348, {text(u"Hold"), integer(9)}).integer(), -3);
    EXPECT_EQ(call(348, {}).integer(), -2);
    // Without arguments the query gives the number of runs.
    EXPECT_EQ(call(349, {}).integer(), 8);

    const CBuiltinOutcome busy = call(349, {integer(ids[0])});
    // An integer 0 is the state of a run that has not ended.
    EXPECT_EQ(busy.type(), 1);
    EXPECT_EQ(busy.integer(), 0);

    // The tag form lists every run without forgetting any (no status tag).
    EXPECT_EQ(call(349, {text(u"Ids[1]")}).integer(), 8);
    EXPECT_EQ(read_integer(u"Ids[1]"), ids[0]);
    EXPECT_EQ(read_integer(u"Ids[8]"), ids[7]);
    // Without an index the three lists begin at element 0, so Calls[2] holds the third run, Hold
    // with the argument 3.
    EXPECT_EQ(call(349, {text(u"Ids"), text(u"States"), text(u"Calls")}).integer(), 8);
    EXPECT_EQ(to_utf8(tag_text(u"States[0]")), "0");
    EXPECT_EQ(to_utf8(tag_text(u"Calls[2]")), "(\"Hold\",3)");
    // The code tells which argument was wrong: -4 for a second one that is no tag name, -5 for a
    // third that names no tag, -3 for a run number followed by another argument and -2 for four
    // arguments.
    EXPECT_EQ(call(349, {text(u"Ids"), integer(1)}).integer(), -4);
    EXPECT_EQ(call(349, {text(u"Ids"), text(u"States"), text(u"Nothing")}).integer(), -5);
    EXPECT_EQ(call(349, {integer(1), text(u"States")}).integer(), -3);
    EXPECT_EQ(call(349, {integer(1), integer(2), integer(3), integer(4)}).integer(), -2);

    // Release the value 1 matches only the run started with 1; the other seven go on waiting.
    set_integer(u"Release", 1);
    const CBuiltinOutcome ended = take_when_ended(ids[0]);
    EXPECT_EQ(ended.type(), 1);
    EXPECT_EQ(ended.integer(), 1) << "the procedure's value, once";
    // The value was handed over once, so the same number is now unknown.
    EXPECT_EQ(call(349, {integer(ids[0])}).integer(), -2);
    EXPECT_GT(call(348, {text(u"Hold"), integer(9)}).integer(), 0) << "a place is free again";
}

TEST_F(ScriptFunctionsTest, ATextArgumentReachesTheAsynchronousProcedureUnchanged) {
    // Holds quotes and a comma, the characters that separate arguments in a call text, so wrong
    // quoting would split or cut it. Echo copies its argument into Seen for the comparison.
    const std::u16string sent = u"say \"hi\", \"bye\"";
    const CBuiltinOutcome started = call(348, {text(u"Echo"), text(sent)});
    ASSERT_GT(started.integer(), 0);
    const CBuiltinOutcome ended = take_when_ended(started.integer());
    EXPECT_EQ(to_utf8(ended.text()), "echoed");
    EXPECT_EQ(to_utf8(tag_text(u"Seen")), to_utf8(sent));
}

// A quote inside a text is written as a joined Asc2Str(34), so a"b becomes "a" + Asc2Str(34) +
// "b". The count passed is 4, but the last value has type -1 and leaves no trace in the text, not
// even a comma.
TEST_F(ScriptFunctionsTest, CallTextsQuoteTextsAndDropTrailingEmptyArguments) {
    std::vector<CMathValue> values = {text(u"P"), integer(3), text(u"a\"b"), of_type(-1)};
    // These point into the vector above, which must not grow while they are in use.
    std::vector<CMathValue*> arguments;
    for (CMathValue& value : values)
        arguments.push_back(&value);
    EXPECT_EQ(to_utf8(AsyncProcedureCallText(4, arguments.data())),
              "(\"P\",3,\"a\" + Asc2Str(34) + \"b\")");
}

TEST_F(ScriptFunctionsTest, EventScriptFunctionsFileTheScriptAndTellTheViewer) {
    EXPECT_EQ(evaluate(u"RUNGLOBALPROCEDUREONTRUE(\"A > 5\", \"OnHigh\")").integer(), 1)
        << "no viewer is no failure";
    CTestViewer viewer;
    struct Case {
        const char16_t* expression;
        const char* request;
    };
    // The request begins with a digit for the kind of event: 1 for on true, 2 for on false and 0
    // for a trigger. The expression and the procedure name follow, each closed by a tab, and the
    // blanks around the expression are trimmed.
    const Case cases[] = {
        {u"RUNGLOBALPROCEDUREONTRUE(\"A > 5\", \"OnHigh\")", "1\tA > 5\tOnHigh\t"},
        {u"RUNGLOBALPROCEDUREONFALSE(\" A > 5 \", \"OnLow\")", "2\tA > 5\tOnLow\t"},
        {u"RUNGLOBALPROCEDUREONTRIGGER(\"A\", \"OnA\")", "0\tA\tOnA\t"},
    };
    for (const Case& c : cases) {
        viewer.requests.clear();
        EXPECT_EQ(evaluate(c.expression).integer(), 1) << to_utf8(c.expression);
        ASSERT_EQ(viewer.requests.size(), 1u) << to_utf8(c.expression);
        EXPECT_EQ(viewer.requests[0].kind, 22);
        EXPECT_EQ(to_utf8(viewer.requests[0].text), c.request);
    }
    viewer.requests.clear();
    // Without a procedure name the function gives 0 and the viewer is not told.
    EXPECT_EQ(call(320, {text(u"A > 5")}).integer(), 0);
    EXPECT_TRUE(viewer.requests.empty());
}

// A script-run library whose procedures all answer an interface pointer, as a library
// other than ours could.
namespace interface_answer {
// Only its address is used, as a pointer value that is not null. It is a plain int, so nothing may
// call a method through it.
int object = 0;
// Create and start always succeed, and the id 1 is all the caller needs to go on to the invoke
// step.
uint32_t create(const char16_t*, const char16_t*, uint32_t, uint32_t) {
    return 1;
}
int32_t start(uint32_t, int32_t, uint32_t, uint32_t) {
    return 1;
}
void destroy(uint32_t) {}
void set_callback(uint32_t, uint32_t, ScriptRunErrorCallback*) {}
// Every name is found and gets the same id, so any procedure name leads to invoke.
int32_t dispatch_id(uint32_t, const char16_t*, int32_t* id) {
    *id = 1;
    return 1;
}
// Set by the test before each call, to choose which kind of interface the next answer claims to
// be.
VARTYPE answer_type = VT_DISPATCH;
// The pointer is stored through byref, which shares its storage in the VARIANT with the dispatch
// and unknown pointers; the type set before it decides how a reader takes it.
int32_t invoke(uint32_t, int32_t, VARIANT*, int32_t, VARIANT* result) {
    result->vt = answer_type;
    result->byref = &object;
    return 1;
}
} // namespace interface_answer

TEST_F(ScriptFunctionsTest, AnInterfaceAnswerIsNoValue) {
    using namespace interface_answer;
    // Takes the place of our own script-run library under the same name until the end of the test.
    platform::register_module(
        u"PelScriptRun.dll",
        {{"PSRCreateScriptRunInternal", 0,
          platform::to_entry_point<PSRCreateScriptRunInternalForm>(&create)},
         {"PSRStartScript", 0, platform::to_entry_point<PSRStartScriptForm>(&start)},
         {"PSRDestroyScriptRunInternal", 0,
          platform::to_entry_point<PSRDestroyScriptRunInternalForm>(&destroy)},
         {"PSRSetCallbackOnError", 0,
          platform::to_entry_point<PSRSetCallbackOnErrorForm>(&set_callback)},
         {"PSRGetDispID", 0, platform::to_entry_point<PSRGetDispIDForm>(&dispatch_id)},
         {"PSRInvoke", 0, platform::to_entry_point<PSRInvokeForm>(&invoke)}});
    for (const VARTYPE type : {VARTYPE(VT_DISPATCH), VARTYPE(VT_UNKNOWN)}) {
        answer_type = type;
        // Both interface types must come out as the integer 0 with quality 0, so that the pointer
        // never reaches an expression as a value.
        const CBuiltinOutcome outcome = call(304, {text(u"Anything")});
        EXPECT_EQ(outcome.type(), 1) << type;
        EXPECT_EQ(outcome.integer(), 0) << type;
        EXPECT_EQ(outcome.quality(), 0) << type;
    }
    // Registers our own library again; without this, later tests would still get the answers of
    // the functions above.
    RegisterScriptRunLibrary();
}

} // namespace
