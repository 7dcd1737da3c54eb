// The statements the SQL functions run in one call, each on a connection of its own:
// the text of DBEXECUTE as written, and the INSERT, UPDATE and DELETE texts built from
// the arguments of DBINSERT, DBUPDATE and DBDELETE with the table and column names
// wrapped in the delimiters the connection reports.
//
//   SqlRequest request;
//   request.kind = 5; request.connection = u"Demo"; request.table = u"t";
//   std::u16string error;
//   int rows = ExecuteStatement(request, error);   // rows affected, or -1, -2, -9
#pragma once

#include "history/sql_cursor_steps.h"

#include <string>
#include <string_view>
#include <vector>

// The name between the prefix and the suffix, with every suffix inside it doubled, so
// that no name ends its own quoting: "a]b" in [ ] is "[a]]b]".
std::u16string DelimitedName(std::u16string_view name, std::u16string_view prefix,
                             std::u16string_view suffix);

// The statement of a request of kind 1, 3, 4 or 5, with the delimiters of the
// connection (table prefix, table suffix, column prefix, column suffix; missing ones are
// empty). False for any other kind. Values and the condition go in as written: they are
// SQL, the script's own.
bool BuildStatement(const SqlRequest& request, const std::vector<std::u16string>& delimiters,
                    std::u16string& statement);

// Opens the request's connection, runs its statement and closes the connection: the rows
// affected, -1 when the library refuses the statement, -2 when the connection does not
// open (both with `error` set), -9 for a kind without a statement.
int ExecuteStatement(const SqlRequest& request, std::u16string& error);
