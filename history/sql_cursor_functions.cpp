// The eleven cursor operations of CXDBFunctions: open a cursor on a table or a query,
// move it and copy the current row into the result tags, read its row, column and value
// figures, close it. A moved row goes to the tags from a copy, after the cursor is let go.
#include "history/sql_arguments.h"
#include "history/sql_call_frame.h"
#include "history/sql_functions.h"
#include "platform/text.h"
#include "script/math_conversions.h"

#include <algorithm>

namespace {

// The result of DBCURSORGETVALUE and DBCURSORCOLUMNINFO when nothing is found.
void empty_text_result(CMathValue* result) {
    SetMathText(*result, u"");
    // Quality 0 tells this result from an empty text that was really read, which carries 192.
    result->quality = 0;
}

void text_result(CMathValue* result, std::u16string_view text) {
    SetMathText(*result, text);
    result->quality = 192;
}

const char16_t* type_name(int32_t type) {
    switch (type) {
    case hvdb_boolean:
        return u"BOOL";
    case hvdb_integer:
        return u"INTEGER";
    case hvdb_double:
        return u"REAL";
    case hvdb_text:
        return u"STRING";
    case hvdb_time_stamp:
        return u"DATETIME";
    default:
        return u"UNKNOWN";
    }
}

// The column a DBCURSORGETVALUE argument names, numbered from 0; -1 none.
int column_named(const CMathValue& argument, const std::vector<CColumnDef>& columns) {
    // A text argument is matched as a name only: the text "2" looks for a column called 2, not for
    // the second column.
    if (argument.type == 3) {
        const std::u16string_view name(argument.payload.text,
                                       static_cast<size_t>(MathTextLength(argument)));
        if (name.empty())
            return -1;
        // The first match wins when several names are equal but for case.
        for (size_t i = 0; i < columns.size(); ++i) {
            if (platform::equal_ignoring_case(columns[i].name.view(), name))
                return static_cast<int>(i);
        }
        return -1;
    }
    int number = 0;
    // With three columns, 3 gives index 2, while 0 and 4 give -1.
    if (!read_whole_number(argument, number) || number < 1 ||
        number > static_cast<int>(columns.size()))
        return -1;
    return number - 1;
}

} // namespace

void CXDBFunctions::open_cursor(CSqlCall& call, const SqlRequest& request,
                                std::vector<CVar> result_tags) {
    CCursorTable& table = SqlCursorTable();
    // The buffer comes back pinned; both the failure and the success path below end with the
    // matching Unpin.
    CCursorBuffer* buffer = table.AllocateCursor();
    if (buffer == nullptr)
        return call.fail(sql_no_cursor_buffer);
    buffer->result_tags = std::move(result_tags);
    std::u16string error;
    const int code = OpenCursor(request, *buffer, rowsPerFetch, error);
    if (code < 0) {
        table.FreeCursor(buffer);
        table.Unpin(buffer);
        call.answer_with_error_text(code, error);
    } else {
        // Not yet found by number: no other thread reaches the buffer while its first
        // row is written.
        const int number = buffer->number;
        WriteRowsToTags(CopyCursorRows(*buffer, 0, 1), 0, 0, 1);
        // From here other threads can find the cursor and even close it. That is why its number
        // was copied before, and why the buffer is not read after the Unpin.
        table.Publish(buffer);
        table.Unpin(buffer);
        call.answer(number);
    }
    ExpireIdleCursors();
}

void CXDBFunctions::CursorOpen(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    // Two required arguments, four optional ones (condition, column list, tag list, order) and the
    // error tag as the seventh.
    if (!call.check(2, 7))
        return;
    SqlRequest request;
    request.kind = 2;
    std::vector<CVar> tags;
    if (!ReadConnectionAndTable(call, request))
        return;
    // has must be asked before argument, which indexes the array without a check. The arguments
    // are read in order, so the first bad one decides the code.
    if (call.has(2) && !read_trimmed_text(call.argument(2), request.condition))
        return call.fail(sql_bad_condition);
    if (call.has(3) && !read_column_list(call.argument(3), request.column_names))
        return call.fail(sql_bad_column_list);
    if (call.has(4) && !read_tag_list(call.argument(4), tags))
        return call.fail(sql_bad_tag_list);
    if (call.has(5) && !read_trimmed_text(call.argument(5), request.order))
        return call.fail(sql_bad_order);
    open_cursor(call, request, std::move(tags));
}

