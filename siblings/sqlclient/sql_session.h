// The engine side of the SQL client library: one session on one database, which runs
// data-changing statements and reads a query's rows whole into a result. It knows the
// value records of the library's interface but nothing of handles or entry points, and
// calls nothing of the runtime. A session is used by one thread at a time.
#pragma once

#include "platform/sql_client_api.h"

#include <memory>
#include <string>
#include <vector>

// The rows of one query, read whole at open (at most the maximum asked for).
struct CSqlResult {
    struct CColumn {
        std::u16string name;
        uint8_t type = hvdb_text;
    };
    std::vector<CColumn> columns;
    std::vector<CHvValue> cells; // row after row, columns.size() each

    int row_count() const {
        return columns.empty() ? 0 : static_cast<int>(cells.size() / columns.size());
    }
};

class CSqlSession {
public:
    virtual ~CSqlSession() = default;

    // Runs the text's statements; `changed` gets the rows they changed. False with
    // `error` set when one failed.
    virtual bool execute(const std::string& sql, int64_t& changed, std::string& error) = 0;

    // Runs one query and reads up to `max_rows` rows (all for 0 or less). With
    // `read_only` the engine refuses a statement that would change data, and a text of
    // more than one statement is refused. False with `error` set.
    virtual bool query(const std::string& sql, bool read_only, int max_rows, CSqlResult& result,
                       std::string& error) = 0;
};

// Opens an existing SQLite file (never creates one), waiting up to `busy_seconds` for a
// writer of another connection; null with `error` set.
std::unique_ptr<CSqlSession> open_sqlite_session(const std::string& path, int busy_seconds,
                                                 std::string& error);

// Connects to PostgreSQL: `database` is a database name or "service=NAME"; host, port,
// user (empty: the login's) and the connect time-out as given. No password is passed:
// libpq reads the user's password file (only when owner-readable), service file or
// environment. Null with `error` set.
std::unique_ptr<CSqlSession> open_postgresql_session(const std::string& database,
                                                     const std::string& host, int port,
                                                     const std::string& user, int connect_seconds,
                                                     std::string& error);
