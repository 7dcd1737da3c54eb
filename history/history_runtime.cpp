// The history subsystem's runtime object and the lazy binding of the database library.
#include "history/history_runtime.h"

#include "foundation/voxtane_app.h"
#include "platform/module_table.h"

#include <atomic>

namespace {

// The live runtime object, for HvADOClose calls that come after it is gone.
std::atomic<CHistoryRuntime*> live_room{nullptr};

CDatabaseLibraryBinding::CloseEntry* look_up_close_entry() {
    const platform::ModuleHandle module = platform::load_module(u"HalvetADO.dll");
    if (module == 0)
        return nullptr;
    if (auto entry = platform::get_entry_point(module, "HvADOClose"))
        return platform::from_entry_point<CDatabaseLibraryBinding::CloseEntry>(entry);
    return nullptr;
}

} // namespace

CDatabaseLibraryBinding::CloseEntry* CDatabaseLibraryBinding::Close() {
    std::call_once(bound_, [this] { close_ = look_up_close_entry(); });
    return close_;
}

void CreateRoom(CHistoryRuntime*& room) {
    room = new CHistoryRuntime();
    live_room.store(room);
}

void ShutDownRoom(CHistoryRuntime& /*room*/) {}

void DeleteRoom(CHistoryRuntime* room) noexcept {
    CHistoryRuntime* expected = room;
    live_room.compare_exchange_strong(expected, nullptr);
    delete room;
}

CHistoryRuntime& HistoryRuntime() {
    return *GetVoxtaneApp().m_history;
}

void HvADOClose(void* handle) {
    CHistoryRuntime* room = live_room.load();
    CDatabaseLibraryBinding::CloseEntry* close =
        room != nullptr ? room->m_databaseLibrary.Close() : look_up_close_entry();
    if (close != nullptr)
        close(handle);
}

void CloseDatabaseHandle(void*& handle) {
    if (handle == nullptr)
        return;
    HvADOClose(handle);
    handle = nullptr;
}
