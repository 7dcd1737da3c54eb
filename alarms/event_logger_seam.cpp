// The event logger's checks and the events it accepts (see alarm_seams.h).
#include "alarms/alarms_runtime.h"
#include "platform/clock.h"
#include "foundation/voxtane_app.h"

int EVIsEnabledEventLogger() {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    return AlarmsRuntime().m_eventLogger.logger_enabled ? 1 : 0;
}

int EVIsEnabledEventType(int type) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    // The range test comes first because the type is used directly as an index: 0 or 8 gives 0
    // without touching the array.
    return type >= 1 && type <= 7 && AlarmsRuntime().m_eventLogger.type_enabled[type] ? 1 : 0;
}

void EVGenerateGeneralEvent(int type, std::u16string_view message) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CAlarmsRuntime& alarms = AlarmsRuntime();
    // A message is dropped before a record is made or the clock is read when the logger or its
    // type is off, or the type is outside 1 to 7.
    if (!alarms.m_eventLogger.logger_enabled || type < 1 || type > 7 ||
        !alarms.m_eventLogger.type_enabled[type])
        return;
    CUnstoredEvent event;
    event.type = type;
    event.time = platform::system_time_as_filetime();
    event.message.assign(message);
    alarms.m_unstoredEvents.push_back(std::move(event));
    // New events enter at the back, so trimming from the front drops the oldest and keeps the
    // limit.
    while (alarms.m_unstoredEvents.size() > unstored_event_limit)
        alarms.m_unstoredEvents.pop_front();
}
