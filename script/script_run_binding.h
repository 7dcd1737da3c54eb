// Binding the script-run library "PelScriptRun.dll" into a CScriptRunLibrary, its error
// callback, and the per-thread script engine of the event scripts (CMyScriptProcedures
// of the thread's context), started on the compiled global procedures and restarted
// after each reload.
//
// The event-script firing on a thread uses the engine so:
//
//   CMyScriptProcedures& engine = context->script_procedures;
//   if (StartThreadScriptProcedures(engine))              // restarts after a reload
//       CallScriptProcedure(engine, procedure_name, arguments, count);
#pragma once

#include "foundation/thread_context.h"
#include "platform/ole_automation.h"

#include <cstdint>
#include <string>
#include <string_view>

struct CMathValue;

// Clears the instance, the last error and its text; loads "PelScriptRun.dll" and looks
// up the six entry points only when the binding holds no library yet (a missing one
// stays null).
void LoadScriptRunLibrary(CScriptRunLibrary& binding);
// PSRStartScript(instance, -1, 0, 0) when both exist, else 0.
int StartScriptRun(CScriptRunLibrary& binding);

// The error callback of the script functions: stores the record's description, its
// code (the 16-bit code when not 0, else the 32-bit status), its source (the procedure
// that holds the line) and the line into the calling thread's CScriptRunLibrary.
void OnScriptRunError(uint32_t instance, const EXCEPINFO* error, uint32_t reserved, int32_t line);
// The error callback of the event-script engines: stores the error as OnScriptRunError
// does, but into the binding of the calling thread's event-script engine, so that an
// event script failing inside a script function's call leaves that call's error alone.
void OnEventScriptRunError(uint32_t instance, const EXCEPINFO* error, uint32_t reserved,
                           int32_t line);

// The engine's start: succeeds at once when started; else initialises COM, loads the
// binding, creates an instance over `compiled` with OnEventScriptRunError as its error
// callback and runs its top-level code. On success
// the stamp is kept and the engine marked started; on failure the instance is
// destroyed, COM uninitialised when this start initialised it, and the next call tries
// again.
bool StartScriptProcedures(CMyScriptProcedures& engine, const std::u16string& compiled,
                           uint32_t stamp);
// When the engine started with another stamp than `stamp`: destroys its instance,
// clears its stamp, started flag and dispatch ids, uninitialises COM when it
// initialised it. The stamps are compared for equality (they count reloads).
void RestartScriptProceduresWhenStale(CMyScriptProcedures& engine, uint32_t stamp);
// Under RuntimeLock takes CompiledGlobalProcedures and GlobalProceduresStamp, restarts
// the engine when it is stale and starts it; true when it runs.
bool StartThreadScriptProcedures(CMyScriptProcedures& engine);
// Calls the procedure with the argument values (as VARIANTs, the last one first); the
// dispatch id is asked once per upper-case name. False when the engine is not started,
// the name is empty or unknown, or the call fails; the procedure's value is dropped.
bool CallScriptProcedure(CMyScriptProcedures& engine, std::u16string_view name,
                         CMathValue* const* arguments, int count);

// A value as the argument VARIANT of a procedure: type 0 VT_BOOL, 1 VT_I4, 2 VT_R8,
// anything else a VT_BSTR of its text (MTGetInteger, MTGetReal, MTGetString).
void MathValueToVariant(const CMathValue& value, VARIANT& out);
