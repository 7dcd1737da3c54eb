// RUNVBSCRIPT(script, [error tag]) compiles a script text and runs it after the global
// procedures' source: 1 when it compiled and ran without a reported error, else 0 (the
// error traced and logged as a System Warning); the error tag gets the error text or
// value.
//
// The built-in function that runs a global procedure on the calling thread:
// RUNGLOBALPROCEDUREONSERVER(name, arguments ...). It makes a script-run instance over
// the global procedures' source, runs its top-level code, calls the procedure with the
// arguments and gives the procedure's value; the asynchronous runs call it on their
// own threads.
#pragma once

#include <string>

struct CMathValue;

void BuiltinRunGlobalProcedureOnServer(CMathValue* result, int argument_count,
                                       CMathValue** arguments);
void BuiltinRunVBScript(CMathValue* result, int argument_count, CMathValue** arguments);

// RUNGLOBALPROCEDUREASYNC(name, arguments ...): starts an asynchronous run of the call
// text below; the run id, -2 without arguments, -3 while eight runs are running, -5
// when no thread starts.
void BuiltinRunGlobalProcedureAsync(CMathValue* result, int argument_count, CMathValue** arguments);
// RUNGLOBALPROCEDUREASYNCGETSTATUS([id or ids tag], [status tag], [parameters tag]): the
// count of running runs; one run's state (taken, so an ended run is forgotten); or the
// list of runs written into the tags, giving its length. -2, -3, -4, -5 for the errors.
void BuiltinRunGlobalProcedureAsyncGetStatus(CMathValue* result, int argument_count,
                                             CMathValue** arguments);
// RUNGLOBALPROCEDUREONTRIGGER / ONTRUE / ONFALSE(tag or condition, procedure): files
// the event script (VXSetGlobalProcedureEventScripts with kind 0, 1, 2) and sends the
// viewer, when there is one, request 22 "kind\tsubject\tprocedure\t".
void BuiltinRunGlobalProcedureOnTrigger(CMathValue* result, int argument_count,
                                        CMathValue** arguments);
void BuiltinRunGlobalProcedureOnTrue(CMathValue* result, int argument_count,
                                     CMathValue** arguments);
void BuiltinRunGlobalProcedureOnFalse(CMathValue* result, int argument_count,
                                      CMathValue** arguments);

// The call text of an asynchronous run: the arguments, the name included, separated by
// commas (trailing commas dropped) in parentheses; a text argument as a quoted literal
// whose double quotes are spelt " + Asc2Str(34) + ".
std::u16string AsyncProcedureCallText(int argument_count, CMathValue** arguments);
