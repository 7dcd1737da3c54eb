// The argument readers of the SQL functions. Each reads one argument record and answers
// whether it is usable; a text is an argument of type 3, and trimming removes blanks,
// tabs and line ends at both ends. The tag readers resolve names with DBGetVarExt, which
// takes RuntimeLock: they run before any cursor is held.
//
//   std::u16string name;
//   if (!read_name(*arguments[0], name)) return fail(result, sql_bad_connection_name);
#pragma once

#include "exports/types.h"

#include <string>
#include <string_view>
#include <vector>

std::u16string_view trimmed(std::u16string_view text);

// A trimmed text that is not empty (connection name, table name, required text).
bool read_name(const CMathValue& argument, std::u16string& name);
// A trimmed text, which may be empty (condition, order).
bool read_trimmed_text(const CMathValue& argument, std::u16string& text);
// A text split at every comma into trimmed pieces, empty pieces dropped.
bool read_column_list(const CMathValue& argument, std::vector<std::u16string>& columns);
// A text trimmed as a whole and split at every comma; each piece as written resolves to
// one tag (an empty piece does not); a comma at the very end adds no piece and an empty
// text is an empty list.
bool read_tag_list(const CMathValue& argument, std::vector<CVar>& tags);
// A trimmed text: empty is no error tag (tag 0), otherwise a name that resolves.
bool read_error_tag(const CMathValue& argument, CVar& tag);
// An integer or a real (truncated toward zero).
bool read_whole_number(const CMathValue& argument, int& number);
// A cursor number: an integer, a real (truncated toward zero) or a text's leading
// integer; any other argument gives 0.
int read_cursor_number(const CMathValue& argument);
// The query of DBCURSOROPENSQL: a trimmed text that is not empty and does not begin,
// in any letter case, with "INSERT ", "UPDATE ", "DELETE ", "CREATE ", "TRUNCATE " or
// "DROP ".
bool read_query_text(const CMathValue& argument, std::u16string& query);
// An integer or a real (truncated toward zero) above 0.
bool ReadPositiveNumber(const CMathValue& argument, int& number);
// A trimmed text that is not empty, split at the commas outside quotes and parentheses
// into trimmed values written in SQL; false for an empty text, an unclosed quote or
// unbalanced parentheses.
bool SplitValueList(std::u16string_view text, std::vector<std::u16string>& values);
