// The event scripts' use of the thread's script engine.
#include "script/event_script_engine.h"

#include "foundation/thread_context.h"
#include "script/script_run_binding.h"

bool RunEventScriptProcedure(std::u16string_view procedure, CMathValue* const* arguments,
                             int count) {
    CThreadContext* context = GetCallingThreadContext();
    if (context == nullptr)
        return false;
    CMyScriptProcedures& engine = context->script_procedures;
    return StartThreadScriptProcedures(engine) &&
           CallScriptProcedure(engine, procedure, arguments, count);
}
