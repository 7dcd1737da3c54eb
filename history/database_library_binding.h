// CDatabaseLibraryBinding: the lazy binding of the database library "HalvetADO.dll". The
// library is loaded at the first call of any wrapper, each entry point is looked up at
// the first call of its wrapper, and the result (the entry point, or the wrapper's
// stand-by when the library or the name is missing) stays bound for the life of the
// binding: one start of the runtime (the history room holds it).
//
//   auto* sync = binding.BindHalvetADOEntry(HalvetADOEntry::sync_status, stand_by);
#pragma once

#include "platform/module_table.h"

#include <array>
#include <atomic>
#include <mutex>

// One place per entry point of the library.
enum class HalvetADOEntry : int {
    load_default_db_config_ex,
    load_db_config_ex,
    save_db_config_ex,
    open_ex,
    open_from_config,
    close,
    query,
    end_query,
    next,
    get_bool,
    get_int,
    get_double,
    get_string,
    get_ts,
    get_string_property,
    set_bool,
    set_int,
    set_double,
    set_string,
    set_ts,
    set_ts_from_str,
    set_bool_criteria,
    set_int_criteria,
    set_double_criteria,
    set_ts_criteria,
    set_string_criteria,
    set_criteria,
    generate_criterias,
    add,
    update,
    update_current,
    delete_rows,
    sync,
    sync_status,
    set_sync_keys,
    get_update_tags,
    get_primary_table,
    get_secondary_table,
    load_qx_config,
    qx_open,
    qx_add,
    count
};

// The entry point's exported name ("HvADOSyncStatus" for sync_status).
const char* HalvetADOEntryName(HalvetADOEntry entry);

class CDatabaseLibraryBinding {
public:
    // The bound function of the entry point: looked up on the first call (loading the
    // library on the first call of all), `stand_by` when the library or the entry point
    // is missing. Threads calling at once all wait for the one load and lookup, so none
    // takes the stand-by because another's load has not finished.
    platform::EntryPoint BindHalvetADOEntry(HalvetADOEntry entry, platform::EntryPoint stand_by);

    // How many entry points this binding has looked up (each at most once).
    int LookupsMade() const { return lookups_.load(); }

private:
    struct CBoundEntry {
        std::once_flag bound;
        platform::EntryPoint function = nullptr;
    };

    std::once_flag library_loaded_;
    platform::ModuleHandle module_ = 0;
    std::array<CBoundEntry, static_cast<int>(HalvetADOEntry::count)> entries_;
    std::atomic<int> lookups_{0};
};
