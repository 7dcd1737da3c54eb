// Opening, reading, closing and expiring SQL cursors, and writing their rows into tags.
#include "history/sql_cursor_steps.h"

#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "history/sql_client.h"
#include "platform/clock.h"

#include <algorithm>
#include <limits>

namespace {

// Carries an SQL cursor from opening to closing and moves its rows into tags. OpenCursor connects,
// reads the first window of rows and leaves the library handles in a CCursorBuffer;
// FillCursorWindow replaces that window later, and CloseCursor gives the handles up. Between calls
// the buffer holds plain handles, which short-lived wrappers borrow. CopyCursorRows copies part of
// the window, and WriteRowsToTags works on that copy, turning row numbers into array elements.
// Idle expiry and shut-down take pinned buffers out of the table first, then close and unpin them.
constexpr int error_buffer_size = 1025;
// The largest element a reference addresses: its index field holds -element in 16 bits.
constexpr int largest_addressable_element = -std::numeric_limits<int16_t>::min();
constexpr int default_timeout_minutes = 180;

// Short-lived wrappers over the handles a buffer keeps; they give the handles back
// before they end, so their destructors close nothing.
class CBorrowedCursor {
public:
    explicit CBorrowedCursor(const CCursorBuffer& buffer) {
        cursor.SetHandles(buffer.connection, buffer.cursor);
    }
    ~CBorrowedCursor() { cursor.SetHandles(0, 0); }
    CHvDBCursor cursor;
};

class CBorrowedConnection {
public:
    explicit CBorrowedConnection(HvDBHandle handle) { connection.SetHandle(handle); }
    ~CBorrowedConnection() { connection.SetHandle(0); }
    CHvDBConnection connection;
};

std::u16string last_error_of(HvDBHandle connection) {
    CBorrowedConnection borrowed(connection);
    // Starts zeroed, so the text is empty when the library writes nothing.
    char16_t buffer[error_buffer_size] = {};
    borrowed.connection.GetLastError(buffer);
    buffer[error_buffer_size - 1] = 0;
    return buffer;
}

// Closes the library cursor and the connection opened for it; the buffer's handles are 0
// afterwards.
void close_all(CCursorBuffer& buffer, CHvDBCursor& cursor, CHvDBConnection& connection) {
    // The cursor goes first, while its connection is still open. Its handles are then zeroed so
    // that the wrapper's destructor finds nothing left to close.
    cursor.Close();
    cursor.SetHandles(0, 0);
    connection.Close();
    buffer.connection = 0;
    buffer.cursor = 0;
}

// Reads the cursor's current row into the window after what it holds.
bool append_current_row(const CHvDBCursor& cursor, std::vector<CHvValue>& scratch,
                        std::vector<CHvValue>& window) {
    // The scratch row is overwritten by each call and copied into the window only after a
    // successful read, so a row that fails adds nothing.
    if (cursor.GetRow(scratch.data(), static_cast<int>(scratch.size())) == 0)
        return false;
    for (const CHvValue& value : scratch)
        window.push_back(value);
    return true;
}

// The element a reference names: its literal index, or the index tag's current value.
int named_element(const CVar& reference) {
    // Index 0 or below is a literal element stored negated: -5 names element 5. Above 0 it is the
    // number of an index tag, so index 12 takes the element from tag 12 at the moment of the call.
    if (reference.index <= 0)
        return -static_cast<int>(reference.index);
    CVar index_tag{};
    index_tag.tag = static_cast<uint16_t>(reference.index);
    return VXReadIntExt(&index_tag, nullptr, nullptr);
}

int array_size_of(const CVar& reference) {
    int size = 0;
    // A tag whose size cannot be read counts as size 0, which leaves element 0 as the only one to
    // write. The clamp below keeps the negated index within 16 bits.
    if (DBGetTagSize(reference.tag, &size) == 0)
        return 0;
    return std::clamp(size, 0, largest_addressable_element);
}

} // namespace

CCursorTable& SqlCursorTable() {
    return HistoryRuntime().m_sqlCursors;
}

