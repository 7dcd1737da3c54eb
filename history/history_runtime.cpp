// The history subsystem's runtime object and the binding its database wrappers use.
#include "history/history_runtime.h"

#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "history/sql_cursor_steps.h"
#include "platform/library_trace.h"

#include <atomic>

namespace {

// The live runtime object; wrapper calls may come after it is gone.
std::atomic<CHistoryRuntime*> live_room{nullptr};

} // namespace

void CreateRoom(CHistoryRuntime*& room) {
    // What our database library reports goes to the runtime's trace.
    platform::set_library_trace_sink([](std::u16string_view line) { RuntimeTrace(line); });
    room = new CHistoryRuntime();
    live_room.store(room);
}

void ShutDownRoom(CHistoryRuntime& room) {
    {
        // The groups' tables close now, so a later start opens them as a new process would.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        room.m_trendGroups.CloseAllHandles();
    }
    // The scripts' cursors close with their connections.
    CloseAllCursors(room.m_sqlCursors);
}

void DeleteRoom(CHistoryRuntime* room) noexcept {
    CHistoryRuntime* expected = room;
    live_room.compare_exchange_strong(expected, nullptr);
    delete room;
}

CHistoryRuntime& HistoryRuntime() {
    return *GetVoxtaneApp().m_history;
}

CDatabaseLibraryBinding& CurrentDatabaseLibraryBinding() {
    if (CHistoryRuntime* room = live_room.load())
        return room->m_databaseLibrary;
    // Never destroyed: calls may come while the process unloads.
    static CDatabaseLibraryBinding* const after_the_room = new CDatabaseLibraryBinding();
    return *after_the_room;
}

CSqlClientBinding& CurrentSqlClientBinding() {
    if (CHistoryRuntime* room = live_room.load())
        return room->m_sqlClient;
    static CSqlClientBinding* const after_the_room = new CSqlClientBinding();
    return *after_the_room;
}
