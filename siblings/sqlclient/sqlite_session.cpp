// The SQLite session of the SQL client library. A read-only query runs with
// PRAGMA query_only on and an authorizer that refuses ATTACH, DETACH and PRAGMA, must be
// one statement, and must be one that sqlite3_stmt_readonly passes.
#include "siblings/sqlclient/sql_session.h"

#include "platform/text.h"
#include "siblings/sqlclient/iso_time.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// What the declared type of a column makes of its cells; `none` when the column has no
// declared type (an expression), whose cells go by their own storage.
enum class CDeclared { none, boolean, integer, real, time_stamp, text };

// The order of the tests matters, as the names overlap. Only the part before "(" counts:
// DECIMAL(10,2) is looked up as DECIMAL and gives real, VARCHAR(20) matches nothing and gives
// text.
CDeclared declared_kind(const char* declared) {
    if (declared == nullptr || declared[0] == 0)
        return CDeclared::none;
    std::string upper;
    for (const char* c = declared; *c != 0 && *c != '('; ++c)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // A blank before the bracket, as in NUMERIC (10), would otherwise defeat the whole-word
    // comparisons below.
    while (!upper.empty() && upper.back() == ' ')
        upper.pop_back();
    if (upper.find("BOOL") != std::string::npos)
        return CDeclared::boolean;
    // Tested before INT, which both names contain. An integer cell holds 32 bits, so a 64-bit
    // column is given as double throughout and its whole numbers do not change type from row to
    // row.
    if (upper == "BIGINT" || upper == "INT8")
        return CDeclared::real;
    if (upper.find("INT") != std::string::npos)
        return CDeclared::integer;
    if (upper == "DATE" || upper == "DATETIME" || upper == "TIMESTAMP")
        return CDeclared::time_stamp;
    if (upper.find("REAL") != std::string::npos || upper.find("DOUB") != std::string::npos ||
        upper.find("FLOA") != std::string::npos || upper == "NUMERIC" || upper == "DECIMAL")
        return CDeclared::real;
    return CDeclared::text;
}

std::u16string column_text(sqlite3_stmt* statement, int column) {
    // The text is fetched before its length, since sqlite3_column_bytes then measures the UTF-8
    // form just made. A null pointer comes with a length of 0.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return platform::utf8_to_utf16(
        std::string_view(bytes != nullptr ? bytes : "", static_cast<size_t>(size)));
}

void fill_cell(sqlite3_stmt* statement, int column, CDeclared declared, CHvValue& cell) {
    // Read before any text conversion, because SQLite leaves the type undefined once a conversion
    // has happened.
    const int storage = sqlite3_column_type(statement, column);
    if (storage == SQLITE_NULL) {
        cell.Reset();
        return;
    }
    // 2147483647 still fits an integer cell; 2147483648 goes over as a double.
    const auto integer_cell = [&] {
        const sqlite3_int64 value = sqlite3_column_int64(statement, column);
        if (value >= INT32_MIN && value <= INT32_MAX)
            cell.SetInt(static_cast<int32_t>(value));
        else
            cell.SetDouble(static_cast<double>(value));
    };
    switch (declared) {
    case CDeclared::boolean:
        cell.SetBool(sqlite3_column_int64(statement, column) != 0);
        return;
    case CDeclared::integer:
        // SQLite lets a column hold values of other types. One that does not suit the declared
        // type leaves the switch and is passed on by its storage below.
        if (storage == SQLITE_INTEGER)
            return integer_cell();
        break;
    case CDeclared::real:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
            cell.SetDouble(sqlite3_column_double(statement, column));
            return;
        }
        break;
    case CDeclared::time_stamp: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        FILETIME time{0, 0};
        // A text that does not parse as a time is kept as text instead of being lost.
        if (storage == SQLITE_TEXT && text != nullptr && parse_iso_time(text, time)) {
            cell.SetFileTime(time);
            return;
        }
        break;
    }
    case CDeclared::text:
        cell.SetText(column_text(statement, column).c_str());
        return;
    case CDeclared::none:
        break;
    }
    // By the cell's own storage.
    if (storage == SQLITE_INTEGER)
        integer_cell();
    else if (storage == SQLITE_FLOAT)
        cell.SetDouble(sqlite3_column_double(statement, column));
    else
        cell.SetText(column_text(statement, column).c_str());
}

uint8_t column_type(CDeclared declared) {
    switch (declared) {
    case CDeclared::boolean:
        return hvdb_boolean;
    case CDeclared::integer:
        return hvdb_integer;
    case CDeclared::real:
        return hvdb_double;
    case CDeclared::time_stamp:
        return hvdb_time_stamp;
    // A column without a declared type is announced as text, though fill_cell may give its cells
    // numbers.
    default:
        return hvdb_text;
    }
}

// Whether only blanks, comments and ";" remain of a text.
bool only_blanks_and_comments(std::string_view rest) {
    while (!rest.empty()) {
        const char c = rest[0];
        if (c == ';' || std::isspace(static_cast<unsigned char>(c))) {
            rest.remove_prefix(1);
        } else if (rest.substr(0, 2) == "--") {
            const size_t end = rest.find('\n');
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        } else if (rest.substr(0, 2) == "/*") {
            const size_t end = rest.find("*/", 2);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        } else {
            return false;
        }
    }
    return true;
}

