// The table engines of the database script functions: each opens its tables through the
// database library's wrappers (history/database_library.h) on the application's default
// configuration ("DatabaseDefaults.xml" of the configuration folder), does its work and
// closes every handle it opened before it returns, on every path. Selector 1 takes the
// secondary database of the defaults. A table must exist (only InsertTableRow with a
// configuration flag above 0 makes a missing one). Conditions are texts of the library's
// grammar; one that does not parse is refused by the library, so nothing is touched.
//
// The tag engines write or read one element per row, from the element the tag name
// gives: a literal index, or for a name indexed by another tag that tag's current value
// (plus the name's offset) taken as a literal index at the start. They step one element
// per row and stop before element N of a tag of array size N (a plain tag takes one row).
//
//   CTableColumnList columns{{u"Name", u"Level"}, {hvado_text, hvado_double}};
//   int rows = SelectRowsIntoTags(0, u"Levels", u"Tanks", u"Level > 2", columns, {1, 2});
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The columns an engine works with: names and their value type codes, one each.
struct CTableColumnList {
    std::vector<std::u16string> names;
    std::vector<int32_t> types;
    // Never more than either list holds.
    int count() const { return static_cast<int>(std::min(names.size(), types.size())); }
};

// Copies the rows of the first table (primary database) matching the condition into the
// second (secondary database) for direction 0, the other way for any other direction.
// The count of matching rows when at least one was added; -1 when a table does not open,
// a query fails or nothing was added; -2 when no row matches.
int TransferTableRows(int direction, std::u16string_view first, std::u16string_view second,
                      std::u16string_view condition, const CTableColumnList& columns);

// Updates the target's rows found by the key columns (names ignoring case) from each
// matching source row. 0 when any update succeeded; -1 for no key, a key that is no
// column, no update, or (stop flag 1) the first failed update; -2 when no row matches.
int TransferTableUpdate(int direction, std::u16string_view first, std::u16string_view second,
                        std::u16string_view condition, const CTableColumnList& columns,
                        const std::vector<std::u16string>& key_names, int stop_flag);

// Writes each matching row into the next element of the tag, column i into member
// `members[i]` as text. The count of matching rows; -99 no columns, -21 the table does
// not open, -22 the query failed.
int SelectRowsIntoTags(int selector, std::u16string_view tag_name, std::u16string_view table,
                       std::u16string_view condition, const CTableColumnList& columns,
                       const std::vector<int32_t>& members);

// Sets the update columns (0-based) of each matching row from the next element of the
// tag, read by the column's type (time-stamp columns are sent empty and keep their value).
// The rows updated; -21, -22 as above.
int UpdateRowsFromTags(int selector, std::u16string_view tag_name, std::u16string_view table,
                       std::u16string_view condition, const CTableColumnList& columns,
                       const std::vector<int32_t>& members,
                       const std::vector<int32_t>& update_columns);

// The library's count of deleted rows; -99, -21, -22 (the delete failed).
int DeleteTableRows(int selector, std::u16string_view table, std::u16string_view condition,
                    const CTableColumnList& columns);

// Adds one row from value texts, one per column, read by the column's type. 1 added,
// 0 not; -99, -21, -22.
int InsertTableRow(int selector, int configuration_flag, std::u16string_view table,
                   const CTableColumnList& columns, const std::vector<std::u16string>& values);
