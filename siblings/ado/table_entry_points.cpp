// The table engines' entry points of our database library, each catching everything so
// that nothing is thrown back into the runtime; refusals go to the library trace.
#include "siblings/ado/table_entry_points.h"

#include "platform/library_trace.h"
#include "platform/text.h"
#include "siblings/ado/condition_grammar.h"
#include "siblings/ado/database_configuration.h"
#include "siblings/ado/entry_point_guard.h"
#include "siblings/ado/history_table.h"
#include "siblings/ado/time_stamp_text.h"

#include <exception>

namespace {

using hvado_entry::guarded;
using hvado_entry::trace_failure;

// A null or empty folder means the current directory: "./DatabaseDefaults.xml".
std::u16string defaults_path(const char16_t* folder) {
    const std::u16string base = folder != nullptr && *folder != 0 ? folder : u".";
    return base + u"/DatabaseDefaults.xml";
}

// Both halves of the folder's "DatabaseDefaults.xml"; the record stays as it was when
// the file is missing or refused.
void load_default_db_config_ex(HvADODBConfig* config, const char16_t* folder) {
    // Declared outside the guarded body, so that a reason set inside it can still be traced
    // afterwards; `open_ex` and `update_current` do the same.
    std::string error;
    guarded("HvADOLoadDefaultDBConfigEx", 0, [&] {
        // Loaded into a record of its own, so a file refused halfway leaves nothing behind in the
        // caller's.
        HvADODBConfig loaded;
        if (load_database_configuration(defaults_path(folder), loaded, error))
            *config = loaded;
        return 0;
    });
    trace_failure("HvADOLoadDefaultDBConfigEx", error);
}

// The columns of an open, or false with `error`.
bool read_columns(int32_t count, const char16_t* const* names, const int32_t* types,
                  std::vector<CTableColumn>& columns, std::string& error) {
    if (count <= 0 || names == nullptr || types == nullptr) {
        error = "no columns";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Types run from 0 to hvado_time_stamp, with 4 taken out. Columns read before a bad one
        // stay in the vector, so on false the caller must drop it, as `open_ex` does with its
        // request.
        const int32_t type = types[i];
        if (names[i] == nullptr || *names[i] == 0 || type < 0 || type > hvado_time_stamp ||
            type == 4) {
            error = "column " + std::to_string(i) + " has no name or an unknown type";
            return false;
        }
        columns.push_back({platform::utf16_to_utf8(names[i]), type});
    }
    return true;
}

// Opens the table of the primary half alone (the secondary half is not used), with its
// settings: the create setting (1008) says whether a missing table is made.
void* open_ex(HvADODBConfig* config, const char16_t* folder, int32_t count,
              const char16_t* const* names, const int32_t* types, int32_t, int32_t, int32_t,
              int32_t, int32_t) {
    std::string error;
    void* handle = guarded("HvADOOpenEx", static_cast<void*>(nullptr), [&]() -> void* {
        CTableOpenRequest request;
        if (config == nullptr || !read_columns(count, names, types, request.columns, error))
            return nullptr;
        request.folder = folder != nullptr && *folder != 0 ? folder : u".";
        // The merge below works on this copy, so the caller's record is not changed.
        request.config.primary = config->primary;
        request.config.secondary.connection1.clear();
        // The defaults file is read only when the half asks for it; a file that cannot be loaded
        // then fails the open.
        if (request.config.primary.use_defaults != 0) {
            HvADODBConfig defaults;
            if (!load_database_configuration(defaults_path(folder), defaults, error))
                return nullptr;
            merge_default_db_config(request.config, defaults);
        }
        // The handle is the bare CHistoryTable pointer and now owns the table: `update_current`
        // casts it straight back, and whoever closes the handle has to delete it. A failed open
        // releases null.
        return CHistoryTable::Open(request, error).release();
    });
    trace_failure("HvADOOpenEx", error);
    return handle;
}

void generate_criterias(const char16_t* condition, int32_t count, const char16_t* const* names,
                        const int32_t* types, std::vector<_CHvADOCriteria>* criteria) {
    if (criteria == nullptr)
        return;
    guarded("HvADOGenerateCriterias", 0, [&] {
        // A null name becomes an empty one instead of being left out, so column i of the caller
        // stays column i here. Null lists or a count of zero or less give no columns.
        std::vector<CConditionColumn> columns;
        for (int i = 0; i < count && names != nullptr && types != nullptr; ++i)
            columns.push_back({names[i] != nullptr ? names[i] : u"", types[i]});
        *criteria = generate_criteria(condition != nullptr ? condition : u"", columns);
        return 0;
    });
}

// A text that is no time stamp of the form leaves the value empty.
void set_ts_from_str(_CHvADOValue* value, const char16_t* text) {
    FILETIME utc{};
    if (text != nullptr && parse_local_time_stamp(text, utc)) {
        value->type = hvado_time_stamp;
        value->time = utc;
        return;
    }
    // Only the type changes here; `time` keeps its old contents, so look at the type before
    // reading it.
    value->type = hvado_empty;
}

int32_t update_current(void* handle, int32_t count, const int32_t* columns,
                       const _CHvADOValue* values) {
    if (handle == nullptr || count <= 0 || columns == nullptr || values == nullptr)
        return 0;
    std::string error;
    // The handle is cast without a check and must come from an open. `count` sizes only the column
    // list; `values` goes on as a bare pointer, so the caller must see that it reaches far enough.
    const int32_t updated = guarded("HvADOUpdateCurrent", 0, [&] {
        return static_cast<CHistoryTable*>(handle)->UpdateCurrent(
            std::vector<int>(columns, columns + count), values, error);
    });
    trace_failure("HvADOUpdateCurrent", error);
    return updated;
}

} // namespace

// The list is taken by value: exports the caller has gathered stay in front, these five follow,
// and the whole goes into one registration. A function here and the form it is converted by must
// change together.
void RegisterWithTableEntryPoints(std::u16string_view file_name,
                                  std::vector<platform::ModuleExport> exports) {
    using platform::to_entry_point;
    exports.push_back({"HvADOLoadDefaultDBConfigEx", 0,
                       to_entry_point<HvADOLoadDefaultDBConfigExForm>(&load_default_db_config_ex)});
    exports.push_back({"HvADOOpenEx", 0, to_entry_point<HvADOOpenExForm>(&open_ex)});
    exports.push_back({"HvADOGenerateCriterias", 0,
                       to_entry_point<HvADOGenerateCriteriasForm>(&generate_criterias)});
    exports.push_back(
        {"HvADOSetTSFromStr", 0, to_entry_point<HvADOSetStringForm>(&set_ts_from_str)});
    exports.push_back(
        {"HvADOUpdateCurrent", 0, to_entry_point<HvADOUpdateCurrentForm>(&update_current)});
    platform::register_module(file_name, std::move(exports));
}
