// CXDBFunctions: the SQL functions of the script language ("DBCURSOROPEN" to
// "DBCURSORCOLUMNINFO", "DBEXECUTE" to "DBDELETE"). Each built-in handler makes one on
// its stack and calls one operation with the call's result, argument count and
// arguments; the operation checks the arguments, does its work through the SQL client's
// wrappers (history/sql_client.h) and the cursor table of the history room, and fills
// the result: an integer with quality 192 on success, a negative code with quality 0 on
// failure (the codes are in sql_cursor_steps.h).
//
//   CXDBFunctions functions;
//   functions.rowsPerFetch = 1;
//   functions.CursorOpen(result, argument_count, arguments);
#pragma once

#include "exports/types.h"

#include <string>
#include <vector>

class CSqlCall;
struct SqlRequest;

class CXDBFunctions {
public:
    virtual ~CXDBFunctions() = default;

    // Rows read into a cursor's window at a time (below 1 counts as 1).
    int rowsPerFetch = 1;

    // Cursors (history/sql_cursor_functions.cpp).
    void CursorOpen(CMathValue* result, int count, CMathValue** arguments);
    void CursorOpenSQL(CMathValue* result, int count, CMathValue** arguments);
    void CursorClose(CMathValue* result, int count, CMathValue** arguments);
    void CursorNext(CMathValue* result, int count, CMathValue** arguments);
    void CursorPrevious(CMathValue* result, int count, CMathValue** arguments);
    void CursorMoveTo(CMathValue* result, int count, CMathValue** arguments);
    void CursorCurrentRow(CMathValue* result, int count, CMathValue** arguments);
    void CursorRowCount(CMathValue* result, int count, CMathValue** arguments);
    void CursorGetValue(CMathValue* result, int count, CMathValue** arguments);
    void CursorColumnCount(CMathValue* result, int count, CMathValue** arguments);
    void CursorColumnInfo(CMathValue* result, int count, CMathValue** arguments);

    // Statements (history/sql_statement_functions.cpp).
    void Execute(CMathValue* result, int count, CMathValue** arguments);
    void Select(CMathValue* result, int count, CMathValue** arguments);
    void Insert(CMathValue* result, int count, CMathValue** arguments);
    void Update(CMathValue* result, int count, CMathValue** arguments);
    void Delete(CMathValue* result, int count, CMathValue** arguments);

private:
    // The opening shared by CursorOpen and CursorOpenSQL.
    void open_cursor(CSqlCall& call, const SqlRequest& request, std::vector<CVar> result_tags);
    // The move shared by CursorNext, CursorPrevious and CursorMoveTo: to the current row
    // plus `step`, or, `to_row`, to the row the second argument gives (from 1).
    void move_cursor(CSqlCall& call, int step, bool to_row);
    // The row-reading path shared by Execute and Select: the row count, or a code.
    int read_rows(const SqlRequest& request, std::vector<CVar> result_tags, std::u16string& error);
};
