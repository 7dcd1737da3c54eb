// CPELEventSettings: the event logger's settings, as far as the logger uses them yet: the
// logger switch, the switches of event types 1..7 and the modified flag. A new object
// (and the state before "event.evt" is read) has everything off. Lives in the alarm
// subsystem's room, under RuntimeLock.
//
//   AlarmsRuntime().m_eventSettings.type_enabled[event_type_security_system] = 1;
#pragma once

#include <array>

struct CPELEventSettings {
    int logger_enabled = 0;
    // Indexed by event type; entry 0 is unused.
    std::array<int, 8> type_enabled = {};
    int modified = 0;
};
