// Lazy binding of the database library's close entry point.
#include "history/ado_close.h"

#include "platform/module_table.h"

#include <mutex>

namespace {

using CloseEntry = void(void* handle);

void close_nothing(void*) {}

// Returns a callable function in every case, so HvADOClose needs no null test.
CloseEntry* bind_close_entry() {
    const platform::ModuleHandle module = platform::load_module(u"HalvetADO.dll");
    if (module == 0)
        return &close_nothing;
    if (auto entry = platform::get_entry_point(module, "HvADOClose"))
        return platform::from_entry_point<CloseEntry>(entry);
    return &close_nothing;
}

} // namespace

void HvADOClose(void* handle) {
    static std::once_flag bound;
    static CloseEntry* close_entry = &close_nothing;
    // The first call binds and concurrent callers wait for it. Later calls reuse the pointer, even
    // when it is the stand-by.
    std::call_once(bound, [] { close_entry = bind_close_entry(); });
    close_entry(handle);
}
