// The runtime's wrappers of the database library "HalvetADO.dll": one plain function per
// entry point, named like it, bound at its first call (history/database_library_binding.h).
// When the library or an entry point is missing, its wrapper answers with a stand-by that
// makes the database look absent: no handle, no rows, empty values, criteria left
// unfilled (operator -1), deletes -1, sync status -1. Nothing is traced then. The
// wrappers take no lock; callers serialise their use of a handle. Records are passed in
// place. HvADOClose is declared in history/history_seams.h.
//
//   void* table = HvADOOpenFromConfig(path, folder, count, names, types, 4, keys, 1, list, 2);
//   int rows = HvADOQuery(table, 0, nullptr, criteria_count, criteria, 0, nullptr, 0);
#pragma once

#include "foundation/pel_string.h"
#include "history/history_seams.h"
#include "platform/database_library_forms.h"

#include <vector>

void HvADOLoadDefaultDBConfigEx(HvADODBConfig& config, const char16_t* folder);
void HvADOLoadDBConfigEx(HvADODBConfig& config, const char16_t* path);
void HvADOSaveDBConfigEx(const HvADODBConfig& config, const char16_t* path);
// Opens the table the primary half names; the wrapper adds the library's five zeros.
void* HvADOOpenEx(HvADODBConfig& config, const char16_t* folder, int count,
                  const char16_t* const* names, const int32_t* types);
void* HvADOOpenFromConfig(const char16_t* path, const char16_t* folder, int count,
                          const char16_t* const* names, const int32_t* types, int key_count,
                          const int32_t* keys, int flag, const int32_t* column_list, int mode);
// The row count, below 0 on error. `order` holds `order_count` pairs (column, direction:
// 1 ascending, 0 descending); a row limit of 0 takes every row.
int HvADOQuery(void* handle, int selected_count, const int32_t* selected, int criteria_count,
               const _CHvADOCriteria* criteria, int order_count, const int32_t* order,
               int row_limit);
void HvADOEndQuery(void* handle);
// Nonzero while a row was fetched: one value per selected column, then the row's
// time-zone bias in minutes (size the array one longer).
int HvADONext(void* handle, _CHvADOValue* values);

int HvADOGetBool(const _CHvADOValue& value);
int HvADOGetInt(const _CHvADOValue& value);
double HvADOGetDouble(const _CHvADOValue& value);
// The text cut to `size` - 1 characters and ended.
void HvADOGetString(const _CHvADOValue& value, char16_t* buffer, int size);
void HvADOGetTS(const _CHvADOValue& value, FILETIME& time);
void HvADOGetStringProperty(const _CHvADOValue& value, CPelString<64>& text);

void HvADOSetBool(_CHvADOValue& value, int boolean);
void HvADOSetInt(_CHvADOValue& value, int integer);
void HvADOSetDouble(_CHvADOValue& value, double real);
void HvADOSetString(_CHvADOValue& value, const char16_t* text);
void HvADOSetTS(_CHvADOValue& value, const FILETIME& time);
void HvADOSetTSFromStr(_CHvADOValue& value, const char16_t* text);

// Comparisons; the boolean, double and text forms always compare for equality.
void HvADOSetBoolCriteria(_CHvADOCriteria& criterion, int column, int boolean);
void HvADOSetIntCriteria(_CHvADOCriteria& criterion, int column, int code, int integer);
void HvADOSetDoubleCriteria(_CHvADOCriteria& criterion, int column, double real);
void HvADOSetTSCriteria(_CHvADOCriteria& criterion, int column, int code, const FILETIME& time);
void HvADOSetStringCriteria(_CHvADOCriteria& criterion, int column, const char16_t* text);
// The entry becomes a connector (11 OR, 12 AND, 13 "(", 14 ")").
void HvADOSetCriteria(_CHvADOCriteria& criterion, int connector);
void HvADOGenerateCriterias(const char16_t* condition, int count, const char16_t* const* names,
                            const int32_t* types, std::vector<_CHvADOCriteria>& criteria);

// 1 when the row (one value per column, in column order) was added.
int HvADOAdd(void* handle, const _CHvADOValue* values);
// The number of rows updated.
int HvADOUpdate(void* handle, int count, const int32_t* columns, const _CHvADOValue* values,
                int criteria_count, const _CHvADOCriteria* criteria);
int HvADOUpdateCurrent(void* handle, int count, const int32_t* columns, const _CHvADOValue* values);
// The number of rows deleted, below 0 on error.
int HvADODelete(void* handle, int criteria_count, const _CHvADOCriteria* criteria);
// Synchronises the primary and secondary databases over the UTC period: 1 done, 0 failed.
int HvADOSync(void* handle, FILETIME start, FILETIME end);
// 1 when synchronised.
int HvADOSyncStatus(void* handle);
// Sets the alarm history's key columns for synchronising: 0, 10, 1, 12, 13.
void HvADOSetSyncKeys(void* handle);
void HvADOGetUpdateTags(void* handle, std::vector<CVar>& tags);
// The tags to refresh after a synchronisation, at most `maximum` of them copied into
// `out` (nothing for a null `out`); how many were copied.
int CopyUpdateTags(void* handle, CVar* out, int maximum);
// The table names; null or empty for none.
const char16_t* HvADOGetPrimaryTable(void* handle);
const char16_t* HvADOGetSecondaryTable(void* handle);

void HvADOLoadQXConfig(QXConnectionConfig& config, const char16_t* path);
void* HvADOQXOpen(int group, const QXConnectionConfig& config, const char16_t* folder, int count,
                  const char16_t* const* names, const int32_t* types);
int HvADOQXAdd(void* handle, int column, const _CHvADOValue& value, const _CHvADOValue& time_stamp,
               const _CHvADOValue& quality);

// Copies the connection settings a half takes from the defaults: connection texts 1, 2,
// 3 and 6, the connect time-out and the settings at 708 and 852-864 (the library's
// offsets); the table name, texts 4 and 5 and the two table settings stay.
void CopyConnectionSettings(HvADOConfig& half, const HvADOConfig& defaults);
// Fills each half whose use-defaults flag is set from the same half of `defaults`; the
// secondary half brings the setting it goes with, the primary half its own.
void MergeDefaultDBConfig(HvADODBConfig& config, const HvADODBConfig& defaults);