void CXDBFunctions::CursorOpenSQL(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(2, 4))
        return;
    SqlRequest request;
    request.kind = 1;
    // What the prefix check lets through, the library refuses when it would change data.
    request.read_only = true;
    std::vector<CVar> tags;
    // ReadConnectionAndTable does not fit here, since the second argument is a query and not a
    // table name.
    if (!read_name(call.argument(0), request.connection))
        return call.fail(sql_bad_connection_name);
    if (!read_query_text(call.argument(1), request.sql))
        return call.fail(sql_bad_query_text);
    if (call.has(2) && !read_tag_list(call.argument(2), tags))
        return call.fail(sql_bad_tag_list);
    open_cursor(call, request, std::move(tags));
}

void CXDBFunctions::CursorClose(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(1, 2))
        return;
    CCursorHold hold(read_cursor_number(call.argument(0)));
    if (!hold)
        return call.fail(sql_no_such_cursor);
    if (CloseCursor(hold.buffer()) != 0) {
        // Stays in the table until it expires.
        hold.release();
        return call.answer_with_error_text(sql_cursor_not_open, u"");
    }
    // The number is retired while the operation mutex is still held, so a thread waiting for that
    // mutex cannot get in between and use the closed cursor.
    hold.retire_and_free();
    hold.release();
    call.answer(0);
}

void CXDBFunctions::move_cursor(CSqlCall& call, int step, bool to_row) {
    // Shared by next, previous and move-to. The early returns leave the release to the destructor
    // of the hold.
    CCursorHold hold(read_cursor_number(call.argument(0)));
    if (!hold)
        return call.fail(sql_no_such_cursor);
    int target_row = 0;
    if (to_row) {
        if (!read_whole_number(call.argument(1), target_row))
            return call.fail(sql_bad_row_number);
        // Scripts count rows from 1.
        target_row -= 1;
    }
    CCursorBuffer& buffer = hold.buffer();
    // Worked out in 64 bits, so a step from the largest int row does not overflow.
    const int64_t target = to_row ? target_row : int64_t{buffer.current_row} + step;
    // Both ends of the window are inclusive: with rows 0 to 9 held, row 9 is served from memory
    // and row 10 needs a fetch.
    if (target < buffer.first_row || target > buffer.last_row) {
        // A jump asks for its one row; a step asks for rowsPerFetch, so that the steps after it
        // can be served from the window.
        const int fetch = to_row ? 1 : rowsPerFetch;
        std::u16string error;
        // Brings the target back into int range for the fetch; any target before the first row,
        // such as -5, is passed as -1.
        const int clamped = static_cast<int>(std::clamp<int64_t>(target, -1, INT32_MAX));
        const int code = FillCursorWindow(buffer, clamped, fetch, error);
        // current_row has not been set to the target yet when this returns with the error.
        if (code != 0) {
            hold.release();
            return call.answer_with_error_text(code, error);
        }
    }
    buffer.current_row = static_cast<int>(target);
    CCursorRows rows = CopyCursorRows(buffer, buffer.current_row, 1);
    // Taken while the cursor is held, because another thread may move or close it after the
    // release.
    const int current = buffer.current_row;
    hold.release();
    WriteRowsToTags(rows, 0, current, 1);
    call.answer(0);
}

void CXDBFunctions::CursorNext(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (call.check(1, 2))
        move_cursor(call, 1, false);
}

void CXDBFunctions::CursorPrevious(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (call.check(1, 2))
        move_cursor(call, -1, false);
}

void CXDBFunctions::CursorMoveTo(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (call.check(2, 3))
        move_cursor(call, 0, true);
}

