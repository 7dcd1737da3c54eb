// The call of an event script's procedure in the calling thread's script engine
// (CMyScriptProcedures of its CThreadContext): the engine is started on the compiled
// global procedures, and restarted once they have been reloaded, before the call.
//
//   RunEventScriptProcedure(u"OnLevel", arguments, 1);
#pragma once

#include <string_view>

struct CMathValue;

// True when the procedure ran. A missing script-run library or entry point, an engine
// that does not start, an unknown procedure or a failing call give false, silently;
// the next firing tries again.
bool RunEventScriptProcedure(std::u16string_view procedure, CMathValue* const* arguments,
                             int count);
