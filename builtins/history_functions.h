// The history functions of the expression language: ask for the synchronisation of the
// alarm, event and trend history databases over a local date range and read its state,
// and convert trend history into a text file through the history library "PelHst.dll".
// Each answers an integer: its own code for a wrong argument or an unusable history,
// else the service's or the library's answer, with the quality the engine gave.
//
//   SYNCALARM()                       // today, 00:00:00.000 to 23:59:59.999 local
//   HST2TXT("15/01/2024", "08:05:30", "1.5", "2", "out.txt")
#pragma once

struct CMathValue;

// SYNCALARM([start date[, end date]]) and SYNCEVENT: the synchronisation's answer; -3 for
// more than two arguments, -2 when the history is not kept in the database, -4 (-5) for
// a start (end) that is not a date text, -6 for a start after the end.
void BuiltinSyncAlarm(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSyncEvent(CMathValue* result, int argument_count, CMathValue** arguments);
// SYNCALARMSTATUS() and SYNCEVENTSTATUS(): the state of the last synchronisation.
void BuiltinSyncAlarmStatus(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSyncEventStatus(CMathValue* result, int argument_count, CMathValue** arguments);
// SYNCTREND(group[, start date[, end date]]): as SYNCALARM for the group's tables; -3
// for no or more than three arguments, -7 for a group below 1, -8 for a group the table
// lacks, -2 for a group that is not kept in the database.
void BuiltinSyncTrend(CMathValue* result, int argument_count, CMathValue** arguments);
// SYNCTRENDSTATUS(group).
void BuiltinSyncTrendStatus(CMathValue* result, int argument_count, CMathValue** arguments);
// GETHSTINFO(history file, kind): the local date and time text of the file's first row
// (kind 0) or last row (kind 1), or the hours between them as a real (kind 2); -3 for
// another kind, -1 when no first row reads, -2 when no last row does.
void BuiltinGetHstInfo(CMathValue* result, int argument_count, CMathValue** arguments);
// HST2TXT(start date, start time, duration, group, target file[, separator[,
// milliseconds[, format[, interval]]]]): the library's answer; -1 without the library,
// -2 without its "Hst2Txt", -3 for fewer than five arguments or a date that is no date.
void BuiltinHst2Txt(CMathValue* result, int argument_count, CMathValue** arguments);
// HST2TXTISRUNNING(): the library's answer; -20 without the library, -30 without its
// "HstIsRunning".
void BuiltinHst2TxtIsRunning(CMathValue* result, int argument_count, CMathValue** arguments);