// Owns the database handle and closes it. The authorizer keeps a pointer to this object, so the
// object must stay at one address; open_sqlite_session holds it by unique_ptr.
class CSqliteSession final : public CSqlSession {
public:
    explicit CSqliteSession(sqlite3* database) : database_(database) {
        sqlite3_set_authorizer(database_, &CSqliteSession::authorize, this);
    }
    ~CSqliteSession() override { sqlite3_close_v2(database_); }

    // Each round compiles one statement, runs it to its end and continues at the tail. No
    // transaction is added around them, so a failing second statement does not undo the first.
    bool execute(const std::string& sql, int64_t& changed, std::string& error) override {
        changed = 0;
        const char* rest = sql.c_str();
        while (*rest != 0) {
            sqlite3_stmt* statement = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(database_, rest, -1, &statement, &tail) != SQLITE_OK) {
                error = sqlite3_errmsg(database_);
                return false;
            }
            rest = tail;
            if (statement == nullptr)
                continue; // blanks or a comment
            int status = SQLITE_ROW;
            while (status == SQLITE_ROW)
                status = sqlite3_step(statement);
            const bool changes_data = sqlite3_stmt_readonly(statement) == 0;
            sqlite3_finalize(statement);
            if (status != SQLITE_DONE) {
                error = sqlite3_errmsg(database_);
                return false;
            }
            // sqlite3_changes64 keeps its value across a SELECT, so after an UPDATE of 3 rows a
            // following SELECT would add the 3 again.
            if (changes_data)
                changed += sqlite3_changes64(database_);
        }
        return true;
    }

    bool query(const std::string& sql, bool read_only, int max_rows, CSqlResult& result,
               std::string& error) override {
        result = CSqlResult();
        if (read_only && sqlite3_exec(database_, "PRAGMA query_only = 1", nullptr, nullptr,
                                      nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(database_);
            return false;
        }
        read_only_ = read_only;
        const bool read = read_rows(sql, read_only, max_rows, result, error);
        read_only_ = false;
        if (read_only)
            sqlite3_exec(database_, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
        return read;
    }

private:
    static int authorize(void* data, int action, const char*, const char*, const char*,
                         const char*) {
        const auto* session = static_cast<const CSqliteSession*>(data);
        if (session->read_only_ &&
            (action == SQLITE_ATTACH || action == SQLITE_DETACH || action == SQLITE_PRAGMA))
            return SQLITE_DENY;
        return SQLITE_OK;
    }

    bool read_rows(const std::string& sql, bool read_only, int max_rows, CSqlResult& result,
                   std::string& error) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, &tail) != SQLITE_OK) {
            error = sqlite3_errmsg(database_);
            return false;
        }
        if (statement == nullptr) {
            error = "The text holds no statement";
            return false;
        }
        if (read_only && !only_blanks_and_comments(tail)) {
            sqlite3_finalize(statement);
            error = "A read-only query takes one statement only";
            return false;
        }
        const int columns = sqlite3_column_count(statement);
        std::vector<CDeclared> declared(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            declared[static_cast<size_t>(c)] = declared_kind(sqlite3_column_decltype(statement, c));
            const char* name = sqlite3_column_name(statement, c);
            result.columns.push_back({platform::utf8_to_utf16(name != nullptr ? name : ""),
                                      column_type(declared[static_cast<size_t>(c)])});
        }
        const bool changes_data = sqlite3_stmt_readonly(statement) == 0;
        int status = SQLITE_ROW;
        int rows = 0;
        // The limit is tested before the step: with max_rows 2 and 5 matching rows the loop steps
        // twice and leaves with status still SQLITE_ROW, which therefore counts as success below.
        while ((max_rows <= 0 || rows < max_rows) &&
               (status = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                result.cells.emplace_back();
                fill_cell(statement, c, declared[static_cast<size_t>(c)], result.cells.back());
            }
            ++rows;
        }
        if (status != SQLITE_ROW && status != SQLITE_DONE) {
            error = sqlite3_errmsg(database_);
            sqlite3_finalize(statement);
            // Rows read before the failure are dropped, so a failed query hands back an empty
            // result.
            result = CSqlResult();
            return false;
        }
        sqlite3_finalize(statement);
        if (read_only && changes_data) {
            // query_only has kept the data as it was; the statement is still refused.
            error = "A read-only query may not change data";
            result = CSqlResult();
            return false;
        }
        return true;
    }

    sqlite3* database_;
    bool read_only_ = false;
};

} // namespace

std::unique_ptr<CSqlSession> open_sqlite_session(const std::string& path, int busy_seconds,
                                                 std::string& error) {
    sqlite3* database = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    const int status = sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr);
    if (status != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message and must be closed; with
        // no handle the status code supplies the text, and closing null does nothing.
        error = database != nullptr ? sqlite3_errmsg(database) : sqlite3_errstr(status);
        sqlite3_close_v2(database);
        return nullptr;
    }
    // Seconds to milliseconds: 5 becomes 5000. Zero or less turns waiting off, and a locked
    // database is reported at once.
    sqlite3_busy_timeout(database, busy_seconds > 0 ? busy_seconds * 1000 : 0);
    return std::make_unique<CSqliteSession>(database);
}