int OpenCursor(const SqlRequest& request, CCursorBuffer& buffer, int rows_per_fetch,
               std::u16string& error) {
    // At least one row per window, so a successful open always holds the first row.
    rows_per_fetch = std::max(rows_per_fetch, 1);
    // Cleared before connecting, so that a failed connection leaves handles of 0 and a later
    // CloseCursor closes nothing.
    buffer.connection = 0;
    buffer.cursor = 0;
    CHvDBConnection connection;
    CPelString<64> open_error;
    if (OpenNamedConnection(connection, nullptr, request.connection.c_str(), &open_error) == 0) {
        // There is no open connection to ask for an error here, so the text comes from the open
        // call itself.
        error = open_error.GetString();
        return sql_no_connection;
    }
    CHvDBCursor cursor;
    int opened = 0;
    if (request.kind == 1) {
        opened =
            cursor.OpenSQL(&connection, request.sql.c_str(), request.max_rows, request.read_only);
    } else {
        std::vector<const char16_t*> names;
        // The library gets pointers into the request's own strings, which outlive the call. An
        // empty list is passed as null.
        for (const std::u16string& name : request.column_names)
            names.push_back(name.c_str());
        opened = cursor.OpenTable(&connection, request.table.c_str(), request.condition.c_str(),
                                  request.order.c_str(), names.empty() ? nullptr : names.data(),
                                  static_cast<int>(names.size()), request.max_rows);
    }
    const auto fail = [&](int code) {
        // The error text is read before closing, because it is asked of the connection that
        // close_all closes.
        error = last_error_of(connection.Handle());
        close_all(buffer, cursor, connection);
        return code;
    };
    if (opened == 0)
        return fail(sql_refused);

    const int column_count = std::max(cursor.GetColumnCount(), 0);
    buffer.columns.assign(static_cast<size_t>(column_count), CColumnDef{});
    for (int i = 0; i < column_count; ++i) {
        HvDBColumnInfo info;
        cursor.GetColumn(i, info);
        CColumnDef& column = buffer.columns[static_cast<size_t>(i)];
        column.name = info.name;
        column.type = info.type;
        column.size = info.size;
        column.flag = info.flag;
    }
    // Names the caller asked for replace the library's by position, as far as both lists reach: 2
    // names on 3 columns rename the first 2 and leave the third.
    const size_t renamed = std::min(request.column_names.size(), buffer.columns.size());
    for (size_t i = 0; i < renamed; ++i)
        buffer.columns[i].name.assign(request.column_names[i]);

    buffer.row_count = cursor.GetRowCount();
    // An empty result is closed as a failure is, so the caller gets sql_no_rows and never an open
    // cursor without rows.
    if (buffer.row_count <= 0)
        return fail(sql_no_rows);
    buffer.current_row = 0;
    if (cursor.MoveFirst() == 0) {
        buffer.current_row = -1;
        return fail(sql_no_first_row);
    }
    // With 10 rows per fetch and 4 rows in the result, 4 are read and the window covers rows 0 to
    // 3.
    const int rows = std::min(rows_per_fetch, buffer.row_count);
    std::vector<CHvValue> scratch(static_cast<size_t>(std::max(cursor.GetColumnCount(), 0)));
    buffer.window.clear();
    buffer.window.reserve(static_cast<size_t>(rows) * scratch.size());
    for (int row = 0; row < rows; ++row) {
        if (!append_current_row(cursor, scratch, buffer.window))
            return fail(sql_row_not_read);
        // Moves only between rows. A move after the last row wanted could run past the end of the
        // result and be taken for a failed read.
        if (row + 1 < rows && cursor.MoveNext() == 0)
            return fail(sql_row_not_read);
    }
    buffer.first_row = 0;
    buffer.last_row = rows - 1;
    // Ownership passes here: the buffer takes the handles first, then the local wrappers are
    // zeroed so that their destructors do not close what the buffer now keeps. Every earlier
    // return leaves the buffer's handles at 0.
    buffer.connection = connection.Handle();
    buffer.cursor = cursor.CursorHandle();
    // The buffer keeps both open.
    cursor.SetHandles(0, 0);
    connection.SetHandle(0);
    return 0;
}

