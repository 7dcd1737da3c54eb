// The entry points of our SQL client library: handles, connections and cursors over the
// engine sessions of sql_session.h.
#include "siblings/sqlclient/sql_client_library.h"

#include "platform/file_system.h"
#include "platform/module_table.h"
#include "platform/text.h"
#include "siblings/sqlclient/connection_file.h"
#include "siblings/sqlclient/handle_table.h"
#include "siblings/sqlclient/sql_session.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

// An open cursor: the rows read at open and the current row (-1: none).
struct CClientCursor {
    CSqlResult result;
    // Runs from -1 to row_count(); the value row_count() means past the last row.
    int position = -1;
};

// Owns one session and the cursors opened on it. Entry points look it up by handle, then take its
// mutex before they touch the session, the cursors or last_error.
struct CClientConnection {
    std::mutex mutex; // one call at a time on a connection
    // Filled in by HvDBConnection_Create and only read afterwards; host, user and port matter to
    // PostgreSQL alone.
    std::u16string engine, database, host, user;
    int32_t port = 0;
    int32_t connect_timeout_seconds = 0;
    // Two UTF-16 units in one number: the prefix in the low 16 bits, the suffix in the high 16; 0
    // stands for a double quote on both sides.
    int32_t delimiters = 0;
    // Null while the connection is closed. Every use of the engine checks this under the mutex
    // first.
    std::unique_ptr<CSqlSession> session;
    // Neither a successful call nor reading it clears this text, so it speaks of the latest
    // recorded failure, or of an empty result.
    std::u16string last_error;
    CHandleTable<CClientCursor> cursors;
};

// The table is created at the first call and never deleted, so it stays usable while other static
// objects are being destroyed at exit.
CHandleTable<CClientConnection>& connections() {
    static CHandleTable<CClientConnection>* const table = new CHandleTable<CClientConnection>();
    return *table;
}

const char16_t* const no_rows_text = u"The query returned no rows";

// Copies a text into a caller's buffer of `size` characters, cut to fit.
void copy_text(std::u16string_view text, char16_t* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0)
        return;
    // One place is kept for the terminator. A text of 10 characters and a size of 4 copy min(10,
    // 3) = 3 characters and put the 0 at buffer[3].
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(buffer, length);
    buffer[length] = 0;
}

