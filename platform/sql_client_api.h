// The records and entry-point forms of the SQL client library "HVDB.dll", as the
// runtime's wrappers (history/sql_client.h) bind them through the module table and as a
// library registered under that name implements them.
//
//   CHvValue row[3];
//   auto* get_row = platform::from_entry_point<HvDBCursorGetRowForm>(entry);
//   get_row(connection, cursor, row, 3);
//
// Layout. Both sides are our own code in one process, so the records take their natural
// 64-bit layout in the field order of the library's interface; each size is checked
// below. A text field of ConnectionConfig and HvDBColumnInfo is an HvADOText (one owned
// UTF-16 buffer, null for the empty text), which either side may write. A CHvValue's
// text is a C-heap buffer (calloc, realloc, free) that only CHvValue's operations touch,
// so a library fills values through them and the runtime frees what it filled.
//
// Handles are 32-bit numbers given by the library, 0 meaning none; a cursor is a pair,
// its connection's handle first. Every entry point answers nonzero for success.
#pragma once

#include "exports/types.h"
#include "platform/database_library_forms.h"

#include <cstddef>
#include <cstdint>

// Type codes of a value and of a column.
enum HvDBValueType : uint8_t {
    hvdb_boolean = 0,
    hvdb_integer = 1,
    hvdb_double = 2,
    hvdb_text = 3,
    hvdb_time_stamp = 5,
    hvdb_empty = 6,
};

// One typed value of a row. The eight value bytes hold an int32 in their first four
// (types 0 and 1; a boolean is 0 or 1), a double (type 2) or a FILETIME (type 5).
class CHvValue {
public:
    // The longest text a value keeps, in characters.
    static constexpr int32_t max_text_length = 65536;

    CHvValue() = default;
    CHvValue(const CHvValue& other) { Assign(other); }
    CHvValue& operator=(const CHvValue& other) {
        if (this != &other)
            Assign(other);
        return *this;
    }
    virtual ~CHvValue() { Reset(); }

    virtual bool IsDifferent(const CHvValue& other) const { return !IsEqual(other); }
    // Same type and same value: types 0 and 1 by their four bytes, doubles by == (NaN
    // equals nothing), texts character by character (two empty texts are equal, an empty
    // one differs from one with a buffer), time stamps by their count; empties are equal.
    virtual bool IsEqual(const CHvValue& other) const;

    void SetBool(int flag);
    void SetInt(int32_t value);
    void SetDouble(double value);
    void SetFileTime(FILETIME time);
    // Type 3 with the text's first 65536 characters; null or "" keeps no buffer. When a
    // buffer cannot be had the value keeps what it held (or becomes the empty text).
    void SetText(const char16_t* text);
    // Takes the other's type and value; a value of no known type makes this one empty.
    void Assign(const CHvValue& other);
    // Frees the text and makes the value empty (type 6, all zero).
    void Reset();

    FILETIME GetFileTime() const;    // {0, 0} unless type 5
    const char16_t* GetText() const; // "" unless type 3 with a buffer

    uint8_t Type() const { return type_; }
    int32_t GetInt() const;                              // the first four value bytes
    double GetDouble() const;                            // the value bytes as a double
    const char16_t* TextBuffer() const { return text_; } // null for no buffer
    int32_t TextLength() const { return length_; }

private:
    void free_text();

    uint8_t type_ = hvdb_empty;
    unsigned char value_[8] = {};
    char16_t* text_ = nullptr;
    int32_t length_ = 0;
};
static_assert(sizeof(CHvValue) == 40);

// One column of an open cursor.
struct CColumnDef {
    HvADOText name;
    int32_t type = hvdb_text;
    int32_t size = 0;
    uint8_t flag = 0;
};
static_assert(sizeof(CColumnDef) == 24);

// What HvDBCursor_GetColumn fills for one column, made as the caller sets it before the
// call. Our library gives the column's name, type code, its declared size in characters
// (0 when the engine gives none) and flag 1 for a column that may hold NULL.
struct HvDBColumnInfo {
    HvADOText name;
    uint8_t type = hvdb_text;
    int32_t size = 256;
    uint8_t flag = 0;
};
static_assert(sizeof(HvDBColumnInfo) == 24);
static_assert(offsetof(HvDBColumnInfo, type) == 8 && offsetof(HvDBColumnInfo, size) == 12 &&
              offsetof(HvDBColumnInfo, flag) == 16);