int FillCursorWindow(CCursorBuffer& buffer, int start, int rows, std::u16string& error) {
    CBorrowedCursor borrowed(buffer);
    const CHvDBCursor& cursor = borrowed.cursor;
    if (cursor.IsOpen() == 0) {
        // The connection has no further use without its cursor. With both handles at 0, a later
        // CloseCursor finds nothing to close and reports sql_cursor_not_open as well.
        CBorrowedConnection connection(buffer.connection);
        connection.connection.Close();
        buffer.connection = 0;
        buffer.cursor = 0;
        return sql_cursor_not_open;
    }
    const int row_count = cursor.GetRowCount();
    if (start >= row_count)
        return sql_after_last_row;
    if (start < 0)
        return sql_before_first_row;
    // Cuts the last window short: start 20 of 25 rows with 10 asked gives 5 rows, numbered 20 to
    // 24. The start checks above keep row_count - start at 1 or more.
    rows = std::min(std::max(rows, 1), row_count - start);
    const size_t columns = static_cast<size_t>(std::max(cursor.GetColumnCount(), 0));
    // The rows are read straight into the window, whose values keep their buffers from
    // one fill to the next.
    buffer.window.resize(static_cast<size_t>(rows) * columns);
    for (int i = 0; i < rows; ++i) {
        CHvValue* row = buffer.window.data() + static_cast<size_t>(i) * columns;
        // Each row is reached by its absolute number, so the result does not depend on where the
        // library cursor stood before.
        if (cursor.MoveTo(start + i) == 0 || cursor.GetRow(row, static_cast<int>(columns)) == 0) {
            error = last_error_of(buffer.connection);
            return sql_row_not_read;
        }
    }
    buffer.first_row = start;
    buffer.last_row = start + rows - 1;
    return 0;
}

int CloseCursor(CCursorBuffer& buffer) {
    int result = 0;
    {
        // The inner scope ends the borrowing before the connection is closed below.
        CBorrowedCursor borrowed(buffer);
        if (buffer.cursor != 0 && borrowed.cursor.IsOpen() != 0)
            borrowed.cursor.Close();
        else
            result = sql_cursor_not_open;
    }
    if (buffer.connection != 0) {
        // A held handle is closed and deleted even when the library reports the
        // connection closed, so no handle is left behind.
        CBorrowedConnection connection(buffer.connection);
        connection.connection.Close();
    }
    // Columns and result tags stay until the table's ClearResult; a last_row of -1 marks the
    // window empty.
    buffer.row_count = 0;
    buffer.first_row = 0;
    buffer.last_row = -1;
    buffer.window.clear();
    buffer.connection = 0;
    buffer.cursor = 0;
    return result;
}

CCursorRows CopyCursorRows(const CCursorBuffer& buffer, int first_row, int row_count) {
    CCursorRows rows;
    rows.tags = buffer.result_tags;
    rows.column_count = buffer.columns.size();
    rows.first_row = buffer.first_row;
    rows.last_row = buffer.last_row;
    const size_t columns = buffer.columns.size();
    if (columns == 0 || row_count <= 0)
        return rows;
    // Only the rows asked for that the window holds.
    const int from = std::max(first_row, buffer.first_row);
    // A window of rows 10 to 19 asked for 10 rows from 15 gives rows 15 to 19, which with 3
    // columns are values 15 to 29 of the window.
    const int to = std::min(first_row + row_count - 1, buffer.last_row);
    if (from > to) {
        // Bounds that hold no row, so WriteRowsToTags skips every row of this copy.
        rows.last_row = rows.first_row - 1;
        return rows;
    }
    const size_t begin = static_cast<size_t>(from - buffer.first_row) * columns;
    const size_t end = static_cast<size_t>(to - buffer.first_row + 1) * columns;
    if (end > buffer.window.size())
        return rows;
    rows.window.assign(buffer.window.begin() + static_cast<std::ptrdiff_t>(begin),
                       buffer.window.begin() + static_cast<std::ptrdiff_t>(end));
    rows.first_row = from;
    rows.last_row = to;
    return rows;
}