std::u16string text_of(const char16_t* text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// A table or column name as an SQL identifier, each part of a dotted name quoted.
std::string quoted_name(std::u16string_view name) {
    // The name a.b"c becomes "a"."b""c". Quoting keeps the letter case, so on PostgreSQL the name
    // must match the stored spelling exactly. An empty name gives a pair of quotes, not an empty
    // string.
    std::string quoted;
    size_t start = 0;
    while (true) {
        const size_t dot = name.find(u'.', start);
        const std::string part = platform::utf16_to_utf8(name.substr(start, dot - start));
        // Even an empty first part has left two quotes behind, so this is false for the first part
        // alone.
        if (!quoted.empty())
            quoted += '.';
        quoted += '"';
        for (const char c : part) {
            if (c == 0)
                break;
            quoted += c;
            if (c == '"')
                quoted += '"';
        }
        quoted += '"';
        if (dot == std::u16string_view::npos)
            return quoted;
        start = dot + 1;
    }
}

// Records the settings and hands out a handle; no database is touched until HvDBConnection_Open,
// so a wrong path or host shows up there.
int32_t HvDBConnection_Create(const ConnectionConfig* config, HvDBHandle* handle) {
    if (config == nullptr || handle == nullptr)
        return 0;
    auto connection = std::make_shared<CClientConnection>();
    connection->engine = config->engine.empty() ? u"sqlite" : config->engine.view();
    connection->database = config->database.view();
    connection->host = config->host.view();
    connection->user = config->user.view();
    connection->port = config->port;
    connection->connect_timeout_seconds = config->connect_timeout_seconds;
    connection->delimiters = config->delimiters;
    *handle = connections().add(std::move(connection));
    return *handle != 0 ? 1 : 0;
}

// Calling this on an open connection succeeds and keeps the session and its cursors. After a
// failure the session is still null, so the call can be repeated.
int32_t HvDBConnection_Open(HvDBHandle handle) {
    const auto connection = connections().find(handle);
    if (connection == nullptr)
        return 0;
    std::lock_guard hold(connection->mutex);
    if (connection->session != nullptr)
        return 1;
    std::string error;
    // The match is exact; every other engine name leads to SQLite, where the database setting is a
    // file path.
    if (connection->engine == u"postgresql") {
        connection->session = open_postgresql_session(
            platform::utf16_to_utf8(connection->database),
            platform::utf16_to_utf8(connection->host), connection->port,
            platform::utf16_to_utf8(connection->user), connection->connect_timeout_seconds, error);
    } else {
        connection->session = open_sqlite_session(platform::resolve_path(connection->database),
                                                  connection->connect_timeout_seconds, error);
    }
    if (connection->session == nullptr) {
        connection->last_error = platform::utf8_to_utf16(error);
        return 0;
    }
    return 1;
}

// Drops the cursors with the session, so their handles are unknown afterwards. The connection
// handle remains valid and can be opened again; closing a closed connection also returns 1.
int32_t HvDBConnection_Close(HvDBHandle handle) {
    const auto connection = connections().find(handle);
    if (connection == nullptr)
        return 0;
    std::lock_guard hold(connection->mutex);
    connection->cursors.clear();
    connection->session.reset();
    return 1;
}

int32_t HvDBConnection_Delete(HvDBHandle handle) {
    return connections().remove(handle) ? 1 : 0;
}

int32_t HvDBConnection_IsOpen(HvDBHandle handle) {
    const auto connection = connections().find(handle);
    if (connection == nullptr)
        return 0;
    std::lock_guard hold(connection->mutex);
    return connection->session != nullptr ? 1 : 0;
}

// Takes no lock, as the delimiters do not change once the handle exists. Unknown property names
// return 0 and leave last_error alone.
int32_t HvDBConnection_GetPropertyString(HvDBHandle handle, const char16_t* name, char16_t* buffer,
                                         int32_t size) {
    const auto connection = connections().find(handle);
    if (connection == nullptr || name == nullptr || buffer == nullptr || size < 2)
        return 0;
    const std::u16string_view property = name;
    const bool prefix = property == u"TableDelimiterPrefix" || property == u"ColumnDelimiterPrefix";
    const bool suffix = property == u"TableDelimiterSuffix" || property == u"ColumnDelimiterSuffix";
    if (!prefix && !suffix)
        return 0;
    const int32_t delimiters =
        connection->delimiters != 0 ? connection->delimiters : (u'"' | (u'"' << 16));
    // With '[' (0x5B) and ']' (0x5D) stored as 0x005D005B, the low half gives the prefix '[' and
    // the high half the suffix ']'. quoted_name does not use this setting; it writes double
    // quotes.
    buffer[0] = static_cast<char16_t>(prefix ? delimiters & 0xFFFF : (delimiters >> 16) & 0xFFFF);
    buffer[1] = 0;
    return 1;
}

// A null text runs as an empty one. The count is written on success alone, so on failure the
// caller's variable keeps its old value.
int32_t HvDBConnection_Execute(HvDBHandle handle, const char16_t* text, int32_t, int32_t,
                               int32_t* count) {
    const auto connection = connections().find(handle);
    if (connection == nullptr)
        return 0;
    std::lock_guard hold(connection->mutex);
    if (connection->session == nullptr) {
        connection->last_error = u"The connection is not open";
        return 0;
    }
    int64_t changed = 0;
    std::string error;
    if (!connection->session->execute(platform::utf16_to_utf8(text_of(text)), changed, error)) {
        connection->last_error = platform::utf8_to_utf16(error);
        return 0;
    }
    // The session counts in 64 bits: 3000000000 changed rows are reported as 2147483647 instead of
    // wrapping round to a negative number.
    if (count != nullptr)
        *count = static_cast<int32_t>(std::min<int64_t>(changed, INT32_MAX));
    return 1;
}

// An unknown handle has no stored error, so a fixed text is copied and 0 returned; with a known
// handle the result is 1 even when the text is empty.
int32_t HvDBConnection_GetLastError(HvDBHandle handle, char16_t* buffer, int32_t size) {
    const auto connection = connections().find(handle);
    if (connection == nullptr) {
        copy_text(u"The connection handle is not known", buffer, size);
        return 0;
    }
    std::lock_guard hold(connection->mutex);
    copy_text(connection->last_error, buffer, size);
    return 1;
}

int32_t HvDBConnection_ConfigLoad(ConnectionConfig* config, const char16_t* path,
                                  char16_t* error_buffer, int32_t size) {
    if (config == nullptr || path == nullptr)
        return 0;
    std::string error;
    if (!load_connection_file(path, *config, error)) {
        copy_text(platform::utf8_to_utf16(error), error_buffer, size);
        return 0;
    }
    return 1;
}

// Runs a query on the connection and files its cursor.
int32_t open_cursor(HvDBHandle handle, const std::string& sql, bool read_only, int max_rows,
                    HvDBHandle* cursor_handle) {
    // Cleared before anything can fail, so a caller never mistakes an old value for a new cursor.
    if (cursor_handle != nullptr)
        *cursor_handle = 0;
    const auto connection = connections().find(handle);
    if (connection == nullptr || cursor_handle == nullptr)
        return 0;
    std::lock_guard hold(connection->mutex);
    if (connection->session == nullptr) {
        connection->last_error = u"The connection is not open";
        return 0;
    }
    // Filed in the connection's table only after the query has succeeded; a failed query leaves no
    // cursor behind.
    auto cursor = std::make_shared<CClientCursor>();
    std::string error;
    if (!connection->session->query(sql, read_only, max_rows, cursor->result, error)) {
        connection->last_error = platform::utf8_to_utf16(error);
        return 0;
    }
    // An empty result is still a success: the handle is given out, position stays -1 and
    // last_error tells why there is no current row.
    if (cursor->result.row_count() == 0)
        connection->last_error = no_rows_text;
    else
        cursor->position = 0;
    *cursor_handle = connection->cursors.add(std::move(cursor));
    return *cursor_handle != 0 ? 1 : 0;
}

// Builds one SELECT and runs it read-only. Table t with columns a and b, condition a > 1 and order
// b gives SELECT "a", "b" FROM "t" WHERE a > 1 ORDER BY b.
int32_t HvDBCursor_OpenTable(HvDBHandle handle, const char16_t* table, const char16_t* condition,
                             const char16_t* order, const char16_t* const* columns,
                             int32_t column_count, int32_t, int32_t, int32_t max_rows, int32_t,
                             HvDBHandle* cursor) {
    std::string sql = "SELECT ";
    if (columns == nullptr || column_count <= 0) {
        sql += '*';
    } else {
        for (int32_t i = 0; i < column_count; ++i) {
            if (i > 0)
                sql += ", ";
            sql += quoted_name(text_of(columns[i]));
        }
    }
    sql += " FROM " + quoted_name(text_of(table));
    // The condition and the order are SQL fragments and go in unquoted, since quoting would turn
    // an expression into a name.
    if (condition != nullptr && condition[0] != 0)
        sql += " WHERE " + platform::utf16_to_utf8(condition);
    if (order != nullptr && order[0] != 0)
        sql += " ORDER BY " + platform::utf16_to_utf8(order);
    return open_cursor(handle, sql, true, max_rows, cursor);
}

int32_t HvDBCursor_OpenSQL(HvDBHandle handle, const char16_t* text, int32_t read_only, int32_t,
                           int32_t max_rows, int32_t, HvDBHandle* cursor) {
    return open_cursor(handle, platform::utf16_to_utf8(text_of(text)), read_only != 0, max_rows,
                       cursor);
}

// Runs `work` on the cursor under its connection's lock; 0 for unknown handles.
template <class Work> int32_t with_cursor(HvDBHandle handle, HvDBHandle cursor_handle, Work work) {
    // The lock is held while work runs, so work must not call an entry point on the same
    // connection: std::mutex cannot be taken twice by one thread.
    const auto connection = connections().find(handle);
    if (connection == nullptr)
        return 0;
    std::lock_guard hold(connection->mutex);
    const auto cursor = connection->cursors.find(cursor_handle);
    if (cursor == nullptr) {
        connection->last_error = u"The cursor handle is not known";
        return 0;
    }
    return work(*connection, *cursor);
}

int32_t HvDBCursor_Close(HvDBHandle handle, HvDBHandle cursor) {
    const auto connection = connections().find(handle);
    if (connection == nullptr)
        return 0;
    std::lock_guard hold(connection->mutex);
    return connection->cursors.remove(cursor) ? 1 : 0;
}

int32_t HvDBCursor_IsOpen(HvDBHandle handle, HvDBHandle cursor) {
    return with_cursor(handle, cursor, [](CClientConnection&, CClientCursor&) { return 1; });
}

int32_t HvDBCursor_GetRowCount(HvDBHandle handle, HvDBHandle cursor, int32_t* count) {
    return with_cursor(handle, cursor, [count](CClientConnection&, CClientCursor& c) {
        if (count == nullptr)
            return 0;
        *count = c.result.row_count();
        return 1;
    });
}

int32_t HvDBCursor_GetColumnCount(HvDBHandle handle, HvDBHandle cursor, int32_t* count) {
    return with_cursor(handle, cursor, [count](CClientConnection&, CClientCursor& c) {
        if (count == nullptr)
            return 0;
        *count = static_cast<int32_t>(c.result.columns.size());
        return 1;
    });
}

// A refused move leaves the position where it was. Runs under the lock of with_cursor, as it may
// write last_error.
int32_t move_to(CClientConnection& connection, CClientCursor& cursor, int32_t row) {
    if (row < 0 || row >= cursor.result.row_count()) {
        connection.last_error =
            cursor.result.row_count() == 0 ? no_rows_text : u"There is no such row";
        return 0;
    }
    cursor.position = row;
    return 1;
}

int32_t HvDBCursor_MoveFirst(HvDBHandle handle, HvDBHandle cursor) {
    return with_cursor(handle, cursor,
                       [](CClientConnection& n, CClientCursor& c) { return move_to(n, c, 0); });
}

int32_t HvDBCursor_MoveNext(HvDBHandle handle, HvDBHandle cursor) {
    return with_cursor(handle, cursor, [](CClientConnection& n, CClientCursor& c) {
        // With 3 rows and position 2, 2 + 1 reaches 3, so the cursor goes to 3 and stays there on
        // further calls; HvDBCursor_GetRow then refuses until a move back. On an empty result
        // position goes from -1 to 0, which is no row either.
        if (c.position + 1 >= c.result.row_count()) {
            c.position = c.result.row_count(); // past the last row
            n.last_error = u"There is no further row";
            return 0;
        }
        ++c.position;
        return 1;
    });
}

int32_t HvDBCursor_MoveTo(HvDBHandle handle, HvDBHandle cursor, int32_t row) {
    return with_cursor(handle, cursor, [row](CClientConnection& n, CClientCursor& c) {
        return move_to(n, c, row);
    });
}

int32_t HvDBCursor_GetRow(HvDBHandle handle, HvDBHandle cursor, CHvValue* values, int32_t count) {
    return with_cursor(handle, cursor, [values, count](CClientConnection& n, CClientCursor& c) {
        if (values == nullptr || count < 0)
            return 0;
        // This check also keeps the cell index in range; a result without columns has row_count()
        // 0 and stops here.
        if (c.position < 0 || c.position >= c.result.row_count()) {
            n.last_error = u"The cursor is on no row";
            return 0;
        }
        const size_t columns = c.result.columns.size();
        // Cells lie row after row: at position 2 with 3 columns the row starts at cell 6.
        const CHvValue* row = &c.result.cells[static_cast<size_t>(c.position) * columns];
        // The caller's array may be longer than the row, and the surplus values are reset so
        // nothing old remains in them; a shorter one gets the first columns.
        for (int32_t i = 0; i < count; ++i) {
            if (static_cast<size_t>(i) < columns)
                values[i].Assign(row[i]);
            else
                values[i].Reset();
        }
        return 1;
    });
}

int32_t HvDBCursor_GetColumn(HvDBHandle handle, HvDBHandle cursor, int32_t index,
                             HvDBColumnInfo* column) {
    // Needs no current row, so columns can be read from an empty result too.
    return with_cursor(handle, cursor, [index, column](CClientConnection& n, CClientCursor& c) {
        if (column == nullptr || index < 0 ||
            static_cast<size_t>(index) >= c.result.columns.size()) {
            n.last_error = u"There is no such column";
            return 0;
        }
        const CSqlResult::CColumn& found = c.result.columns[static_cast<size_t>(index)];
        column->name.assign(found.name);
        column->type = found.type;
        column->size = 0;
        column->flag = 0;
        return 1;
    });
}

} // namespace

