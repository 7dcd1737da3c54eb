// The entry points of our database library: values, criteria, and the table operations,
// each catching everything so that nothing is thrown back into the runtime.
#include "siblings/ado/database_library.h"

#include "platform/library_trace.h"
#include "platform/module_table.h"
#include "platform/text.h"
#include "siblings/ado/database_configuration.h"
#include "siblings/ado/entry_point_guard.h"
#include "siblings/ado/history_table.h"
#include "siblings/ado/table_entry_points.h"
#include "siblings/ado/time_stamp_text.h"
#include "siblings/ado/trend_entry_points.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

using hvado_entry::guarded;
using hvado_entry::trace_failure;

// The handle that open_from_config gives out is a CHistoryTable pointer turned into void*, so this
// cast has to name exactly that type. It checks nothing and passes null through, so code that
// calls a method on the result tests the handle first.
CHistoryTable* table_of(void* handle) {
    return static_cast<CHistoryTable*>(handle);
}

// Copies the caller's array, so the table works on its own list. A count of zero or less, or a
// null array, gives an empty list, which where_clause turns into no WHERE at all: an update or
// delete called that way reaches the whole table.
std::vector<_CHvADOCriteria> criteria_list(int32_t count, const _CHvADOCriteria* criteria) {
    if (count <= 0 || criteria == nullptr)
        return {};
    return std::vector<_CHvADOCriteria>(criteria, criteria + count);
}

// What an empty list means is up to the receiver: Query takes it as the whole set of columns,
// Update refuses it, and a synchronisation without keys compares entire rows.
std::vector<int> int_list(int32_t count, const int32_t* values) {
    if (count <= 0 || values == nullptr)
        return {};
    return std::vector<int>(values, values + count);
}

// Both text getters go through here, so they agree on the form. A boolean comes out as its number,
// "1" or "0", and an empty value or an unknown type as an empty text.
std::u16string value_text(const _CHvADOValue& value) {
    switch (value.type) {
    case hvado_text:
        return std::u16string(value.text.view());
    case hvado_boolean:
    case hvado_integer:
        return platform::utf8_to_utf16(std::to_string(value.integer));
    case hvado_double: {
        char buffer[32];
        // Fifteen significant digits hide the binary rounding: 0.1 gives "0.1", where seventeen
        // would give "0.10000000000000001". A long result such as "-1.23456789012345e-308" has 22
        // characters and fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.15g", value.real);
        return platform::utf8_to_utf16(buffer);
    }
    case hvado_time_stamp:
        return format_local_time_stamp(value.time);
    default:
        return {};
    }
}

// Entry points of the values.

int32_t get_int(const _CHvADOValue* value) {
    switch (value->type) {
    case hvado_boolean:
    case hvado_integer:
        return value->integer;
    case hvado_double:
        // NaN has to be caught before the clamp below: fmin and fmax return their other argument
        // for a NaN, so it would come out as INT32_MAX instead of 0.
        if (std::isnan(value->real))
            return 0;
        // Clamped before the cast, because converting a double outside the int32 range is
        // undefined. 3e9 gives 2147483647, and -2.7 is cut towards zero to -2.
        return static_cast<int32_t>(std::fmax(std::fmin(value->real, INT32_MAX), INT32_MIN));
    default:
        return 0;
    }
}

// A real is tested by itself because get_int would cut its fraction off: 0.5 is true here but
// would become 0 there. Texts, time stamps and empty values are false through get_int.
int32_t get_bool(const _CHvADOValue* value) {
    if (value->type == hvado_double)
        return value->real != 0.0 ? 1 : 0;
    return get_int(value) != 0 ? 1 : 0;
}

// Integers and booleans pass through get_int and fit a double exactly; a text, a time stamp or an
// empty value gives 0.
double get_double(const _CHvADOValue* value) {
    if (value->type == hvado_double)
        return value->real;
    return get_int(value);
}