int WriteRowsToTags(const CCursorRows& rows, int element_offset, int first_row, int row_count) {
    const size_t columns = rows.column_count;
    // Surplus tags or columns are ignored: 3 tags on 5 columns take the first 3.
    const size_t tags = std::min(rows.tags.size(), columns);
    if (tags == 0 || row_count <= 0)
        return 0;
    int written = 0;
    // Held once around the row's writes, which each enter it again: the exports then
    // re-enter a lock this thread holds rather than contend for it value by value.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    for (size_t j = 0; j < tags; ++j) {
        const CVar& reference = rows.tags[j];
        // Computed in 64 bits, since the index tag's value plus the offset may not fit in an int.
        // An offset of 20 on a reference to element 5 starts at element 25.
        const int64_t start = static_cast<int64_t>(named_element(reference)) + element_offset;
        const int64_t last_element = array_size_of(reference);
        for (int i = 0; i < row_count; ++i) {
            const int row = first_row + i;
            const int64_t element = start + i;
            // Elements rise with i, so past the array's end nothing further in this column fits. A
            // size of 9 means elements 0 to 9, ten in all.
            if (element > last_element)
                break;
            // An index tag below 0 names no element: those rows are skipped as those
            // beyond the array's end are.
            if (element < 0 || row < rows.first_row || row > rows.last_row)
                continue;
            const size_t at = static_cast<size_t>(row - rows.first_row) * columns + j;
            // A copy returned without values can still carry the window's bounds, so the value's
            // position is checked as well as the row.
            if (at >= rows.window.size())
                continue;
            // The copy keeps the tag and swaps the index for a literal one: element 7 becomes
            // index -7. An index tag is thus read once per column and call, not for each row.
            CVar target = reference;
            target.index = static_cast<int16_t>(-element);
            WriteValueToTag(rows.window[at], target);
            ++written;
        }
    }
    return written;
}

std::u16string TimeStampText(const CHvValue& value) {
    const FILETIME time = value.GetFileTime();
    char16_t text[64] = {};
    if (VXGetStrFromLocalFileTime(&time, text, 64, 2) == 0)
        return {};
    text[63] = 0;
    return text;
}

void WriteValueToTag(const CHvValue& value, const CVar& reference) {
    switch (value.Type()) {
    case hvdb_boolean:
        VXWriteBool(&reference, value.GetInt(), -1);
        break;
    case hvdb_integer:
        VXWriteInt(&reference, value.GetInt(), -1);
        break;
    case hvdb_double:
        VXWriteDouble(&reference, value.GetDouble(), -1);
        break;
    case hvdb_text:
        VXWriteString(&reference, value.GetText(), -1);
        break;
    case hvdb_time_stamp:
        VXWriteString(&reference, TimeStampText(value).c_str(), -1);
        break;
    // Types without a case above get the empty text too. The return keeps quality 0 from being
    // overwritten by the 192 below.
    default:
        VXWriteString(&reference, u"", -1);
        VXSetQualityExt(&reference, 0, 0, 0, -1);
        return;
    }
    VXSetQuality(&reference, 192, -1);
}

namespace {

// [HvDB] time-outs in minutes: 0 counts as the default.
uint32_t cursor_timeout_seconds() {
    // CursorTimeout falls back on ConnectionTimeout when missing or 0, and that on 180 minutes:
    // with neither set the limit is 10800 seconds.
    int connection = APGetInt(u"HvDB", u"ConnectionTimeout", default_timeout_minutes);
    if (connection == 0)
        connection = default_timeout_minutes;
    int cursor = APGetInt(u"HvDB", u"CursorTimeout", connection);
    if (cursor == 0)
        cursor = connection;
    return static_cast<uint32_t>(cursor) * 60u;
}

// Takes buffers that TakeExpired or TakeAll has unlisted and pinned once. Closing runs without
// CursorTableLock, and the Unpin that ends that single pin sends the buffer back to the pool.
void close_and_free(CCursorTable& table, const std::vector<CCursorBuffer*>& taken) {
    for (CCursorBuffer* buffer : taken) {
        CloseCursor(*buffer);
        table.Unpin(buffer);
    }
}

} // namespace

void ExpireIdleCursors() {
    CCursorTable& table = SqlCursorTable();
    const uint32_t tick = platform::tick_count();
    // A first look that spares calls between two runs the INI read. TakeExpired tests again under
    // its own lock, as another thread may have run the expiry in between.
    if (!table.ExpiryDue(tick))
        return;
    // Read before the table is locked: the INI read takes RuntimeLock.
    const uint32_t limit = cursor_timeout_seconds();
    close_and_free(table, table.TakeExpired(tick, platform::system_time_as_filetime(), limit));
}

// Cursors still pinned stay in the table, since TakeAll takes only those with no users.
void CloseAllCursors(CCursorTable& table) {
    close_and_free(table, table.TakeAll());
}
