// The built-in function that runs a global procedure on the calling thread:
// RUNGLOBALPROCEDUREONSERVER(name, arguments ...). It makes a script-run instance over
// the global procedures' source, runs its top-level code, calls the procedure with the
// arguments and gives the procedure's value; the asynchronous runs call it on their
// own threads.
#pragma once

struct CMathValue;

void BuiltinRunGlobalProcedureOnServer(CMathValue* result, int argument_count,
                                       CMathValue** arguments);
