// CAlarmsRuntime: the alarm subsystem's part of the runtime state: the alarm list with
// its groups, the alarm queues and pending OPC alarm events, the alarm watchers, the
// save-alarm-file request, and the settings and
// connections of the alarm and event history, the event logger's settings and its recent
// events. The application object owns one
// (CRoomOwner); code of alarms/ reaches it through AlarmsRuntime() under RuntimeLock.
//
//   CAlarmList& alarms = AlarmsRuntime().m_alarms;
#pragma once

#include "alarms/alarm_column_set.h"
#include "alarms/alarm_list.h"
#include "alarms/alarm_seams.h"
#include "alarms/alarm_watcher_manager.h"
#include "alarms/event_seams.h"
#include "alarms/event_settings.h"
#include "alarms/opc_alarm_event_list.h"

#include <atomic>
#include <deque>
#include <string>
#include <utility>

// The pending save-alarm-file request: mode 1 until a program sets one, and a path of at
// most 255 characters.
struct CSaveAlarmFileRequest {
    int32_t mode = 1;
    std::u16string path;
};

// A number no earlier alarm room of the process had.
uint64_t NextAlarmsRuntimeGeneration();

class CAlarmsRuntime {
public:
    // The alarm list and the group table.
    CAlarmList m_alarms;
    // What the runtime's programs hand each other: alarm records, OPC acknowledgement
    // text pairs (first, second) and OPC alarm events.
    std::deque<CAlarmItem> m_externalAlarmQueue;
    std::deque<std::pair<std::u16string, std::u16string>> m_opcAckQueue;
    COpcAlarmEventList m_opcAlarmEvents;
    // The watchers, under their own lock (the only member not under RuntimeLock).
    CAlarmWatcherManager m_watchers;
    CSaveAlarmFileRequest m_saveAlarmFileRequest;
    // [Alarm] Format and FileLifeTime of the application file (read without a lock).
    std::atomic<int> m_alarmFormat{0};
    std::atomic<int> m_alarmFileLifeTime{0};
    // The history change ticks: set when a history record is marked deleted, and after
    // every row added to the alarm or event history database (0 until first set).
    std::atomic<uint32_t> m_historyDeleteTick{0};
    std::atomic<uint32_t> m_historyDatabaseTick{0};
    // The columns of the alarm history table.
    CAlarmColumnSet m_alarmColumns;
    // Whether the event history table's column names were read since the start.
    std::atomic<bool> m_eventColumnsBuilt{false};
    // Which runtime this is: a thread's query connection opened under an earlier one
    // (before a shut-down and a new start in the same process) is opened anew.
    const uint64_t m_generation = NextAlarmsRuntimeGeneration();
    // Connections of the alarm and event history databases (none until opened).
    void* m_alarmHistoryConnection = nullptr;
    void* m_eventHistoryConnection = nullptr;
    // The event logger's settings and the events it handed to the history most recently
    // (newest last), a record for whoever wants to see what was logged.
    CPELEventSettings m_eventSettings;
    std::deque<CEventInformation> m_recentEvents;
};

// How many generated events the room keeps.
inline constexpr size_t recent_event_count = 64;

// The alarm subsystem's object of the application object.
CAlarmsRuntime& AlarmsRuntime();
