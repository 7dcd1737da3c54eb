// The steps under the SQL functions: the request record, the result codes, the opening
// of a cursor and the reading of its rows into its window, the closing, the writing of
// rows into tags and the idle expiry, on the cursor table of the history room.
//
//   SqlRequest request;   // kind 2: a table
//   request.connection = u"Demo"; request.table = u"t";
//   int code = OpenCursor(request, *buffer, 1, error);   // 0, or -1 to -5
//
// OpenCursor, FillCursorWindow and CloseCursor call the library only; they take no lock
// and must not be given a buffer another thread can reach. WriteRowsToTags and
// WriteValueToTag write tags (RuntimeLock, step by step): they run while the caller holds
// no cursor and no lock of the table.
#pragma once

#include "exports/types.h"
#include "history/sql_cursor_table.h"

#include <string>
#include <vector>

// The result codes of the SQL functions.
enum SqlResultCode : int {
    sql_refused = -1,
    sql_no_connection = -2,
    sql_no_rows = -3,
    sql_no_first_row = -4,
    sql_row_not_read = -5,
    sql_cursor_not_open = -6,
    sql_after_last_row = -7,
    sql_before_first_row = -8,
    sql_unknown_request = -9,
    sql_no_such_cursor = -10,
    sql_too_few_arguments = -100,
    sql_bad_connection_name = -101,
    sql_bad_table_name = -102,
    sql_bad_column_list = -103,
    sql_bad_condition = -104,
    sql_bad_order = -105,
    sql_bad_sql_text = -106,
    sql_bad_value_list = -108,
    sql_bad_tag_list = -109,
    sql_bad_error_tag = -110,
    sql_bad_maximum_rows = -111,
    sql_bad_query_text = -112,
    sql_bad_row_number = -113,
    sql_bad_column_number = -114,
    sql_bad_column_info_kind = -115,
    sql_too_many_arguments = -199,
    sql_no_cursor_buffer = -201,
};

// One request of a script call.
struct SqlRequest {
    // 1 an SQL text, 2 a table, 3 insert, 4 update, 5 delete.
    int kind = 0;
    std::u16string connection;
    std::u16string sql;
    std::u16string table;
    std::u16string condition;
    std::u16string order;
    std::vector<std::u16string> column_names;
    std::vector<std::u16string> values;
    int max_rows = 16000;
    // An SQL text of kind 1 that the library must refuse when it would change data
    // (the cursors of DBCURSOROPENSQL); DBEXECUTE runs its text as written.
    bool read_only = false;
};

// The cursor table of the history room.
CCursorTable& SqlCursorTable();

// Opens the request's connection and cursor into the buffer and reads the first window
// of min(rows_per_fetch, row count) rows. 0, or -2 (the connection), -1 (the cursor),
// -3 (no rows), -4 (no first row), -5 (a row not read) with `error` set and nothing left
// open.
int OpenCursor(const SqlRequest& request, CCursorBuffer& buffer, int rows_per_fetch,
               std::u16string& error);
// Reads rows from `start` (at most `rows`) into the window. 0, -6 (the library cursor is
// no longer open: its connection is closed too), -7 (start after the last row), -8
// (start before the first), -5 (a row not read, with `error`).
int FillCursorWindow(CCursorBuffer& buffer, int start, int rows, std::u16string& error);
// Closes the library cursor and its connection; 0, or -6 when the cursor was not open.
// The buffer keeps its current row and has no rows or handles afterwards.
int CloseCursor(CCursorBuffer& buffer);

// What WriteRowsToTags reads of a cursor: a copy, so that the tags are written while the
// cursor is free for other threads.
struct CCursorRows {
    std::vector<CVar> tags;
    size_t column_count = 0;
    std::vector<CHvValue> window;
    int first_row = 0;
    int last_row = -1;
};
// The tags, the window's values of the rows from `first_row` (at most `row_count`) and
// the window's bounds.
CCursorRows CopyCursorRows(const CCursorBuffer& buffer, int first_row, int row_count);

// Writes column j of each row into result tag j: the i-th row from `first_row` goes to
// element start + i of the tag, start being the element its reference names (a literal
// index, or the index tag's value) plus `element_offset`, while that lies from 0 to the
// tag's array size; rows outside the window are skipped. The number of values written.
int WriteRowsToTags(const CCursorRows& rows, int element_offset, int first_row, int row_count);
// Writes one value with quality 192 (a time stamp as its date-and-time text), or "" with
// quality 0 for an empty value.
void WriteValueToTag(const CHvValue& value, const CVar& reference);
// The date-and-time text of a time stamp, as it is, without a zone conversion ("" when
// it cannot be formed).
std::u16string TimeStampText(const CHvValue& value);

// Closes and frees the cursors idle for longer than [HvDB] CursorTimeout minutes, at
// most once a minute of the tick. The time-outs are read before the table is locked.
void ExpireIdleCursors();
// Closes and frees every cursor of the table that no thread holds (the room's shut-down).
void CloseAllCursors(CCursorTable& table);
