// The wrappers of "HalvetADO.dll" with their stand-bys, and the merge of a configuration
// with the default configuration.
#include "history/database_library.h"

#include "history/history_runtime.h"

#include <algorithm>

namespace {

// The entry's bound function; `stand_by` answers when the library or the name is missing.
template <class Form> Form* bound(HalvetADOEntry entry, Form* stand_by) {
    // Form is named explicitly at each call, which lets a lambda without captures convert to the
    // function pointer. The compiler checks the stand-by against Form, but nothing here checks the
    // library's function, so Form must match the entry's real signature.
    return platform::from_entry_point<Form>(CurrentDatabaseLibraryBinding().BindHalvetADOEntry(
        entry, platform::to_entry_point(stand_by)));
}

void mark_empty(_CHvADOValue* value) {
    // Only the type is set; the other fields keep what they held, so a reader must look at the
    // type first.
    value->type = hvado_empty;
}

void leave_unfilled(_CHvADOCriteria* criterion) {
    // Marks the criterion by its code alone. Column and operand keep their earlier contents and
    // mean nothing while this code stands.
    criterion->code = hvado_not_filled;
}

} // namespace

// The stand-by leaves `config` untouched, so without the library the caller goes on with the
// values it passed in. The same holds for HvADOLoadDBConfigEx.
void HvADOLoadDefaultDBConfigEx(HvADODBConfig& config, const char16_t* folder) {
    bound<HvADOLoadDefaultDBConfigExForm>(HalvetADOEntry::load_default_db_config_ex,
                                          [](HvADODBConfig*, const char16_t*) {})(&config, folder);
}

void HvADOLoadDBConfigEx(HvADODBConfig& config, const char16_t* path) {
    bound<HvADOLoadDBConfigExForm>(HalvetADOEntry::load_db_config_ex,
                                   [](HvADODBConfig*, const char16_t*) {})(&config, path);
}

// Returns nothing, so a caller cannot tell from this call whether anything was written; the
// stand-by writes nothing.
void HvADOSaveDBConfigEx(const HvADODBConfig& config, const char16_t* path) {
    bound<HvADOSaveDBConfigExForm>(HalvetADOEntry::save_db_config_ex,
                                   [](const HvADODBConfig*, const char16_t*) {})(&config, path);
}

void* HvADOOpenEx(HvADODBConfig& config, const char16_t* folder, int count,
                  const char16_t* const* names, const int32_t* types) {
    auto* open = bound<HvADOOpenExForm>(HalvetADOEntry::open_ex,
                                        [](HvADODBConfig*, const char16_t*, int32_t,
                                           const char16_t* const*, const int32_t*, int32_t, int32_t,
                                           int32_t, int32_t, int32_t) -> void* { return nullptr; });
    // The entry takes five more integers than this wrapper offers, and they are fixed at 0 here. A
    // null result, which is also the stand-by's answer, means there is no table to work with.
    return open(&config, folder, count, names, types, 0, 0, 0, 0, 0);
}

void* HvADOOpenFromConfig(const char16_t* path, const char16_t* folder, int count,
                          const char16_t* const* names, const int32_t* types, int key_count,
                          const int32_t* keys, int flag, const int32_t* column_list, int mode) {
    // The stand-by returns null just as for HvADOOpenEx, so callers need one test for both ways of
    // opening. Here all ten arguments come from the caller.
    auto* open = bound<HvADOOpenFromConfigForm>(
        HalvetADOEntry::open_from_config,
        [](const char16_t*, const char16_t*, int32_t, const char16_t* const*, const int32_t*,
           int32_t, const int32_t*, int32_t, const int32_t*, int32_t) -> void* { return nullptr; });
    return open(path, folder, count, names, types, key_count, keys, flag, column_list, mode);
}

void HvADOClose(void* handle) {
    bound<HvADOCloseForm>(HalvetADOEntry::close, [](void*) {})(handle);
}

// Takes the handle by reference so that it can be cleared: a second call with the same variable
// finds null and does nothing. Copies of the handle held elsewhere are not cleared and must not be
// used afterwards.
void CloseDatabaseHandle(void*& handle) {
    if (handle == nullptr)
        return;
    HvADOClose(handle);
    handle = nullptr;
}

int HvADOQuery(void* handle, int selected_count, const int32_t* selected, int criteria_count,
               const _CHvADOCriteria* criteria, int order_count, const int32_t* order,
               int row_limit) {
    auto* query = bound<HvADOQueryForm>(
        HalvetADOEntry::query, [](void*, int32_t, const int32_t*, int32_t, const _CHvADOCriteria*,
                                  int32_t, const int32_t*, int32_t, int32_t) { return 0; });
    // The last argument of the entry is fixed at 0 and is not offered to callers. Without the
    // library the answer is 0, so a loop that relies on the count simply has nothing to do.
    return query(handle, selected_count, selected, criteria_count, criteria, order_count, order,
                 row_limit, 0);
}

