// The alarm containers of the alarm subsystem: the alarm list, the pending OPC
// alarm events and the group table. The alarm subsystem fills them; start-up creates
// group 0 and shut-down empties them.
//
//   CAlarmList& alarms = AlarmsRuntime().m_alarms;
//   int count = ALGetListAlarmSize();
#pragma once

#include "alarms/alarm_group.h"
#include "alarms/alarm_item.h"

#include <cstdint>
#include <memory>
#include <vector>

struct COpcAlarmEvent {
    // Fields follow with the alarm subsystem.
};

struct CAlarmList {
    // The alarm list, in list order; the items are owned.
    std::vector<std::unique_ptr<CAlarmItem>> items;
    // Tick of the last change of the list.
    uint32_t change_tick = 0;
    // Pending OPC alarm events, owned.
    std::vector<std::unique_ptr<COpcAlarmEvent>> opc_events;
    // Groups 0..highest; empty until start-up creates group 0.
    std::vector<CAlarmGroup> groups;
    // [Alarm] AlwaysUpdateMessage of the application file.
    int AlwaysUpdateMessage = 0;
};
