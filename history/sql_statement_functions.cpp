// The five statement operations of CXDBFunctions: DBEXECUTE and DBSELECT read rows into
// tag arrays through a cursor they borrow for the call, DBINSERT, DBUPDATE and DBDELETE
// run a statement built from their arguments. Nothing stays open after a call.
#include "exports/db.h"
#include "history/sql_arguments.h"
#include "history/sql_call_frame.h"
#include "history/sql_functions.h"
#include "history/sql_statements.h"

#include <algorithm>

namespace {

// The largest array size among the tags (a plain tag counts 0).
int largest_array_size(const std::vector<CVar>& tags) {
    int largest = 0;
    for (const CVar& tag : tags) {
        int size = 0;
        // A tag whose size cannot be read adds nothing, so it counts as a plain tag does.
        if (DBGetTagSize(tag.tag, &size) != 0)
            largest = std::max(largest, size);
    }
    return largest;
}

} // namespace

// Runs one cursor from opening to closing. Each window is written into the tags before the next is
// read, and once a buffer is allocated, success and failure codes alike pass through the same
// closing, freeing and unpinning. The answer is the number of rows in the result, not the number
// of values written.
int CXDBFunctions::read_rows(const SqlRequest& asked, std::vector<CVar> result_tags,
                             std::u16string& error) {
    // Copied because the row limit may be lowered below, while the caller's request stays as it
    // was.
    SqlRequest request = asked;
    if (!result_tags.empty()) {
        // A size of 9 means elements 0 to 9, so 10 rows fit and a request for 100 asks the library
        // for 10. The sum is 64 bits wide, so adding 1 cannot overflow. This has to run before
        // result_tags is moved into the buffer.
        const int64_t rows_the_tags_hold = int64_t{largest_array_size(result_tags)} + 1;
        if (rows_the_tags_hold < request.max_rows)
            request.max_rows = static_cast<int>(rows_the_tags_hold);
    }
    CCursorTable& table = SqlCursorTable();
    CCursorBuffer* buffer = table.AllocateCursor();
    if (buffer == nullptr)
        return sql_no_cursor_buffer;
    // Never published: no other thread reaches this cursor, so the tags are written from
    // it directly.
    buffer->result_tags = std::move(result_tags);
    // At least 1, or the loop below would not advance.
    const int fetch = std::max(rowsPerFetch, 1);
    int result = OpenCursor(request, *buffer, fetch, error);
    if (result == 0) {
        // With 25 rows and a fetch of 10, rows 0 to 9, 10 to 19 and 20 to 24 are handled in turn.
        for (int row = 0; row < buffer->row_count;) {
            // The row number serves as the element offset too, so row 10 lands 10 elements after
            // the one the reference names. A window that writes nothing ends the reading, as
            // happens at once without tags; result is still 0 then, and the row count is answered.
            if (WriteRowsToTags(CopyCursorRows(*buffer, row, fetch), row, row, fetch) == 0)
                break;
            row += fetch;
            // Tested before filling, because a start at the row count would return
            // sql_after_last_row and turn a finished read into a failure.
            if (row >= buffer->row_count)
                break;
            result = FillCursorWindow(*buffer, row, fetch, error);
            if (result != 0)
                break;
        }
        if (result == 0)
            result = buffer->row_count;
    }
    const int closed = CloseCursor(*buffer);
    // An earlier failure code is kept. After a failed OpenCursor the handles are 0 and CloseCursor
    // reports not open, which would otherwise hide the real cause.
    if (result >= 0 && closed == sql_cursor_not_open)
        result = sql_cursor_not_open;
    // Unlisted first, so that the Unpin, which ends the only pin, gives the buffer back to the
    // pool.
    table.FreeCursor(buffer);
    table.Unpin(buffer);
    return result;
}

