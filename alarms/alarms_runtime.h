// CAlarmsRuntime: the alarm subsystem's part of the runtime state: the alarm list with
// its groups and pending OPC alarm events, the alarm watchers, and the settings and
// connections of the alarm and event history. The application object owns one
// (CRoomOwner); code of alarms/ reaches it through AlarmsRuntime() under RuntimeLock.
//
//   CAlarmList& alarms = AlarmsRuntime().m_alarms;
#pragma once

#include "alarms/alarm_list.h"
#include "alarms/alarm_seams.h"
#include "exports/types.h"

#include <deque>
#include <string>

// The watchers of the alarm list; they join with the alarm subsystem.
class CAlarmWatcherManager {};

// The event logger's switches (CPELEventSettings as far as it is built): the logger and
// every event type 1..7 start off.
struct CEventLoggerSwitches {
    bool logger_enabled = false;
    bool type_enabled[8] = {};
};
// An event that the logger accepted, kept until its store exists.
struct CUnstoredEvent {
    int type = 0;
    FILETIME time = {};
    std::u16string message;
};
inline constexpr size_t unstored_event_limit = 256;

class CAlarmsRuntime {
public:
    CAlarmList m_alarms;
    CAlarmWatcherManager m_watchers;
    // [Alarm] Format and FileLifeTime of the application file.
    int m_alarmFormat = 0;
    int m_alarmFileLifeTime = 0;
    // Connections of the alarm and event history databases (none until opened).
    void* m_alarmHistoryConnection = nullptr;
    void* m_eventHistoryConnection = nullptr;
    CEventLoggerSwitches m_eventLogger;
    // Oldest first; the oldest is dropped beyond unstored_event_limit.
    std::deque<CUnstoredEvent> m_unstoredEvents;
};

// The alarm subsystem's object of the application object.
CAlarmsRuntime& AlarmsRuntime();
