// The lazy binding of "HVDB.dll": one load per binding, one lookup per entry point.
#include "history/sql_client_binding.h"

#include <iterator>

namespace {

// Indexed by the value of SqlClientEntry, so the order must be that of the enumeration. The
// assertion below catches a missing or surplus name, but not two that are swapped.
constexpr const char* entry_names[] = {
    "HvDBConnection_Create",  "HvDBConnection_Open",         "HvDBConnection_Close",
    "HvDBConnection_Delete",  "HvDBConnection_IsOpen",       "HvDBConnection_GetPropertyString",
    "HvDBConnection_Execute", "HvDBConnection_GetLastError", "HvDBConnection_ConfigLoad",
    "HvDBCursor_OpenTable",   "HvDBCursor_OpenSQL",          "HvDBCursor_Close",
    "HvDBCursor_IsOpen",      "HvDBCursor_GetRowCount",      "HvDBCursor_GetColumnCount",
    "HvDBCursor_MoveFirst",   "HvDBCursor_MoveNext",         "HvDBCursor_MoveTo",
    "HvDBCursor_GetRow",      "HvDBCursor_GetColumn",
};
static_assert(std::size(entry_names) == static_cast<size_t>(SqlClientEntry::count));

} // namespace

const char* SqlClientEntryName(SqlClientEntry entry) {
    return entry_names[static_cast<int>(entry)];
}

platform::EntryPoint CSqlClientBinding::BindHVDBEntry(SqlClientEntry entry) {
    CBoundEntry& slot = entries_[static_cast<int>(entry)];
    // The outer flag belongs to one entry, the inner one to the library, so first calls for
    // different entries still share a single load. After a failed load each slot is marked done
    // with a null function, and later calls return that null at once.
    std::call_once(slot.bound, [&] {
        std::call_once(library_loaded_, [this] { module_ = platform::load_module(u"HVDB.dll"); });
        if (module_ != 0)
            slot.function = platform::get_entry_point(module_, SqlClientEntryName(entry));
    });
    return slot.function;
}