void HvADOEndQuery(void* handle) {
    bound<HvADOEndQueryForm>(HalvetADOEntry::end_query, [](void*) {})(handle);
}

// The stand-by returns 0 and does not write to `values`, so the array holds a row only after a
// result other than 0.
int HvADONext(void* handle, _CHvADOValue* values) {
    return bound<HvADONextForm>(HalvetADOEntry::next,
                                [](void*, _CHvADOValue*) { return 0; })(handle, values);
}

// Shares its function form with HvADOGetInt, as a boolean travels as an int. The stand-by's 0
// looks the same as a stored false.
int HvADOGetBool(const _CHvADOValue& value) {
    return bound<HvADOGetIntForm>(HalvetADOEntry::get_bool,
                                  [](const _CHvADOValue*) { return 0; })(&value);
}

int HvADOGetInt(const _CHvADOValue& value) {
    return bound<HvADOGetIntForm>(HalvetADOEntry::get_int,
                                  [](const _CHvADOValue*) { return 0; })(&value);
}

double HvADOGetDouble(const _CHvADOValue& value) {
    return bound<HvADOGetDoubleForm>(HalvetADOEntry::get_double,
                                     [](const _CHvADOValue*) { return 0.0; })(&value);
}

void HvADOGetString(const _CHvADOValue& value, char16_t* buffer, int size) {
    // The stand-by ends the buffer at its first character, so the caller reads an empty text and
    // not old contents. It writes nothing when the buffer is null or has no room.
    auto* get = bound<HvADOGetStringForm>(HalvetADOEntry::get_string,
                                          [](const _CHvADOValue*, char16_t* out, int32_t room) {
                                              if (out != nullptr && room > 0)
                                                  out[0] = 0;
                                          });
    get(&value, buffer, size);
}

void HvADOGetTS(const _CHvADOValue& value, FILETIME& time) {
    // The stand-by sets both halves of the time to 0, so `time` never keeps an earlier value when
    // the library is absent.
    bound<HvADOGetTSForm>(HalvetADOEntry::get_ts, [](const _CHvADOValue*, FILETIME* out) {
        *out = FILETIME{0, 0};
    })(&value, &time);
}

void HvADOGetStringProperty(const _CHvADOValue& value, CPelString<64>& text) {
    auto* get = bound<HvADOGetStringPropertyForm>(
        HalvetADOEntry::get_string_property,
        [](const _CHvADOValue*, HvADOText* out) { out->clear(); });
    // The library fills an HvADOText, the type its entry expects, and not the caller's
    // CPelString<64>. The view taken from it is used before this local goes out of scope.
    HvADOText taken;
    get(&value, &taken);
    text = taken.view();
}

// The stand-by marks the value empty and drops the argument, as in all the value setters below. An
// old content of the value is thus not taken for the new one.
void HvADOSetBool(_CHvADOValue& value, int boolean) {
    bound<HvADOSetIntForm>(HalvetADOEntry::set_bool, [](_CHvADOValue* target, int32_t) {
        mark_empty(target);
    })(&value, boolean);
}

void HvADOSetInt(_CHvADOValue& value, int integer) {
    bound<HvADOSetIntForm>(HalvetADOEntry::set_int, [](_CHvADOValue* target, int32_t) {
        mark_empty(target);
    })(&value, integer);
}

void HvADOSetDouble(_CHvADOValue& value, double real) {
    bound<HvADOSetDoubleForm>(HalvetADOEntry::set_double, [](_CHvADOValue* target, double) {
        mark_empty(target);
    })(&value, real);
}

// The text goes on as a bare pointer with no length, so it must be terminated. Null is not tested
// here.
void HvADOSetString(_CHvADOValue& value, const char16_t* text) {
    bound<HvADOSetStringForm>(HalvetADOEntry::set_string,
                              [](_CHvADOValue* target, const char16_t*) { mark_empty(target); })(
        &value, text);
}

void HvADOSetTS(_CHvADOValue& value, const FILETIME& time) {
    bound<HvADOSetTSForm>(HalvetADOEntry::set_ts, [](_CHvADOValue* target, const FILETIME*) {
        mark_empty(target);
    })(&value, &time);
}

// Uses the same function form as HvADOSetString; only the entry differs, so exchanging the two
// names would still compile.
void HvADOSetTSFromStr(_CHvADOValue& value, const char16_t* text) {
    bound<HvADOSetStringForm>(HalvetADOEntry::set_ts_from_str,
                              [](_CHvADOValue* target, const char16_t*) { mark_empty(target); })(
        &value, text);
}

