// The system, process and window functions: starting programs and watching them
// (process_functions.cpp), closing the runtime and reaching other programs' windows by
// title (window_functions.cpp), and the figures and folders of the system and the
// application (system_information_functions.cpp).
#pragma once

// Declares script handlers that share one signature, so a caller can treat them alike: a slot for
// the answer, the number of arguments and an array of pointers to them. They return nothing;
// answers and failure codes alike go into the result. The forward declaration is enough because
// only pointers to CMathValue appear here, which spares users of this header the full type.
struct CMathValue;

// process_functions.cpp
void BuiltinWinExec(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinWinexecIsRunning(CMathValue* result, int argument_count, CMathValue** arguments);

// window_functions.cpp
void BuiltinShutdown(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinAppIsRunning(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinAppPostMessage(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinAppActivate(CMathValue* result, int argument_count, CMathValue** arguments);

// system_information_functions.cpp
void BuiltinPlay(CMathValue* result, int argument_count, CMathValue** arguments);
// Gives 1 whether or not a line was traced, so a script cannot tell from the result if tracing is
// on.
void BuiltinTrace(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinExt(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetOS(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetComputerName(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetTickCount(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinNoInputTime(CMathValue* result, int argument_count, CMathValue** arguments);
// Blocks the calling thread for the given milliseconds.
void BuiltinWait(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinInfoResources(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetAppPath(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinInfoAppHstDir(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinInfoAppAlrDir(CMathValue* result, int argument_count, CMathValue** arguments);
// Gives the failure zero when no tag database is open.
void BuiltinDBVersion(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinProductVersion(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetProductPath(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSetAppHstPath(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSetAppAlarmPath(CMathValue* result, int argument_count, CMathValue** arguments);
// Negative results are codes: -1 no library, -2 no entry point, -3 bad memory type.
void BuiltinGetMemoryCE(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetFreeMemoryCE(CMathValue* result, int argument_count, CMathValue** arguments);
