// CSqlClientBinding: the lazy binding of the SQL client library "HVDB.dll". The library
// is loaded at the first lookup of all (once; a failed load is not retried) and each
// entry point is looked up at its first use; the address found, or null, stays bound for
// the life of the binding: one start of the runtime (the history room holds it). There is
// no stand-by: a caller given null reports its operation's failure.
//
//   auto* open = CurrentSqlClientBinding().Bound<HvDBConnectionOpenForm>(
//       SqlClientEntry::connection_open);
#pragma once

#include "platform/module_table.h"

#include <array>
#include <mutex>

// One place per entry point of the library.
enum class SqlClientEntry : int {
    connection_create,
    connection_open,
    connection_close,
    connection_delete,
    connection_is_open,
    connection_get_property_string,
    connection_execute,
    connection_get_last_error,
    connection_config_load,
    cursor_open_table,
    cursor_open_sql,
    cursor_close,
    cursor_is_open,
    cursor_get_row_count,
    cursor_get_column_count,
    cursor_move_first,
    cursor_move_next,
    cursor_move_to,
    cursor_get_row,
    cursor_get_column,
    count
};

// The entry point's exported name ("HvDBConnection_Open" for connection_open).
const char* SqlClientEntryName(SqlClientEntry entry);

class CSqlClientBinding {
public:
    // The entry point's address, or null when the library or the name is missing.
    // Threads calling at once all wait for the one load and lookup.
    platform::EntryPoint BindHVDBEntry(SqlClientEntry entry);

    template <class Form> Form* Bound(SqlClientEntry entry) {
        return platform::from_entry_point<Form>(BindHVDBEntry(entry));
    }

private:
    struct CBoundEntry {
        std::once_flag bound;
        platform::EntryPoint function = nullptr;
    };

    std::once_flag library_loaded_;
    platform::ModuleHandle module_ = 0;
    std::array<CBoundEntry, static_cast<int>(SqlClientEntry::count)> entries_;
};