// The comparison is fixed to hvado_equal, as it is for double and string criteria. Only the
// integer and time versions let the caller choose the code.
void HvADOSetBoolCriteria(_CHvADOCriteria& criterion, int column, int boolean) {
    bound<HvADOSetIntCriteriaForm>(HalvetADOEntry::set_bool_criteria,
                                   [](_CHvADOCriteria* target, int32_t, int32_t, int32_t) {
                                       leave_unfilled(target);
                                   })(&criterion, column, hvado_equal, boolean);
}

// `code` is passed on unchecked and comes after the column. Both are plain ints, so swapped
// arguments would compile without a complaint.
void HvADOSetIntCriteria(_CHvADOCriteria& criterion, int column, int code, int integer) {
    bound<HvADOSetIntCriteriaForm>(HalvetADOEntry::set_int_criteria,
                                   [](_CHvADOCriteria* target, int32_t, int32_t, int32_t) {
                                       leave_unfilled(target);
                                   })(&criterion, column, code, integer);
}

void HvADOSetDoubleCriteria(_CHvADOCriteria& criterion, int column, double real) {
    bound<HvADOSetDoubleCriteriaForm>(HalvetADOEntry::set_double_criteria,
                                      [](_CHvADOCriteria* target, int32_t, int32_t, double) {
                                          leave_unfilled(target);
                                      })(&criterion, column, hvado_equal, real);
}

// `time` is handed over by address and so need only live as long as the call as far as this
// wrapper is concerned; the stand-by does not read it.
void HvADOSetTSCriteria(_CHvADOCriteria& criterion, int column, int code, const FILETIME& time) {
    bound<HvADOSetTSCriteriaForm>(HalvetADOEntry::set_ts_criteria,
                                  [](_CHvADOCriteria* target, int32_t, int32_t, const FILETIME*) {
                                      leave_unfilled(target);
                                  })(&criterion, column, code, &time);
}

void HvADOSetStringCriteria(_CHvADOCriteria& criterion, int column, const char16_t* text) {
    bound<HvADOSetStringCriteriaForm>(
        HalvetADOEntry::set_string_criteria,
        [](_CHvADOCriteria* target, int32_t, int32_t, const char16_t*) { leave_unfilled(target); })(
        &criterion, column, hvado_equal, text);
}

// Takes no column and no operand, just the connector, so it makes an element that stands between
// comparisons and is not one itself.
void HvADOSetCriteria(_CHvADOCriteria& criterion, int connector) {
    bound<HvADOSetCriteriaForm>(HalvetADOEntry::set_criteria, [](_CHvADOCriteria* target, int32_t) {
        leave_unfilled(target);
    })(&criterion, connector);
}

// The vector belongs to the caller and is filled through its address. The stand-by does not even
// clear it, so elements already there remain; pass an empty vector when only the new criteria are
// wanted.
void HvADOGenerateCriterias(const char16_t* condition, int count, const char16_t* const* names,
                            const int32_t* types, std::vector<_CHvADOCriteria>& criteria) {
    auto* generate = bound<HvADOGenerateCriteriasForm>(
        HalvetADOEntry::generate_criterias, [](const char16_t*, int32_t, const char16_t* const*,
                                               const int32_t*, std::vector<_CHvADOCriteria>*) {});
    generate(condition, count, names, types, &criteria);
}

// `values` carries no count, so the array must hold as many values as the library expects for this
// table.
int HvADOAdd(void* handle, const _CHvADOValue* values) {
    return bound<HvADOAddForm>(HalvetADOEntry::add,
                               [](void*, const _CHvADOValue*) { return 0; })(handle, values);
}

// `columns` and `values` run in parallel and share `count`: columns[i] names the target of
// values[i]. The criteria have a count of their own.
int HvADOUpdate(void* handle, int count, const int32_t* columns, const _CHvADOValue* values,
                int criteria_count, const _CHvADOCriteria* criteria) {
    auto* update = bound<HvADOUpdateForm>(HalvetADOEntry::update,
                                          [](void*, int32_t, const int32_t*, const _CHvADOValue*,
                                             int32_t, const _CHvADOCriteria*) { return 0; });
    return update(handle, count, columns, values, criteria_count, criteria);
}

// Has no criteria, since the row is the handle's current one; a row must therefore have been
// reached first, as with HvADONext.
int HvADOUpdateCurrent(void* handle, int count, const int32_t* columns,
                       const _CHvADOValue* values) {
    auto* update = bound<HvADOUpdateCurrentForm>(
        HalvetADOEntry::update_current,
        [](void*, int32_t, const int32_t*, const _CHvADOValue*) { return 0; });
    return update(handle, count, columns, values);
}

int HvADODelete(void* handle, int criteria_count, const _CHvADOCriteria* criteria) {
    // The stand-by answers -1 and not 0 as for adding and updating, so an absent library does not
    // look like a deletion that matched no row.
    auto* remove = bound<HvADODeleteForm>(
        HalvetADOEntry::delete_rows, [](void*, int32_t, const _CHvADOCriteria*) { return -1; });
    return remove(handle, criteria_count, criteria);
}