void get_string(const _CHvADOValue* value, char16_t* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0)
        return;
    guarded("HvADOGetString", 0, [&] {
        const std::u16string text = value_text(*value);
        // `size` counts characters with the closing zero, so one place is kept for it: with size
        // 4, "hello" becomes "hel" and a zero. The text is made before the buffer is touched, so a
        // throw while making it leaves the buffer as it was.
        const size_t kept = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
        text.copy(buffer, kept);
        buffer[kept] = 0;
        return 0;
    });
}

// There is no conversion from other types: a value that holds no time stamp gives the zero time.
void get_ts(const _CHvADOValue* value, FILETIME* time) {
    *time = value->type == hvado_time_stamp ? value->time : FILETIME{0, 0};
}

// The same text as get_string gives, but without a cut, since the receiving text object takes the
// whole of it.
void get_string_property(const _CHvADOValue* value, HvADOText* text) {
    guarded("HvADOGetStringProperty", 0, [&] {
        text->assign(value_text(*value));
        return 0;
    });
}

// Booleans share the `integer` member with integers, told apart by the type. Any non-zero input is
// stored as 1, so a stored boolean compares equal to another true one.
void set_bool(_CHvADOValue* value, int32_t boolean) {
    value->type = hvado_boolean;
    value->integer = boolean != 0 ? 1 : 0;
}

void set_int(_CHvADOValue* value, int32_t integer) {
    value->type = hvado_integer;
    value->integer = integer;
}

void set_double(_CHvADOValue* value, double real) {
    value->type = hvado_double;
    value->real = real;
}

void set_string(_CHvADOValue* value, const char16_t* text) {
    guarded("HvADOSetString", 0, [&] {
        value->type = hvado_text;
        // A null pointer becomes an empty text, not an empty value. The difference matters in a
        // criterion on a text column, which then compares with '' instead of asking for IS NULL.
        value->text.assign(text != nullptr ? std::u16string_view(text) : std::u16string_view());
        return 0;
    });
}

void set_ts(_CHvADOValue* value, const FILETIME* time) {
    value->type = hvado_time_stamp;
    value->time = *time;
}

// Entry points of the criteria.

void fill_criterion(_CHvADOCriteria* criterion, int32_t column, int32_t code) {
    criterion->column = column;
    criterion->code = code;
}

void set_bool_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code, int32_t boolean) {
    fill_criterion(criterion, column, code);
    set_bool(&criterion->operand, boolean);
}

void set_int_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code, int32_t integer) {
    fill_criterion(criterion, column, code);
    set_int(&criterion->operand, integer);
}

void set_double_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code, double real) {
    fill_criterion(criterion, column, code);
    set_double(&criterion->operand, real);
}

void set_ts_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                     const FILETIME* time) {
    fill_criterion(criterion, column, code);
    set_ts(&criterion->operand, time);
}

void set_string_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                         const char16_t* text) {
    fill_criterion(criterion, column, code);
    set_string(&criterion->operand, text);
}

// Makes an entry that joins or brackets comparisons. where_clause deals with such codes before it
// looks at the column, so the 0 stands for no particular column.
void set_criteria(_CHvADOCriteria* criterion, int32_t connector) {
    criterion->column = 0;
    criterion->code = connector;
    criterion->operand.type = hvado_empty;
}

// Entry points of the tables.

std::u16string folder_of(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string_view::npos ? std::u16string(u".")
                                              : std::u16string(path.substr(0, slash));
}

// The open request of a configuration file, or false with `error`.
bool read_open_request(const char16_t* path, const char16_t* folder, CTableOpenRequest& request,
                       std::string& error) {
    if (path == nullptr || !load_database_configuration(path, request.config, error))
        return false;
    // The folder serves twice: as the place of the defaults file and as the base of relative
    // SQLite paths. A null or empty folder falls back to the one holding the configuration file.
    request.folder = folder != nullptr && *folder != 0 ? std::u16string(folder) : folder_of(path);
    // The defaults file is read just when one of the halves asks for it, so a configuration that
    // stands alone opens without it. Once asked for, a defaults file that fails to load refuses
    // the open.
    if (request.config.primary.use_defaults != 0 || request.config.secondary.use_defaults != 0) {
        HvADODBConfig defaults;
        if (!load_database_configuration(request.folder + u"/DatabaseDefaults.xml", defaults,
                                         error))
            return false;
        merge_default_db_config(request.config, defaults);
    }
    return true;
}

