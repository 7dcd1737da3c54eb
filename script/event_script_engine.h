// The call of an event script's procedure in the calling thread's script engine
// (CMyScriptProcedures of its CThreadContext): the engine is started on the compiled
// global procedures, and restarted once they have been reloaded, before the call; the
// errors the engine reports are traced.
//
//   RunEventScriptProcedure(u"OnLevel", arguments, 1);
#pragma once

#include <string_view>

struct CMathValue;

// True when the procedure ran. A missing script-run library or entry point, an engine
// that does not start, an unknown procedure or a failing call give false; the next
// firing tries again. An error that the engine reported (while it started, or during the
// call) is traced as "Event script: Runtime Error => Procedure File '<file>' Function
// <function> : Line <line> : <description> (<code>).", with the file and line of the
// script file that holds the line and the function whose text holds it.
bool RunEventScriptProcedure(std::u16string_view procedure, CMathValue* const* arguments,
                             int count);
