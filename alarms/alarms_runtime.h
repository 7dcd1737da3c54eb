// CAlarmsRuntime: the alarm subsystem's part of the runtime state: the alarm list with
// its groups and pending OPC alarm events, the alarm watchers, and the settings and
// connections of the alarm and event history, the event logger's settings and its recent
// events. The application object owns one
// (CRoomOwner); code of alarms/ reaches it through AlarmsRuntime() under RuntimeLock.
//
//   CAlarmList& alarms = AlarmsRuntime().m_alarms;
#pragma once

#include "alarms/alarm_list.h"
#include "alarms/alarm_seams.h"
#include "alarms/event_seams.h"
#include "alarms/event_settings.h"

#include <deque>

// The watchers of the alarm list; they join with the alarm subsystem.
class CAlarmWatcherManager {};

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
    // The event logger's settings and the events generated most recently (newest last;
    // the event history takes their place once it is built).
    CPELEventSettings m_eventSettings;
    std::deque<CEventInformation> m_recentEvents;
};

// How many generated events the room keeps.
inline constexpr size_t recent_event_count = 64;

// The alarm subsystem's object of the application object.
CAlarmsRuntime& AlarmsRuntime();