void* open_from_config(const char16_t* path, const char16_t* folder, int32_t count,
                       const char16_t* const* names, const int32_t* types, int32_t key_count,
                       const int32_t* keys, int32_t flag, const int32_t* column_list,
                       int32_t mode) {
    // `error` lives outside the guarded body, so a refusal that sets it and returns null is traced
    // after the guard. A thrown error is traced by the guard itself.
    std::string error;
    void* handle = guarded("HvADOOpenFromConfig", static_cast<void*>(nullptr), [&]() -> void* {
        // 2 and 10 read and write UTC tables; 4 and 12 a trend group's table, whose
        // criteria give local times; 6 the batch history table.
        const bool trend_table = mode == 4 || mode == 12;
        if (mode != 2 && mode != 10 && !trend_table && mode != 6) {
            error = "open mode " + std::to_string(mode) + " is not supported";
            return nullptr;
        }
        // Without columns a table is only opened for reading as it is (to count its rows).
        if (count < 0 || (count > 0 && (names == nullptr || types == nullptr)) ||
            (count == 0 && mode != 2)) {
            error = "no columns";
            return nullptr;
        }
        CTableOpenRequest request;
        request.local_time_criteria = trend_table;
        for (int i = 0; i < count; ++i) {
            const int32_t type = types[i];
            if (names[i] == nullptr || *names[i] == 0 || type < 0 || type > hvado_time_stamp ||
                type == 4) {
                error = "column " + std::to_string(i) + " has no name or an unknown type";
                return nullptr;
            }
            request.columns.push_back({platform::utf16_to_utf8(names[i]), type});
        }
        for (int key : int_list(key_count, keys)) {
            // CHistoryTable::Open indexes the columns with these keys without testing them, so the
            // range has to be settled here.
            if (key < 0 || key >= count) {
                error = "key column " + std::to_string(key) + " out of range";
                return nullptr;
            }
            request.keys.push_back(key);
        }
        // Just the first entry of `column_list` counts. One out of range is passed over without
        // refusing the open, and the request keeps its default period column.
        if (flag != 0 && column_list != nullptr && column_list[0] >= 0 && column_list[0] < count)
            request.period_column = column_list[0];
        if (!read_open_request(path, folder, request, error))
            return nullptr;
        // release() hands ownership to the caller as a bare pointer; from then on close_table is
        // what frees the table.
        return CHistoryTable::Open(request, error).release();
    });
    trace_failure("HvADOOpenFromConfig", error);
    return handle;
}

// Destroys the table with its connections and any open query, so the handle must not be used
// afterwards. Deleting a null handle does nothing.
void close_table(void* handle) {
    delete table_of(handle);
}

// Returns the number of rows that next will find, or -1 when the query is refused or fails. The
// last parameter is accepted and ignored.
int32_t query(void* handle, int32_t selected_count, const int32_t* selected, int32_t criteria_count,
              const _CHvADOCriteria* criteria, int32_t order_count, const int32_t* order,
              int32_t row_limit, int32_t) {
    if (handle == nullptr)
        return -1;
    std::string error;
    const int32_t rows = guarded("HvADOQuery", -1, [&] {
        std::vector<CTableOrder> ordering;
        // The order comes as pairs of column and direction, so the array holds twice `order_count`
        // numbers: {3, 0, 1, 1} sorts by column 3 descending, then by column 1 ascending.
        for (int i = 0; i < order_count && order != nullptr; ++i)
            ordering.push_back({order[2 * i], order[2 * i + 1] != 0});
        return table_of(handle)->Query(int_list(selected_count, selected),
                                       criteria_list(criteria_count, criteria), ordering, row_limit,
                                       error);
    });
    trace_failure("HvADOQuery", error);
    return rows;
}