// The entry points sit in an unnamed namespace and are reached through this table alone, so a new
// one needs a row here.
void RegisterSqlClientLibrary() {
    using platform::to_entry_point;
    platform::register_module(
        u"HVDB.dll",
        {{"HvDBConnection_Create", 0, to_entry_point(&HvDBConnection_Create)},
         {"HvDBConnection_Open", 0, to_entry_point(&HvDBConnection_Open)},
         {"HvDBConnection_Close", 0, to_entry_point(&HvDBConnection_Close)},
         {"HvDBConnection_Delete", 0, to_entry_point(&HvDBConnection_Delete)},
         {"HvDBConnection_IsOpen", 0, to_entry_point(&HvDBConnection_IsOpen)},
         {"HvDBConnection_GetPropertyString", 0, to_entry_point(&HvDBConnection_GetPropertyString)},
         {"HvDBConnection_Execute", 0, to_entry_point(&HvDBConnection_Execute)},
         {"HvDBConnection_GetLastError", 0, to_entry_point(&HvDBConnection_GetLastError)},
         {"HvDBConnection_ConfigLoad", 0, to_entry_point(&HvDBConnection_ConfigLoad)},
         {"HvDBCursor_OpenTable", 0, to_entry_point(&HvDBCursor_OpenTable)},
         {"HvDBCursor_OpenSQL", 0, to_entry_point(&HvDBCursor_OpenSQL)},
         {"HvDBCursor_Close", 0, to_entry_point(&HvDBCursor_Close)},
         {"HvDBCursor_IsOpen", 0, to_entry_point(&HvDBCursor_IsOpen)},
         {"HvDBCursor_GetRowCount", 0, to_entry_point(&HvDBCursor_GetRowCount)},
         {"HvDBCursor_GetColumnCount", 0, to_entry_point(&HvDBCursor_GetColumnCount)},
         {"HvDBCursor_MoveFirst", 0, to_entry_point(&HvDBCursor_MoveFirst)},
         {"HvDBCursor_MoveNext", 0, to_entry_point(&HvDBCursor_MoveNext)},
         {"HvDBCursor_MoveTo", 0, to_entry_point(&HvDBCursor_MoveTo)},
         {"HvDBCursor_GetRow", 0, to_entry_point(&HvDBCursor_GetRow)},
         {"HvDBCursor_GetColumn", 0, to_entry_point(&HvDBCursor_GetColumn)}});
}
