// Fuzz target: any bytes, one character each (up to the first NUL), run as a script by the
// script engine against a small tag database with the runtime's own expressions: the
// top level, then each of the first procedures with arguments. The same text is the
// thread's event-script program, and changes of the tags A and B run its procedures OnA
// and OnB, so that procedures nest in each other's tag writes. The budget of statements
// is lowered so that a run without end ends soon. Nothing may crash or overflow the
// stack, every error must say what it is, and afterwards the thread must be as before:
// no frame left counted (a probe as deep as the limit still runs), no event script
// marked running, RuntimeLock not held.
#include "tests/script/fuzz_sample_database.h"
#include "tests/script/scoped_statement_budget.h"

#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "script/script_runtime.h"
#include "siblings/scriptrun/script_engine.h"
#include "siblings/scriptrun/script_libraries.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint64_t fuzz_statement_budget = 2000;
constexpr int procedures_called = 3;

void check_error(const CScriptError& error) {
    if (error.description.empty() || error.line < 0)
        std::abort();
}

// A chain of procedures P001 ... P200, exactly as deep as the thread may nest calls.
std::u16string deepest_chain() {
    auto name = [](int n) {
        return u"P" + std::u16string{static_cast<char16_t>(u'0' + n / 100),
                                     static_cast<char16_t>(u'0' + n / 10 % 10),
                                     static_cast<char16_t>(u'0' + n % 10)};
    };
    std::u16string source;
    for (int i = 1; i <= CScriptEngine::max_call_depth; ++i) {
        source += u"Sub " + name(i) + u"()\n";
        if (i < CScriptEngine::max_call_depth)
            source += u" " + name(i + 1) + u"\n";
        source += u"End Sub\n";
    }
    return source;
}

bool prepare() {
    if (!open_fuzz_sample_database())
        return false;
    CScriptEngine::set_statement_budget_for_tests(fuzz_statement_budget);
    return VXSetGlobalProcedureEventScripts(0, u"A", u"OnA") == 1 &&
           VXSetGlobalProcedureEventScripts(0, u"B", u"OnB") == 1;
}

CScriptValue argument(int n) {
    switch (n % 3) {
    case 0:
        return CScriptValue::from_integer(2);
    case 1:
        return CScriptValue::from_text(u"t");
    default:
        return CScriptValue::from_real(1.5);
    }
}

// The thread's state after a run: a call as deep as the limit runs, and nothing is left
// marked as running or held.
void check_thread_is_whole() {
    static CScriptEngine probe(deepest_chain(), RuntimeScriptExpressions(), check_error);
    CScriptValue result;
    if (!probe.invoke(probe.find_procedure(u"P001"), {}, result))
        std::abort();
    CVoxtaneApp& app = GetVoxtaneApp();
    if (app.RuntimeLock.IsHeldByCurrentThread())
        std::abort();
    CSingleLock hold(app.RuntimeLock);
    if (ScriptRuntime().EventScriptRunning != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = prepare();
    if (!ready)
        std::abort();
    std::u16string source(data, data + size);
    source = source.substr(0, source.find(u'\0'));
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        ScriptRuntime().CompiledGlobalProcedures = source;
        ++ScriptRuntime().GlobalProceduresStamp;
    }
    CScriptEngine engine(source, RuntimeScriptExpressions(), check_error);
    if (engine.start()) {
        for (int procedure = 0; procedure < procedures_called; ++procedure) {
            const int count = engine.parameter_count(procedure);
            if (count < 0)
                break;
            std::vector<CScriptValue> arguments;
            for (int i = 0; i < count; ++i)
                arguments.push_back(argument(i));
            CScriptValue result;
            engine.invoke(procedure, std::move(arguments), result);
        }
    }
    check_thread_is_whole();
    return 0;
}
