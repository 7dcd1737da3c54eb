// The alarm subsystem's runtime object: its life cycle and the seams the foundation calls.
#include "alarms/alarms_runtime.h"

#include "exports/al.h"
#include "foundation/voxtane_app.h"
#include "history/history_seams.h"

#include <atomic>

// The old value of `room` is overwritten without being deleted; the new object is released through
// DeleteRoom.
void CreateRoom(CAlarmsRuntime*& room) {
    room = new CAlarmsRuntime();
}

void ShutDownRoom(CAlarmsRuntime& room) {
    // Going down from the last index, a removal does not shift the items still to be visited, so
    // the size is read just once.
    for (int index = ALGetListAlarmSize() - 1; index >= 0; --index)
        ALRemoveAlarmItem(index);
    ALRemoveAllOPCAlarmEvent();
    room.m_alarms.groups.clear();
    // The next room starts without connections: close these rather than drop them.
    CloseDatabaseHandle(room.m_alarmHistoryConnection);
    CloseDatabaseHandle(room.m_eventHistoryConnection);
}

// The connections are plain pointers that the destructor does not close, so ShutDownRoom has to
// run first.
void DeleteRoom(CAlarmsRuntime* room) noexcept {
    delete room;
}

// Counting starts at 1, so 0 is free to mean no runtime; the atomic increment gives concurrent
// callers different numbers.
uint64_t NextAlarmsRuntimeGeneration() {
    static std::atomic<uint64_t> generation{0};
    return ++generation;
}

// The pointer is not checked, so the room must exist before the first call.
CAlarmsRuntime& AlarmsRuntime() {
    return *GetVoxtaneApp().m_alarms;
}

void CreateFirstAlarmGroup() {
    std::vector<CAlarmGroup>& groups = AlarmsRuntime().m_alarms.groups;
    // Earlier groups are discarded, and references into the table become invalid.
    groups.assign(1, CAlarmGroup{});
    ALInitAlarmGroup(&groups[0]);
}

void SetAlwaysUpdateMessage(int value) {
    AlarmsRuntime().m_alarms.AlwaysUpdateMessage = value == 1 ? 1 : 0;
}

void SetAlarmHistorySettings(int format, int file_life_time) {
    CAlarmsRuntime& alarms = AlarmsRuntime();
    alarms.m_alarmFormat = format;
    alarms.m_alarmFileLifeTime = file_life_time;
    // The handles are just cleared, not closed, so any open connection must be closed before this
    // call.
    alarms.m_alarmHistoryConnection = nullptr;
    alarms.m_eventHistoryConnection = nullptr;
}

void CloseAlarmAndEventHistoryConnections() {
    CAlarmsRuntime& alarms = AlarmsRuntime();
    CloseDatabaseHandle(alarms.m_alarmHistoryConnection);
    CloseDatabaseHandle(alarms.m_eventHistoryConnection);
}
