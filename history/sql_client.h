// The wrappers of the SQL client library "HVDB.dll": a connection (CHvDBConnection), a
// cursor over a query's rows (CHvDBCursor), and the opening of a named connection from
// its connection file in the configuration folder. A missing library or entry point
// gives each operation its failure result (0, -1 for Execute, an emptied buffer for
// GetLastError); the wording of a failure is the library's.
//
//   CHvDBConnection connection;
//   CPelString<64> error;
//   if (OpenNamedConnection(connection, nullptr, u"Demo", &error))
//       connection.Execute(u"DELETE FROM t");
#pragma once

#include "foundation/pel_string.h"
#include "platform/sql_client_api.h"

#include <string>
#include <vector>

class CHvDBConnection {
public:
    CHvDBConnection() = default;
    CHvDBConnection(const CHvDBConnection&) = delete;
    CHvDBConnection& operator=(const CHvDBConnection&) = delete;
    ~CHvDBConnection() { Close(); }

    // Closes a held handle first, then creates and opens; the result of the open.
    int Open(const ConnectionConfig& config);
    // Closes and deletes; the handle goes only when the delete succeeds. 1 when no
    // handle remains.
    int Close();
    int IsOpen() const;
    // A property of the connection into a buffer of 10 characters.
    int GetPropertyString(const char16_t* name, char16_t* buffer) const;
    // The rows affected, or -1.
    int Execute(const char16_t* text) const;
    // The library's last error text into a buffer of 1025 characters.
    int GetLastError(char16_t* buffer) const;
    // Reads a connection file into the configuration; on 0 the buffer of 1025
    // characters holds the reason.
    static int ConfigLoad(ConnectionConfig& config, const char16_t* path, char16_t* error);

    HvDBHandle Handle() const { return handle_; }
    // For a caller that keeps the handle beyond the wrapper's life (set 0 before the end).
    void SetHandle(HvDBHandle handle) { handle_ = handle; }

private:
    HvDBHandle handle_ = 0;
};

class CHvDBCursor {
public:
    CHvDBCursor() = default;
    CHvDBCursor(const CHvDBCursor&) = delete;
    CHvDBCursor& operator=(const CHvDBCursor&) = delete;
    ~CHvDBCursor() { Close(); }

    // Both close first and run on the connection's handle (0 with none); 1 when a cursor
    // handle is held afterwards, else both handles are 0. OpenTable's cursor never
    // changes data; OpenSQL's does not when read_only is asked.
    int OpenTable(const CHvDBConnection* connection, const char16_t* table,
                  const char16_t* condition, const char16_t* order, const char16_t* const* columns,
                  int column_count, int max_rows);
    int OpenSQL(const CHvDBConnection* connection, const char16_t* text, int max_rows,
                bool read_only);
    // Closes in the library; the handles stay as they are.
    int Close();
    int IsOpen() const;
    int GetRowCount() const;
    int GetColumnCount() const;
    int MoveFirst() const;
    int MoveNext() const;
    int MoveTo(int row) const;
    // The current row's first count columns into the values.
    int GetRow(CHvValue* values, int count) const;
    int GetColumn(int index, HvDBColumnInfo& column) const;

    HvDBHandle ConnectionHandle() const { return connection_; }
    HvDBHandle CursorHandle() const { return cursor_; }
    // For a caller that keeps the handles beyond the wrapper's life (set 0 before the end).
    void SetHandles(HvDBHandle connection, HvDBHandle cursor) {
        connection_ = connection;
        cursor_ = cursor;
    }

private:
    HvDBHandle connection_ = 0;
    HvDBHandle cursor_ = 0;
};

// Opens the connection from the connection file of that name in the configuration
// folder (".xdc" added while the path stays under 255 characters). A name that is
// absolute, has a drive letter or leads out of the configuration folder is refused with
// a trace. With a delimiter list, it gets the table prefix and suffix and the column
// prefix and suffix (a pair the library does not give is two empty texts). 1 on success,
// 0 with the error text set (when one is given).
int OpenNamedConnection(CHvDBConnection& connection, std::vector<std::u16string>* delimiters,
                        const char16_t* name, CPelString<64>* error);
