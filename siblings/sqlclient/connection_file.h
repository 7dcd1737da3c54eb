// The SQL client library's connection files (".xdc"), an XML form of our own read with
// libexpat:
//
//   <SqlConnection engine="sqlite" database="Demo.db"/>
//   <SqlConnection engine="postgresql" database="plant" host="10.0.0.5" port="5432"
//                  user="operator" connectTimeout="10"/>
//
// engine: "sqlite" (the default) or "postgresql". database: the SQLite file, relative to
// the folder of the connection file, or the PostgreSQL database name or "service=NAME".
// host (default 127.0.0.1, or a unix socket folder), port (default 5432), user (default
// the login's) and connectTimeout in seconds (default 120) concern PostgreSQL; the
// time-out is also how long SQLite waits for a busy file. delimiters: the two characters
// that wrap table and column names for the callers, "&quot;&quot;" (the default) or "[]"
// (SQLite only). There is no password field: passwords come from the PostgreSQL password
// or service file, or the environment. A DOCTYPE (and so any entity), an unknown element
// or attribute, a bad number or a password is refused, naming the file and line.
#pragma once

#include "platform/sql_client_api.h"

#include <string>
#include <string_view>

// Fills `config` from the document's bytes; relative SQLite files are taken from
// `folder` (ending in "/"). False with `error` set when it is refused.
bool parse_connection_file(std::string_view document, std::string_view folder,
                           ConnectionConfig& config, std::string& error);

// Reads and parses a connection file; false with `error` naming the file when it is
// missing or refused.
bool load_connection_file(std::u16string_view path, ConnectionConfig& config, std::string& error);
