// The PostgreSQL session of the SQL client library. Every query goes by the extended
// protocol (PQexecParams), which takes exactly one statement; a read-only one runs in a
// READ ONLY transaction, so the server refuses any change of data.
#include "siblings/sqlclient/sql_session.h"

#include "platform/text.h"
#include "platform/time_zone_database.h"
#include "siblings/sqlclient/iso_time.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Type numbers of the server's catalogue.
constexpr Oid bool_type = 16, int8_type = 20, int2_type = 21, int4_type = 23, float4_type = 700,
              float8_type = 701, numeric_type = 1700, timestamp_type = 1114,
              timestamptz_type = 1184;

uint8_t column_type(Oid type) {
    switch (type) {
    case bool_type:
        return hvdb_boolean;
    case int2_type:
    case int4_type:
        return hvdb_integer;
    // Wider numbers become doubles because integer cells are filled from 32 bits; a double holds
    // whole numbers exactly only up to 2^53.
    case int8_type:
    case float4_type:
    case float8_type:
    case numeric_type:
        return hvdb_double;
    case timestamp_type:
    case timestamptz_type:
        return hvdb_time_stamp;
    default:
        return hvdb_text;
    }
}

// Relies on results in text format, as query() asks for them. A time stamp that cannot be turned
// into a FILETIME ends up as the server's own text.
void fill_cell(const PGresult* result, int row, int column, CHvValue& cell) {
    // Tested first because PQgetvalue gives an empty string for a null, which would otherwise read
    // as false, 0 or an empty text.
    if (PQgetisnull(result, row, column)) {
        cell.Reset();
        return;
    }
    const char* text = PQgetvalue(result, row, column);
    const Oid type = PQftype(result, column);
    switch (column_type(type)) {
    case hvdb_boolean:
        cell.SetBool(text[0] == 't');
        return;
    case hvdb_integer:
        cell.SetInt(static_cast<int32_t>(std::strtol(text, nullptr, 10)));
        return;
    case hvdb_double:
        cell.SetDouble(std::strtod(text, nullptr));
        return;
    case hvdb_time_stamp: {
        FILETIME time{0, 0};
        // Values such as "infinity" or a date before 1601 fail to parse and are kept as text.
        if (type == timestamp_type && parse_iso_time(text, time)) {
            cell.SetFileTime(time);
            return;
        }
        // The session's zone is UTC, so a timestamptz text ends in "+00".
        std::string_view rest;
        // A timestamptz is stored as local civil time, whereas a plain timestamp above is stored
        // unshifted.
        FILETIME local{0, 0};
        if (type == timestamptz_type && parse_iso_time(text, time, &rest) && rest == "+00" &&
            platform::local_zone_utc_to_local(time, local)) {
            cell.SetFileTime(local);
            return;
        }
        break;
    }
    default:
        break;
    }
    cell.SetText(platform::utf8_to_utf16(text).c_str());
}