void CXDBFunctions::Execute(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(2, 5))
        return;
    SqlRequest request;
    request.kind = 1;
    // One row unless argument 3 gives another limit, in place of the 16000 a request starts with.
    request.max_rows = 1;
    std::vector<CVar> tags;
    if (!read_name(call.argument(0), request.connection))
        return call.fail(sql_bad_connection_name);
    if (!read_name(call.argument(1), request.sql))
        return call.fail(sql_bad_sql_text);
    if (call.has(2) && !read_tag_list(call.argument(2), tags))
        return call.fail(sql_bad_tag_list);
    if (call.has(3) && !ReadPositiveNumber(call.argument(3), request.max_rows))
        return call.fail(sql_bad_maximum_rows);
    std::u16string error;
    // Without tags there is nowhere to put rows, so the text goes to ExecuteStatement; with tags
    // it opens a cursor and its rows are written.
    const int answer = tags.empty() ? ExecuteStatement(request, error)
                                    : read_rows(request, std::move(tags), error);
    // Unlike in Select, a positive answer passes the error text on too; after a successful
    // read_rows that text is still empty.
    if (answer != 0)
        call.write_error_text(error);
    call.answer(answer);
}

void CXDBFunctions::Select(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(2, 8))
        return;
    SqlRequest request;
    request.kind = 2;
    request.max_rows = 1;
    std::vector<CVar> tags;
    if (!ReadConnectionAndTable(call, request))
        return;
    if (call.has(2) && !read_tag_list(call.argument(2), tags))
        return call.fail(sql_bad_tag_list);
    if (call.has(3) && !read_column_list(call.argument(3), request.column_names))
        return call.fail(sql_bad_column_list);
    if (call.has(4) && !read_trimmed_text(call.argument(4), request.condition))
        return call.fail(sql_bad_condition);
    if (call.has(5) && !read_trimmed_text(call.argument(5), request.order))
        return call.fail(sql_bad_order);
    if (call.has(6) && !ReadPositiveNumber(call.argument(6), request.max_rows))
        return call.fail(sql_bad_maximum_rows);
    std::u16string error;
    // Goes through a cursor even without tags, and then answers the row count with nothing
    // written.
    const int answer = read_rows(request, std::move(tags), error);
    if (answer < 0)
        call.write_error_text(error);
    call.answer(answer);
}

namespace {

// Runs a built statement; a negative result writes the error text.
void run_statement(CSqlCall& call, const SqlRequest& request) {
    std::u16string error;
    const int answer = ExecuteStatement(request, error);
    if (answer < 0)
        call.write_error_text(error);
    call.answer(answer);
}

// A value list: a text that SplitValueList takes.
bool read_value_list(const CMathValue& argument, std::vector<std::u16string>& values) {
    std::u16string text;
    // The caller cannot tell an unreadable text from one that does not split: Insert and Update
    // answer sql_bad_value_list for both.
    return read_trimmed_text(argument, text) && SplitValueList(text, values);
}

} // namespace

void CXDBFunctions::Insert(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(3, 5))
        return;
    SqlRequest request;
    request.kind = 3;
    if (!ReadConnectionAndTable(call, request))
        return;
    if (!read_value_list(call.argument(2), request.values))
        return call.fail(sql_bad_value_list);
    // Optional here, while Update requires it; when it is left out, column_names stays empty.
    if (call.has(3) && !read_column_list(call.argument(3), request.column_names))
        return call.fail(sql_bad_column_list);
    run_statement(call, request);
}

void CXDBFunctions::Update(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(4, 6))
        return;
    SqlRequest request;
    request.kind = 4;
    if (!ReadConnectionAndTable(call, request))
        return;
    if (!read_value_list(call.argument(2), request.values))
        return call.fail(sql_bad_value_list);
    // Read without asking has, as the minimum of 4 arguments covers it. The condition after it may
    // be left out.
    if (!read_column_list(call.argument(3), request.column_names))
        return call.fail(sql_bad_column_list);
    if (call.has(4) && !read_trimmed_text(call.argument(4), request.condition))
        return call.fail(sql_bad_condition);
    run_statement(call, request);
}

void CXDBFunctions::Delete(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(3, 4))
        return;
    SqlRequest request;
    request.kind = 5;
    if (!ReadConnectionAndTable(call, request))
        return;
    // Required, unlike Update's condition: the minimum of 3 arguments turns away a call that gives
    // a connection and a table alone.
    if (!read_trimmed_text(call.argument(2), request.condition))
        return call.fail(sql_bad_condition);
    run_statement(call, request);
}
