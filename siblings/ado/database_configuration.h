// The database library's configuration files ("AlarmHistory.xml", "EventHistory.xml",
// "DatabaseDefaults.xml"), an XML form of our own read with libexpat:
//
//   <DatabaseConfiguration>
//     <Primary engine="sqlite" database="History.db" table="AlarmHistory"/>
//     <Secondary engine="postgresql" database="service=history" table="AlarmHistory"
//                create="0" timeout="30"/>
//   </DatabaseConfiguration>
//
// Each half names its engine ("sqlite", the embedded default, or "postgresql"), its
// database (an SQLite file, relative to the configuration folder, or a PostgreSQL service
// name or connection text) and its table; `useDefaults="1"` takes engine, database and
// time-out from "DatabaseDefaults.xml"; `create` (default 1) makes a missing table;
// `timeout` is the seconds a busy or far database is waited for (default 120). A half
// left out is not used. There is no password field. A document with a DOCTYPE (and so
// any entity declaration), an unknown element or attribute, or a bad number is refused.
#pragma once

#include "platform/database_library_forms.h"

#include <string>
#include <string_view>

// Fills `config` from the document's bytes; false with `error` set when it is refused
// (the record may then be partly filled).
bool parse_database_configuration(std::string_view document, HvADODBConfig& config,
                                  std::string& error);

// Reads and parses a configuration file; false with `error` set when it is missing or
// refused.
bool load_database_configuration(std::u16string_view path, HvADODBConfig& config,
                                 std::string& error);
