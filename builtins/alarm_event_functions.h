// The alarm and event functions of the expression language: log a custom event, ask the
// "ALARM" program to acknowledge alarms, count the active alarms and read one field of
// one of them, and leave a save-alarm-file request for the alarm program. Each gathers
// its arguments, calls one service of the alarm subsystem and answers that service's
// result as an integer code with the quality the engine gave (192).
//
//   SENDEVENT("Pump on")            // 0: a Custom Messages event with that message
//   GETALARMINFO(0, 2)              // the message of the first active alarm
#pragma once

struct CMathValue;

// SENDEVENT(text[, comment flag[, comment[, custom text 1 .. n]]]): 1 with the event
// logger off, 2 with Custom Messages events disabled, else 0. A non-zero flag without a
// comment asks the operator for one (the comment dialog logs the event); custom texts
// are joined with TAB, trailing tabs removed. Without arguments the message is empty.
void BuiltinSendEvent(CMathValue* result, int argument_count, CMathValue** arguments);
// EXECUTEALARMACK([tag list[, comment[, alarm type]]]): the answer of the "ALARM"
// program; -1 for more than three arguments, -2 when a name of the list is no tag (the
// list "Alarm" and the empty list are not checked). A list longer than 255 characters
// is cut behind its last whole name that fits.
void BuiltinExecuteAlarmAck(CMathValue* result, int argument_count, CMathValue** arguments);
// GETALARMCOUNT(): the number of active alarms.
void BuiltinGetAlarmCount(CMathValue* result, int argument_count, CMathValue** arguments);
// GETALARMINFO(index, kind): one field of the active alarm at the index; -2 when the
// list has no such alarm, -3 for an unknown kind. Times are local date and time texts,
// empty when never set; kinds 10 to 19 are the custom fields.
void BuiltinGetAlarmInfo(CMathValue* result, int argument_count, CMathValue** arguments);
// SAVEALARMFILE([mode[, remote path]]): stores the request (mode 1 without arguments);
// with mode 2, 2 for an empty path (the stored path is kept), 1 without a text path.
void BuiltinSaveAlarmFile(CMathValue* result, int argument_count, CMathValue** arguments);
