// The stand-ins of the script-run library "PelScriptRun.dll" and the script compiler
// "PelScriptCompiler.dll", registered in the module table with the entry-point forms of
// platform/script_library_forms.h. Both run the script language of script_syntax.h.
#pragma once

#include "siblings/scriptrun/script_engine.h"

void RegisterScriptLibraries();
void RegisterScriptRunLibrary();
void RegisterScriptCompilerLibrary();

// The expressions of every instance the script-run library makes: the runtime's
// expression compiler and executor, and its tag writes, through the exports.
CScriptExpressions& RuntimeScriptExpressions();