void end_query(void* handle) {
    if (handle != nullptr)
        table_of(handle)->EndQuery();
}

// `values` needs room for one more value than the selected columns, because the table appends an
// integer after them.
int32_t next(void* handle, _CHvADOValue* values) {
    if (handle == nullptr || values == nullptr)
        return 0;
    return guarded("HvADONext", 0, [&] { return table_of(handle)->Next(values) ? 1 : 0; });
}

// `values` must hold one value for each column given at the open, in that order, since the table
// reads them without a count.
int32_t add(void* handle, const _CHvADOValue* values) {
    if (handle == nullptr || values == nullptr)
        return 0;
    std::string error;
    const int32_t added =
        guarded("HvADOAdd", 0, [&] { return table_of(handle)->Add(values, error); });
    trace_failure("HvADOAdd", error);
    return added;
}

int32_t update(void* handle, int32_t count, const int32_t* columns, const _CHvADOValue* values,
               int32_t criteria_count, const _CHvADOCriteria* criteria) {
    if (handle == nullptr || values == nullptr)
        return 0;
    std::string error;
    const int32_t changed = guarded("HvADOUpdate", 0, [&] {
        return table_of(handle)->Update(int_list(count, columns), values,
                                        criteria_list(criteria_count, criteria), error);
    });
    trace_failure("HvADOUpdate", error);
    return changed;
}

// Here 0 is a valid answer, no row matched, so a failure or a null handle is told apart by -1.
int32_t delete_rows(void* handle, int32_t criteria_count, const _CHvADOCriteria* criteria) {
    if (handle == nullptr)
        return -1;
    std::string error;
    const int32_t deleted = guarded("HvADODelete", -1, [&] {
        return table_of(handle)->Delete(criteria_list(criteria_count, criteria), error);
    });
    trace_failure("HvADODelete", error);
    return deleted;
}

// Gives 1 when both databases were brought level for the period or when there is no second one,
// else 0.
int32_t sync(void* handle, FILETIME start, FILETIME end) {
    if (handle == nullptr)
        return 0;
    std::string error;
    const int32_t done =
        guarded("HvADOSync", 0, [&] { return table_of(handle)->Sync(start, end, error); });
    trace_failure("HvADOSync", error);
    return done;
}

int32_t sync_status(void* handle) {
    return handle != nullptr ? table_of(handle)->SyncStatus() : -1;
}

// The keys replace those given at the open and decide which rows the next synchronisation takes as
// the same.
void set_sync_keys(void* handle, int32_t count, const int32_t* columns) {
    if (handle != nullptr)
        guarded("HvADOSetSyncKeys", 0, [&] {
            table_of(handle)->SetSyncKeys(int_list(count, columns));
            return 0;
        });
}

// Our library keeps no tags to update after a synchronisation.
void get_update_tags(void*, std::vector<CVar>* tags) {
    tags->clear();
}

} // namespace

