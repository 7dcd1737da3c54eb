// The AL exports that start-up and shut-down use: group defaults, the list size and the
// removal of items and pending OPC alarm events. Each holds RuntimeLock for its run.
#include "alarms/alarm_list.h"

#include "exports/al.h"
#include "foundation/export_guard.h"
#include "foundation/trace.h"
#include "alarms/alarms_runtime.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"

extern "C" VX_EXPORT void ALInitAlarmGroup(CAlarmGroup* group) {
    run_locked_void(u"ALInitAlarmGroup", [group] {
        if (group != nullptr)
            *group = CAlarmGroup{};
    });
}

extern "C" VX_EXPORT int ALGetListAlarmSize(void) {
    return run_locked(u"ALGetListAlarmSize", 0, [] {
        CAlarmsRuntime& app = AlarmsRuntime();
        return static_cast<int>(app.m_alarms.items.size());
    });
}

extern "C" VX_EXPORT void ALRemoveAlarmItem(int index) {
    run_locked_void(u"ALRemoveAlarmItem", [index] {
        CAlarmsRuntime& app = AlarmsRuntime();
        auto& items = app.m_alarms.items;
        if (index < 0 || index >= static_cast<int>(items.size())) {
            RuntimeTrace(u"Alarm: try to remove an invalid alarm item");
            return;
        }
        items.erase(items.begin() + index);
        app.m_alarms.change_tick = platform::tick_count();
    });
}

extern "C" VX_EXPORT void ALRemoveAllOPCAlarmEvent(void) {
    run_locked_void(u"ALRemoveAllOPCAlarmEvent", [] {
        CAlarmsRuntime& app = AlarmsRuntime();
        app.m_alarms.opc_events.clear();
    });
}
