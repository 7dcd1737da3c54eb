// The entry-point forms of the two script libraries, "PelScriptRun.dll" and
// "PelScriptCompiler.dll", as their callers bind them through the module table and as
// the stand-ins register them. Instances and flags are 32-bit values.
//
//   auto* create = platform::from_entry_point<PSRCreateScriptRunInternalForm>(entry);
//   uint32_t instance = create(u"VBScript", source, 0, 0);
#pragma once

#include "platform/ole_automation.h"

#include <cstdint>

// A new script-run instance over the whole script text; 0 on failure.
using PSRCreateScriptRunInternalForm = uint32_t(const char16_t* language, const char16_t* source,
                                                uint32_t reserved1, uint32_t reserved2);
// Runs the script's top-level code; non-zero when it ran without an error.
using PSRStartScriptForm = int32_t(uint32_t instance, int32_t reserved1, uint32_t reserved2,
                                   uint32_t reserved3);
using PSRDestroyScriptRunInternalForm = void(uint32_t instance);
// Called on the thread that started or invoked the script, once per error, with the
// error record (valid only during the call) and the script line of the error. The
// record's source is the name of the procedure that holds the line (null when the line
// lies outside every procedure).
using ScriptRunErrorCallback = void(uint32_t instance, const EXCEPINFO* error, uint32_t reserved,
                                    int32_t line);
using PSRSetCallbackOnErrorForm = void(uint32_t instance, uint32_t reserved,
                                       ScriptRunErrorCallback* callback);
// Non-zero when the script defines the procedure (any letter case); the id is written.
using PSRGetDispIDForm = int32_t(uint32_t instance, const char16_t* name, int32_t* dispatch_id);
// Calls the procedure with `count` arguments, the last parameter first; the result is
// written into `result` (VT_EMPTY for a Sub), which the caller clears. Non-zero on success.
using PSRInvokeForm = int32_t(uint32_t instance, int32_t dispatch_id, VARIANT* arguments,
                              int32_t count, VARIANT* result);
// Checks and compiles a script. Non-zero on success, with the compiled text (allocated
// with malloc, released by the caller with free) in `compiled`; on failure the error
// code, text (at most size - 1 characters, terminated) and line are filled.
using PSCCompileScriptForm = int32_t(uint32_t reserved1, const char16_t* language,
                                     const char16_t* source, char16_t** compiled,
                                     uint32_t reserved2, uint32_t reserved3, uint32_t reserved4,
                                     int32_t* error_code, char16_t* error_text,
                                     int32_t error_text_size, int32_t* error_line,
                                     uint32_t reserved5, uint32_t reserved6, uint32_t reserved7);