void RegisterDatabaseLibrary() {
    using platform::to_entry_point;
    // to_entry_point takes the agreed form of each function as a template argument. Functions with
    // the same signature share a form, so the boolean entry points are registered under the
    // integer forms.
    RegisterWithTableEntryPoints(
        u"HalvetADO.dll",
        {
            {"HvADOOpenFromConfig", 0, to_entry_point<HvADOOpenFromConfigForm>(&open_from_config)},
            {"HvADOClose", 0, to_entry_point<HvADOCloseForm>(&close_table)},
            {"HvADOQuery", 0, to_entry_point<HvADOQueryForm>(&query)},
            {"HvADOEndQuery", 0, to_entry_point<HvADOEndQueryForm>(&end_query)},
            {"HvADONext", 0, to_entry_point<HvADONextForm>(&next)},
            {"HvADOGetBool", 0, to_entry_point<HvADOGetIntForm>(&get_bool)},
            {"HvADOGetInt", 0, to_entry_point<HvADOGetIntForm>(&get_int)},
            {"HvADOGetDouble", 0, to_entry_point<HvADOGetDoubleForm>(&get_double)},
            {"HvADOGetString", 0, to_entry_point<HvADOGetStringForm>(&get_string)},
            {"HvADOGetTS", 0, to_entry_point<HvADOGetTSForm>(&get_ts)},
            {"HvADOGetStringProperty", 0,
             to_entry_point<HvADOGetStringPropertyForm>(&get_string_property)},
            {"HvADOSetBool", 0, to_entry_point<HvADOSetIntForm>(&set_bool)},
            {"HvADOSetInt", 0, to_entry_point<HvADOSetIntForm>(&set_int)},
            {"HvADOSetDouble", 0, to_entry_point<HvADOSetDoubleForm>(&set_double)},
            {"HvADOSetString", 0, to_entry_point<HvADOSetStringForm>(&set_string)},
            {"HvADOSetTS", 0, to_entry_point<HvADOSetTSForm>(&set_ts)},
            {"HvADOSetBoolCriteria", 0,
             to_entry_point<HvADOSetIntCriteriaForm>(&set_bool_criteria)},
            {"HvADOSetIntCriteria", 0, to_entry_point<HvADOSetIntCriteriaForm>(&set_int_criteria)},
            {"HvADOSetDoubleCriteria", 0,
             to_entry_point<HvADOSetDoubleCriteriaForm>(&set_double_criteria)},
            {"HvADOSetTSCriteria", 0, to_entry_point<HvADOSetTSCriteriaForm>(&set_ts_criteria)},
            {"HvADOSetStringCriteria", 0,
             to_entry_point<HvADOSetStringCriteriaForm>(&set_string_criteria)},
            {"HvADOSetCriteria", 0, to_entry_point<HvADOSetCriteriaForm>(&set_criteria)},
            {"HvADOAdd", 0, to_entry_point<HvADOAddForm>(&add)},
            {"HvADOUpdate", 0, to_entry_point<HvADOUpdateForm>(&update)},
            {"HvADODelete", 0, to_entry_point<HvADODeleteForm>(&delete_rows)},
            {"HvADOSync", 0, to_entry_point<HvADOSyncForm>(&sync)},
            {"HvADOSyncStatus", 0, to_entry_point<HvADOSyncStatusForm>(&sync_status)},
            {"HvADOSetSyncKeys", 0, to_entry_point<HvADOSetSyncKeysForm>(&set_sync_keys)},
            {"HvADOGetUpdateTags", 0, to_entry_point<HvADOGetUpdateTagsForm>(&get_update_tags)},
            // The trend groups' configuration files, table names and historian.
            {"HvADOLoadDBConfigEx", 0,
             to_entry_point<HvADOLoadDBConfigExForm>(&trend_entry::load_db_config_ex)},
            {"HvADOSaveDBConfigEx", 0,
             to_entry_point<HvADOSaveDBConfigExForm>(&trend_entry::save_db_config_ex)},
            {"HvADOGetPrimaryTable", 0,
             to_entry_point<HvADOGetTableForm>(&trend_entry::get_primary_table)},
            {"HvADOGetSecondaryTable", 0,
             to_entry_point<HvADOGetTableForm>(&trend_entry::get_secondary_table)},
            {"HvADOLoadQXConfig", 0,
             to_entry_point<HvADOLoadQXConfigForm>(&trend_entry::load_qx_config)},
            {"HvADOQXOpen", 0, to_entry_point<HvADOQXOpenForm>(&trend_entry::qx_open)},
            {"HvADOQXAdd", 0, to_entry_point<HvADOQXAddForm>(&trend_entry::qx_add)},
        });
}
