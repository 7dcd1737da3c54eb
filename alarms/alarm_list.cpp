// The alarm-list operations that start-up and shut-down use: group defaults, the list
// size and the removal of items and pending OPC alarm events.
#include "alarms/alarm_list.h"

#include "exports/al.h"
#include "foundation/trace.h"
#include "alarms/alarms_runtime.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"

extern "C" VX_EXPORT void ALInitAlarmGroup(CAlarmGroup* group) {
    try {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        if (group != nullptr)
            *group = CAlarmGroup{};
    } catch (...) {
    }
}

extern "C" VX_EXPORT int ALGetListAlarmSize(void) {
    try {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        CAlarmsRuntime& app = AlarmsRuntime();
        return static_cast<int>(app.m_alarms.items.size());
    } catch (...) {
        return 0;
    }
}

extern "C" VX_EXPORT void ALRemoveAlarmItem(int index) {
    try {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        CAlarmsRuntime& app = AlarmsRuntime();
        auto& items = app.m_alarms.items;
        if (index < 0 || index >= static_cast<int>(items.size())) {
            RuntimeTrace(u"Alarm: try to remove an invalid alarm item");
            return;
        }
        items.erase(items.begin() + index);
        app.m_alarms.change_tick = platform::tick_count();
    } catch (...) {
    }
}

extern "C" VX_EXPORT void ALRemoveAllOPCAlarmEvent(void) {
    try {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        CAlarmsRuntime& app = AlarmsRuntime();
        app.m_alarms.opc_events.clear();
    } catch (...) {
    }
}