// The settings of one connection, made with the values below, filled by ConfigLoad from
// a connection file and handed to Create. Only the library reads it; ours uses:
//   engine    "sqlite" or "postgresql" (empty: sqlite)
//   database  the SQLite file (full path), or the PostgreSQL database or "service=NAME"
//   user      the PostgreSQL user (empty: the login's)
//   host      the PostgreSQL host address or unix socket folder
//   port      the PostgreSQL port
//   connect_timeout_seconds
//   delimiters  0 for the engine's own, else the prefix character in the low 16 bits
//               and the suffix in the high 16, for table and column names alike
// The last three settings are kept as made; the library does not read them.
struct ConnectionConfig {
    HvADOText engine;
    HvADOText database;
    HvADOText user;
    HvADOText host{u"127.0.0.1"};
    int32_t port = 3997;
    int32_t connect_timeout_seconds = 120;
    int32_t delimiters = 0;
    int32_t unused_setting_1 = 2;
    int32_t unused_setting_2 = 5;
    int32_t unused_setting_3 = 180;
};
static_assert(sizeof(ConnectionConfig) == 56);
static_assert(offsetof(ConnectionConfig, port) == 32 &&
              offsetof(ConnectionConfig, unused_setting_3) == 52);

// The entry points, in the argument orders the wrappers pass. Arguments the wrappers
// pass as 0 are named "unused".
using HvDBHandle = uint32_t;

using HvDBConnectionCreateForm = int32_t(const ConnectionConfig* config, HvDBHandle* connection);
using HvDBConnectionOpenForm = int32_t(HvDBHandle connection);
using HvDBConnectionCloseForm = int32_t(HvDBHandle connection);
using HvDBConnectionDeleteForm = int32_t(HvDBHandle connection);
using HvDBConnectionIsOpenForm = int32_t(HvDBHandle connection);
using HvDBConnectionGetPropertyStringForm = int32_t(HvDBHandle connection, const char16_t* name,
                                                    char16_t* buffer, int32_t size);
using HvDBConnectionExecuteForm = int32_t(HvDBHandle connection, const char16_t* text,
                                          int32_t unused_1, int32_t unused_2, int32_t* count);
using HvDBConnectionGetLastErrorForm = int32_t(HvDBHandle connection, char16_t* buffer,
                                               int32_t size);
using HvDBConnectionConfigLoadForm = int32_t(ConnectionConfig* config, const char16_t* path,
                                             char16_t* error, int32_t size);

using HvDBCursorOpenTableForm = int32_t(HvDBHandle connection, const char16_t* table,
                                        const char16_t* condition, const char16_t* order,
                                        const char16_t* const* columns, int32_t column_count,
                                        int32_t unused_1, int32_t unused_2, int32_t max_rows,
                                        int32_t unused_3, HvDBHandle* cursor);
// read_only: nonzero asks that the statement be refused when it would change data.
using HvDBCursorOpenSQLForm = int32_t(HvDBHandle connection, const char16_t* text,
                                      int32_t read_only, int32_t unused_1, int32_t max_rows,
                                      int32_t unused_2, HvDBHandle* cursor);
using HvDBCursorPairForm = int32_t(HvDBHandle connection, HvDBHandle cursor);
using HvDBCursorCountForm = int32_t(HvDBHandle connection, HvDBHandle cursor, int32_t* count);
using HvDBCursorMoveToForm = int32_t(HvDBHandle connection, HvDBHandle cursor, int32_t row);
using HvDBCursorGetRowForm = int32_t(HvDBHandle connection, HvDBHandle cursor, CHvValue* values,
                                     int32_t count);
using HvDBCursorGetColumnForm = int32_t(HvDBHandle connection, HvDBHandle cursor, int32_t index,
                                        HvDBColumnInfo* column);
