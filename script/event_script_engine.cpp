// The event scripts' use of the thread's script engine, and the report of their errors.
#include "script/event_script_engine.h"

#include "foundation/thread_context.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "script/script_run_binding.h"
#include "script/script_runtime.h"

namespace {

void clear_error(CScriptRunLibrary& binding) {
    binding.last_error_code = 0;
    binding.last_error_line = 0;
    binding.error_text.clear();
    binding.error_procedure.clear();
}

// Traces the error that the engine's callback stored during the start or the call, with
// the script file and line the global procedures' map gives and the function that holds
// the line, and clears it, so that a call that this one is nested in reports only its own.
void report_error(CScriptRunLibrary& binding, std::u16string_view procedure) {
    if (binding.last_error_code == 0)
        return;
    uint32_t line = static_cast<uint32_t>(binding.last_error_line);
    std::u16string file;
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        file = ScriptRuntime().m_globalProcedures.MapLineToFile(line);
    }
    const std::u16string function =
        binding.error_procedure.empty() ? std::u16string(procedure) : binding.error_procedure;
    const std::u16string message = platform::Format(
        u"Event script: Runtime Error => Procedure File '%s' Function %s : Line %d : %s (%d).",
        file.c_str(), function.c_str(), static_cast<int>(line), binding.error_text.c_str(),
        binding.last_error_code);
    clear_error(binding);
    RuntimeTrace(message);
}

} // namespace

bool RunEventScriptProcedure(std::u16string_view procedure, CMathValue* const* arguments,
                             int count) {
    CThreadContext* context = GetCallingThreadContext();
    if (context == nullptr)
        return false;
    CMyScriptProcedures& engine = context->script_procedures;
    clear_error(engine.script_run);
    const bool ran = StartThreadScriptProcedures(engine) &&
                     CallScriptProcedure(engine, procedure, arguments, count);
    if (!ran)
        report_error(engine.script_run, procedure);
    return ran;
}
