// The entry points of our database library that the trend groups use: the ".trd"
// configuration files (load and save), the table names of an open table, and the QX
// historian, one narrow table of (tag column, time stamp, value, quality) rows named by
// the primary half of the group's configuration. siblings/ado/database_entry_points.cpp
// registers them with the others.
//
//   {"HvADOLoadDBConfigEx", 0,
//   to_entry_point<HvADOLoadDBConfigExForm>(&trend_entry::load_db_config_ex)}
#pragma once

#include "platform/database_library_forms.h"

namespace trend_entry {

// Fills the record from the file; a file that is missing or refused leaves it as it was
// (traced).
void load_db_config_ex(HvADODBConfig* config, const char16_t* path);
// Writes the record to the file (a new file renamed over the old one).
void save_db_config_ex(const HvADODBConfig* config, const char16_t* path);
// The configured table names of an open table; null for a half that is not configured.
const char16_t* get_primary_table(void* handle);
const char16_t* get_secondary_table(void* handle);

// Fills the historian's record from the group's configuration file: the engine, the
// database and the table of its primary half (texts 1 to 3 of the first four), whether a
// missing table is made (the first setting) and the time-out (the second).
void load_qx_config(QXConnectionConfig* config, const char16_t* path);
// Opens the historian's table for the group's `count` tags; null when it cannot be.
void* qx_open(int32_t group, const QXConnectionConfig* config, const char16_t* folder,
              int32_t count, const char16_t* const* names, const int32_t* types);
// Appends one row for the tag at `column` (0-based); 1 when it was stored.
int32_t qx_add(void* handle, int32_t column, const _CHvADOValue* value,
               const _CHvADOValue* time_stamp, const _CHvADOValue* quality);

} // namespace trend_entry