// Both times are passed by value, unlike the pointers used for time values and criteria; the
// function form must keep this, or the arguments would be read wrongly.
int HvADOSync(void* handle, FILETIME start, FILETIME end) {
    return bound<HvADOSyncForm>(HalvetADOEntry::sync,
                                [](void*, FILETIME, FILETIME) { return 0; })(handle, start, end);
}

int HvADOSyncStatus(void* handle) {
    // Here the stand-by gives -1, while starting a sync without the library gives 0. The two
    // results need separate tests.
    return bound<HvADOSyncStatusForm>(HalvetADOEntry::sync_status,
                                      [](void*) { return -1; })(handle);
}

void HvADOSetSyncKeys(void* handle) {
    // The order of the keys is passed on as written. The count 5 in the call is the length of this
    // array, so both must change together. Static storage keeps the array in place after the call
    // returns.
    static constexpr int32_t alarm_sync_keys[] = {0, 10, 1, 12, 13};
    bound<HvADOSetSyncKeysForm>(HalvetADOEntry::set_sync_keys,
                                [](void*, int32_t, const int32_t*) {})(handle, 5, alarm_sync_keys);
}

// The stand-by clears the vector, so tags left from an earlier call are not taken for new ones.
void HvADOGetUpdateTags(void* handle, std::vector<CVar>& tags) {
    bound<HvADOGetUpdateTagsForm>(HalvetADOEntry::get_update_tags,
                                  [](void*, std::vector<CVar>* out) { out->clear(); })(handle,
                                                                                       &tags);
}

// Copies the handle's update tags into a plain array and returns how many were written. With 3
// tags and a maximum of 10 it writes 3 and leaves the other 7 elements alone; with a maximum of 2
// it writes the first 2, and the result does not show that one was left out.
int CopyUpdateTags(void* handle, CVar* out, int maximum) {
    if (out == nullptr || maximum <= 0)
        return 0;
    std::vector<CVar> tags;
    HvADOGetUpdateTags(handle, tags);
    const int copied = std::min(maximum, static_cast<int>(tags.size()));
    std::copy_n(tags.begin(), copied, out);
    return copied;
}

// May return null, which is the stand-by's answer, so test it before use. The text is neither
// copied nor freed here.
const char16_t* HvADOGetPrimaryTable(void* handle) {
    return bound<HvADOGetTableForm>(HalvetADOEntry::get_primary_table,
                                    [](void*) -> const char16_t* { return nullptr; })(handle);
}

const char16_t* HvADOGetSecondaryTable(void* handle) {
    return bound<HvADOGetTableForm>(HalvetADOEntry::get_secondary_table,
                                    [](void*) -> const char16_t* { return nullptr; })(handle);
}

// As with the other loaders, `config` keeps its contents when the library is absent, so it should
// hold usable values before the call.
void HvADOLoadQXConfig(QXConnectionConfig& config, const char16_t* path) {
    bound<HvADOLoadQXConfigForm>(HalvetADOEntry::load_qx_config,
                                 [](QXConnectionConfig*, const char16_t*) {})(&config, path);
}

// `config` is const here, whereas HvADOOpenEx takes a configuration that the library may change.
// The stand-by returns null.
void* HvADOQXOpen(int group, const QXConnectionConfig& config, const char16_t* folder, int count,
                  const char16_t* const* names, const int32_t* types) {
    auto* open = bound<HvADOQXOpenForm>(HalvetADOEntry::qx_open,
                                        [](int32_t, const QXConnectionConfig*, const char16_t*,
                                           int32_t, const char16_t* const*,
                                           const int32_t*) -> void* { return nullptr; });
    return open(group, &config, folder, count, names, types);
}

// Value, time stamp and quality are references, so the library gets three valid addresses; a part
// without content is passed as an empty value and not as null.
int HvADOQXAdd(void* handle, int column, const _CHvADOValue& value, const _CHvADOValue& time_stamp,
               const _CHvADOValue& quality) {
    auto* add = bound<HvADOQXAddForm>(HalvetADOEntry::qx_add,
                                      [](void*, int32_t, const _CHvADOValue*, const _CHvADOValue*,
                                         const _CHvADOValue*) { return 0; });
    return add(handle, column, &value, &time_stamp, &quality);
}

void CopyConnectionSettings(HvADOConfig& half, const HvADOConfig& defaults) {
    copy_connection_settings(half, defaults);
}

// Only `config` can change; the defaults are read through a const reference, so one set of
// defaults can serve several configurations.
void MergeDefaultDBConfig(HvADODBConfig& config, const HvADODBConfig& defaults) {
    merge_default_db_config(config, defaults);
}
