// The engine layer under our database library: a connection to one SQLite file or one
// PostgreSQL server, running SQL texts made by the library with every value bound as a
// parameter. It knows nothing of the library's records or entry points (the SQL client
// library can share it) and calls nothing of the runtime. A connection is used by one
// thread at a time (the library's callers serialise their use of a handle).
//
//   auto connection = open_sqlite_connection("/app/config/history.db", 120, error);
//   connection->execute("DELETE FROM \"t\" WHERE \"a\" = " + connection->placeholder(1),
//                       {CDatabaseCell::from_integer(5)}, &changed, error);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One parameter or result cell. Texts are UTF-8.
struct CDatabaseCell {
    enum class Kind { null, integer, real, text };
    Kind kind = Kind::null;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;

    static CDatabaseCell from_integer(int64_t value) {
        CDatabaseCell cell;
        cell.kind = Kind::integer;
        cell.integer = value;
        return cell;
    }
    static CDatabaseCell from_real(double value) {
        CDatabaseCell cell;
        cell.kind = Kind::real;
        cell.real = value;
        return cell;
    }
    static CDatabaseCell from_text(std::string value) {
        CDatabaseCell cell;
        cell.kind = Kind::text;
        cell.text = std::move(value);
        return cell;
    }
};

// The column types the engine makes tables with.
enum class CDatabaseColumnType { integer, real, text, big_integer };

// The rows of one query, read forward once. Each cell comes as the column's type asks
// (`integer`/`big_integer` as integers, `real` as reals, `text` as texts; null as null).
class CDatabaseRows {
public:
    virtual ~CDatabaseRows() = default;
    // Fills `row` with the next row's cells; false at the end or on an error.
    virtual bool next(std::vector<CDatabaseCell>& row) = 0;
};

class CDatabaseConnection {
public:
    virtual ~CDatabaseConnection() = default;

    // The text of parameter `index` (1-based) in this engine's SQL.
    virtual std::string placeholder(int index) const = 0;

    // Runs a statement that returns no rows; `changed` (may be null) gets the rows it
    // changed. False with `error` set when it failed.
    virtual bool execute(const std::string& sql, const std::vector<CDatabaseCell>& parameters,
                         int64_t* changed, std::string& error) = 0;

    // Runs a query whose result columns have `types`; null with `error` set when it failed.
    virtual std::unique_ptr<CDatabaseRows> query(const std::string& sql,
                                                 const std::vector<CDatabaseCell>& parameters,
                                                 const std::vector<CDatabaseColumnType>& types,
                                                 std::string& error) = 0;

    // Whether the table exists (name as written, not quoted).
    virtual bool table_exists(const std::string& table, std::string& error) = 0;

    // Whether the connection still reaches its database (trying once to reconnect).
    virtual bool reachable() = 0;
};

// The SQL type name of a column type: both engines take the same names.
inline const char* column_type_name(CDatabaseColumnType type) {
    switch (type) {
    case CDatabaseColumnType::integer:
        return "INTEGER";
    case CDatabaseColumnType::real:
        return "DOUBLE PRECISION";
    case CDatabaseColumnType::text:
        return "TEXT";
    case CDatabaseColumnType::big_integer:
        return "BIGINT";
    }
    return "TEXT";
}

// An SQL identifier quoted: in double quotes, inner double quotes doubled. A name holding
// a NUL is cut there.
std::string quote_identifier(std::string_view name);

// Opens an existing SQLite file (never creates one) in WAL mode, waiting up to
// `busy_seconds` for a writer of another connection; null with `error` set otherwise.
std::unique_ptr<CDatabaseConnection> open_sqlite_connection(const std::string& path,
                                                            int busy_seconds, std::string& error);

// Connects to PostgreSQL with a connection text ("service=name", "host=... dbname=..." or
// a URI). A text that holds a password is refused: passwords come from the server's
// password file or service file. `connect_seconds` bounds the connect.
std::unique_ptr<CDatabaseConnection> open_postgresql_connection(const std::string& connection_text,
                                                                int connect_seconds,
                                                                std::string& error);