void CXDBFunctions::CursorCurrentRow(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(1, 2))
        return;
    CCursorHold hold(read_cursor_number(call.argument(0)));
    if (!hold)
        return call.fail(sql_no_such_cursor);
    const int current = hold.buffer().current_row;
    // Rows are kept from 0 and reported from 1, so row 0 is answered as 1. The answer 0 means
    // there is no current row.
    call.answer(current >= 0 ? current + 1 : 0);
}

void CXDBFunctions::CursorRowCount(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(1, 2))
        return;
    CCursorHold hold(read_cursor_number(call.argument(0)));
    if (!hold)
        return call.fail(sql_no_such_cursor);
    call.answer(hold.buffer().row_count);
}

void CXDBFunctions::CursorColumnCount(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(1, 2))
        return;
    CCursorHold hold(read_cursor_number(call.argument(0)));
    if (!hold)
        return call.fail(sql_no_such_cursor);
    call.answer(static_cast<int>(hold.buffer().columns.size()));
}

void CXDBFunctions::CursorGetValue(CMathValue* result, int count, CMathValue** arguments) {
    // Set first, so that each early return below leaves an empty text of quality 0. This function
    // reports no error codes.
    empty_text_result(result);
    if (arguments == nullptr || count < 2 || count > 3)
        return;
    // The error tag is only checked for being readable; nothing is written to it here.
    if (count == 3) {
        CVar error_tag{};
        if (!read_error_tag(*arguments[2], error_tag))
            return;
    }
    // The value is copied out in an inner scope, so the cursor is released before the conversion
    // to a script value.
    CHvValue value;
    {
        CCursorHold hold(read_cursor_number(*arguments[0]));
        if (!hold)
            return;
        const CCursorBuffer& buffer = hold.buffer();
        const int column = column_named(*arguments[1], buffer.columns);
        if (column < 0 || buffer.current_row < buffer.first_row ||
            buffer.current_row > buffer.last_row)
            return;
        // The window holds its rows one after another. With first row 20, current row 22, five
        // columns and column index 2, the place is (22 - 20) * 5 + 2 = 12.
        const size_t at =
            static_cast<size_t>(buffer.current_row - buffer.first_row) * buffer.columns.size() +
            static_cast<size_t>(column);
        if (at >= buffer.window.size())
            return;
        value = buffer.window[at];
    }
    switch (value.Type()) {
    case hvdb_boolean:
    case hvdb_integer:
        SetMathInteger(*result, value.GetInt());
        break;
    case hvdb_double:
        SetMathReal(*result, value.GetDouble());
        break;
    case hvdb_text:
        SetMathText(*result, value.GetText());
        break;
    case hvdb_time_stamp:
        SetMathText(*result, TimeStampText(value));
        break;
    default:
        // A value of another type keeps the empty text and the quality 0 set at the start.
        return;
    }
    result->quality = 192;
}

void CXDBFunctions::CursorColumnInfo(CMathValue* result, int count, CMathValue** arguments) {
    CSqlCall call(result, count, arguments);
    if (!call.check(2, 4))
        return;
    CCursorHold hold(read_cursor_number(call.argument(0)));
    if (!hold)
        return call.fail(sql_no_such_cursor);
    const std::vector<CColumnDef>& columns = hold.buffer().columns;
    int column = 0;
    if (!read_whole_number(call.argument(1), column) || column < 1 ||
        column > static_cast<int>(columns.size()))
        return call.fail(sql_bad_column_number);
    // Stays 0, the column's name, when the argument is absent; 1 asks for its type.
    int kind = 0;
    if (call.count() >= 3 && (!read_whole_number(call.argument(2), kind) || kind < 0 || kind > 1))
        return call.fail(sql_bad_column_info_kind);
    const CColumnDef& info = columns[static_cast<size_t>(column - 1)];
    // An own copy, because info refers to the cursor's columns and must not be used once the hold
    // is released.
    const std::u16string text(kind == 0 ? info.name.view() : type_name(info.type));
    hold.release();
    text_result(result, text);
}
