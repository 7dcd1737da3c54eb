// What field writes tell the alarm program: the alarm notice queued to the Alarm task
// and the messages posted to the program registered as "ALARM", each carrying the
// element's reference packed as a message's two parameters. Callers hold RuntimeLock.
//
//   SendAlarmNotice(element.var);                       // after a limit write
//   PostToAlarmProgram(alarm_acknowledge_cleared, element.var);
#pragma once

#include "exports/types.h"

inline constexpr int alarm_notice_message = 1074;
inline constexpr int alarm_acknowledge_cleared = 1356;
inline constexpr int alarm_disabled_message = 1369;
inline constexpr int alarm_enabled_message = 1370;
inline constexpr int alarm_blocked_message = 1422;
inline constexpr int alarm_unblocked_message = 1423;

// Queues the alarm notice (1074) to the Alarm task when one is registered.
void SendAlarmNotice(const CVar& var);
// Posts the message to the program registered as "ALARM".
void PostToAlarmProgram(int message, const CVar& var);