// Prefers the result's message and falls back on the connection's, which also covers a null
// result. It must run before the result is cleared or the connection finished.
std::string error_of(PGconn* connection, const PGresult* result) {
    const char* message = result != nullptr ? PQresultErrorMessage(result) : "";
    std::string text = message != nullptr && message[0] != 0 ? message : PQerrorMessage(connection);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Closed connections kept for the next open of the same connection settings, since a
// statement function opens a connection per call and a new one costs milliseconds of
// log-on. A connection comes back only when it is sound and idle (no transaction open),
// with its session reset (DISCARD ALL: settings back to those of its start, temporary
// tables and prepared statements gone); one taken out must answer an empty query first,
// so a connection the server dropped meanwhile is closed and a new one made.
class CConnectionPool {
public:
    static CConnectionPool& Instance() {
        static CConnectionPool pool;
        return pool;
    }
    ~CConnectionPool() {
        for (auto& [key, connection] : idle_)
            PQfinish(connection);
    }

    // Hands over ownership of an idle connection, or returns null when none is left under the key.
    // Connections that fail the probe are closed and the next one is tried.
    PGconn* Take(const std::string& key) {
        for (;;) {
            PGconn* connection = nullptr;
            {
                // The lock covers only the map. The connection leaves the map before the probe, so
                // no other thread can get it, and the wait for the server holds nobody up.
                std::lock_guard<std::mutex> hold(lock_);
                const auto found = idle_.find(key);
                if (found == idle_.end())
                    return nullptr;
                connection = found->second;
                idle_.erase(found);
            }
            PGresult* probe = PQexec(connection, "");
            const bool answers = PQresultStatus(probe) == PGRES_EMPTY_QUERY;
            PQclear(probe);
            if (answers && PQtransactionStatus(connection) == PQTRANS_IDLE)
                return connection;
            PQfinish(connection);
        }
    }

    // Takes ownership in every case: the connection ends up either in the pool or closed.
    void Give(const std::string& key, PGconn* connection) {
        bool kept = false;
        // DISCARD ALL cannot run inside a transaction block, so a connection with an open
        // transaction is closed instead.
        if (PQstatus(connection) == CONNECTION_OK &&
            PQtransactionStatus(connection) == PQTRANS_IDLE) {
            PGresult* reset = PQexec(connection, "DISCARD ALL");
            const bool was_reset = PQresultStatus(reset) == PGRES_COMMAND_OK;
            PQclear(reset);
            std::lock_guard<std::mutex> hold(lock_);
            // The limit counts the idle connections of all keys together; with 16 kept, the next
            // one returned is closed.
            if (was_reset && idle_.size() < largest_pool) {
                idle_.emplace(key, connection);
                kept = true;
            }
        }
        if (!kept)
            PQfinish(connection);
    }

private:
    static constexpr size_t largest_pool = 16;
    std::mutex lock_;
    // A multimap, since several connections with the same settings can be idle at once.
    std::multimap<std::string, PGconn*> idle_;
};

class CPostgresqlSession final : public CSqlSession {
public:
    CPostgresqlSession(PGconn* connection, std::string pool_key)
        : connection_(connection), pool_key_(std::move(pool_key)) {}
    // The session does not close its connection; the pool decides whether to keep it.
    ~CPostgresqlSession() override { CConnectionPool::Instance().Give(pool_key_, connection_); }

    bool execute(const std::string& sql, int64_t& changed, std::string& error) override {
        changed = 0;
        // PQexec accepts several statements in one text and returns the last result, so `changed`
        // then speaks for the last statement only.
        PGresult* result = PQexec(connection_, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        const bool ran = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (ran) {
            const char* count = PQcmdTuples(result);
            // The count is an empty text for commands without one, such as CREATE TABLE, and is
            // then taken as 0.
            changed = count != nullptr && count[0] != 0 ? std::strtoll(count, nullptr, 10) : 0;
        } else {
            error = error_of(connection_, result);
        }
        PQclear(result);
        return ran;
    }

    bool query(const std::string& sql, bool read_only, int max_rows, CSqlResult& result,
               std::string& error) override {
        result = CSqlResult();
        if (read_only && !run("BEGIN READ ONLY", error))
            return false;
        // No parameters are passed, and the final 0 asks for text results, which fill_cell depends
        // on.
        PGresult* rows =
            PQexecParams(connection_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(rows);
        const bool read = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
        if (read) {
            const int columns = PQnfields(rows);
            for (int c = 0; c < columns; ++c)
                result.columns.push_back(
                    {platform::utf8_to_utf16(PQfname(rows, c)), column_type(PQftype(rows, c))});
            // A `max_rows` of 0 or less means no limit. The server's whole result has already
            // arrived, so the limit only saves copying.
            int count = PQntuples(rows);
            if (max_rows > 0 && count > max_rows)
                count = max_rows;
            // Cells lie row by row: with 3 columns, row 2 and column 1 is cell 2 * 3 + 1 = 7. A
            // statement that returns no rows leaves the list empty.
            result.cells.resize(static_cast<size_t>(count) * static_cast<size_t>(columns));
            for (int r = 0; r < count; ++r) {
                for (int c = 0; c < columns; ++c)
                    fill_cell(rows, r, c,
                              result.cells[static_cast<size_t>(r) * static_cast<size_t>(columns) +
                                           static_cast<size_t>(c)]);
            }
        } else {
            error = error_of(connection_, rows);
        }
        PQclear(rows);
        if (read_only) {
            // Kept apart so that a failed ROLLBACK does not overwrite the error of the query
            // itself.
            std::string end_error;
            // The transaction is ended after a failed query too; left open, it would make the
            // server refuse later statements and keep the connection out of the pool. A failed
            // COMMIT discards the rows already read.
            if (!run(read ? "COMMIT" : "ROLLBACK", end_error) && read) {
                error = end_error;
                result = CSqlResult();
                return false;
            }
        }
        return read;
    }

    // For commands that return no rows; a result with rows counts as a failure here.
    bool run(const char* sql, std::string& error) {
        PGresult* result = PQexec(connection_, sql);
        const bool ran = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ran)
            error = error_of(connection_, result);
        PQclear(result);
        return ran;
    }

private:
    PGconn* connection_;
    // Must stay the key built from the opening settings, or the connection would be handed to an
    // open with different ones.
    const std::string pool_key_;
};

} // namespace

std::unique_ptr<CSqlSession> open_postgresql_session(const std::string& database,
                                                     const std::string& host, int port,
                                                     const std::string& user, int connect_seconds,
                                                     std::string& error) {
    // Both lists only borrow their texts, so the strings they point into must outlive the connect
    // call.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    const std::string port_text = std::to_string(port);
    // Negative values become 0, which libpq takes as waiting without limit.
    const std::string timeout_text = std::to_string(connect_seconds > 0 ? connect_seconds : 0);
    const std::string_view service_prefix = "service=";
    const bool service = database.compare(0, service_prefix.size(), service_prefix) == 0;
    const std::string service_name = service ? database.substr(service_prefix.size()) : "";
    // "service=plant" passes only the service name "plant"; host and port are left out because
    // they would override the service's entries.
    if (service) {
        keywords.push_back("service");
        values.push_back(service_name.c_str());
    } else {
        keywords.push_back("dbname");
        values.push_back(database.c_str());
        keywords.push_back("host");
        values.push_back(host.c_str());
        keywords.push_back("port");
        values.push_back(port_text.c_str());
    }
    // An empty user is left out so that libpq finds its own default.
    if (!user.empty()) {
        keywords.push_back("user");
        values.push_back(user.c_str());
    }
    keywords.push_back("connect_timeout");
    values.push_back(timeout_text.c_str());
    keywords.push_back("options");
    // fill_cell accepts a timestamptz only with the offset "+00". Being a start option, the
    // setting also survives the pool's DISCARD ALL.
    values.push_back("-c TimeZone=UTC");
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    std::string pool_key;
    // Every setting goes into the key, the time-out included, so opens that differ only in that do
    // not share connections.
    for (size_t at = 0; keywords[at] != nullptr; ++at)
        pool_key.append(keywords[at]).append("=").append(values[at]).append("\n");
    if (PGconn* pooled = CConnectionPool::Instance().Take(pool_key))
        return std::make_unique<CPostgresqlSession>(pooled, std::move(pool_key));
    // expand_dbname 0: the database is a name, never a connection text of its own.
    PGconn* connection = PQconnectdbParams(keywords.data(), values.data(), 0);
    // libpq returns null only when it cannot allocate the connection; other failures give an
    // object that must still be finished.
    if (connection == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    if (PQstatus(connection) != CONNECTION_OK) {
        error = error_of(connection, nullptr);
        PQfinish(connection);
        return nullptr;
    }
    return std::make_unique<CPostgresqlSession>(connection, std::move(pool_key));
}
