// The PostgreSQL engine: one libpq connection, statements prepared once per connection
// under names of their own, every parameter sent as text (the server takes its type from
// the column it meets) and results read as text.
#include "siblings/ado/database_engine.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Whether the parsed connection text names a password.
bool holds_password(const std::string& connection_text) {
    // Parsing fills in no defaults, so a password that libpq would take from the environment or
    // the password file is not counted here.
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection_text.c_str(), &message);
    if (options == nullptr) {
        PQfreemem(message);
        return false; // the connect reports the bad text
    }
    bool found = false;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        // The list names every option libpq knows, given or not, so only a non-null value shows
        // that the text set it; a password written out as empty counts too.
        if (std::string_view(option->keyword) == "password" && option->val != nullptr)
            found = true;
    }
    PQconninfoFree(options);
    return found;
}

// The result's own message comes first; without one the connection's latest message is used, as
// for a failed connect. Call it before clearing the result or finishing the connection, which own
// these texts.
std::string result_error(PGconn* connection, const PGresult* result) {
    const char* message = result != nullptr ? PQresultErrorMessage(result) : "";
    if (message == nullptr || *message == 0)
        message = PQerrorMessage(connection);
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The parameters as libpq takes them: texts, null pointers for nulls.
class CTextParameters {
public:
    explicit CTextParameters(const std::vector<CDatabaseCell>& cells) {
        texts_.reserve(cells.size());
        for (const CDatabaseCell& cell : cells)
            texts_.push_back(as_text(cell));
        // Pointers are taken once every text is in place, since a growing vector would move its
        // strings. Both lists keep one entry per cell: a null cell has an empty text too, and only
        // its null pointer tells it from a real empty text.
        for (size_t i = 0; i < cells.size(); ++i)
            pointers_.push_back(cells[i].kind == CDatabaseCell::Kind::null ? nullptr
                                                                           : texts_[i].c_str());
    }
    int count() const { return static_cast<int>(pointers_.size()); }
    const char* const* values() const { return pointers_.data(); }

private:
    static std::string as_text(const CDatabaseCell& cell) {
        switch (cell.kind) {
        case CDatabaseCell::Kind::integer:
            return std::to_string(cell.integer);
        case CDatabaseCell::Kind::real: {
            // Seventeen significant digits bring a finite double back unchanged: 0.1 is sent as
            // 0.10000000000000001. The longest form, such as -2.2250738585072014e-308, has 24
            // characters and fits the buffer.
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", cell.real);
            return buffer;
        }
        case CDatabaseCell::Kind::text:
            return cell.text;
        case CDatabaseCell::Kind::null:
            break;
        }
        return {};
    }

    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
};

// Owns a result that libpq has already received whole, so stepping through it sends nothing to the
// server and other statements may run on the connection meanwhile.
class CPostgresRows final : public CDatabaseRows {
public:
    CPostgresRows(PGresult* result, std::vector<CDatabaseColumnType> types)
        : result_(result), types_(std::move(types)), rows_(PQntuples(result)) {}
    ~CPostgresRows() override { PQclear(result_); }

    bool next(std::vector<CDatabaseCell>& row) override {
        if (next_row_ >= rows_)
            return false;
        // The requested types, not the result, set the width of the row; a type beyond the
        // result's columns reads as null.
        row.resize(types_.size());
        for (size_t i = 0; i < types_.size(); ++i)
            read_cell(next_row_, static_cast<int>(i), types_[i], row[i]);
        ++next_row_;
        return true;
    }

private:
    void read_cell(int row, int column, CDatabaseColumnType type, CDatabaseCell& cell) const {
        cell.text.clear();
        if (column >= PQnfields(result_) || PQgetisnull(result_, row, column)) {
            cell.kind = CDatabaseCell::Kind::null;
            return;
        }
        const char* text = PQgetvalue(result_, row, column);
        switch (type) {
        case CDatabaseColumnType::integer:
        case CDatabaseColumnType::big_integer:
            cell.kind = CDatabaseCell::Kind::integer;
            cell.integer = std::strtoll(text, nullptr, 10);
            break;
        case CDatabaseColumnType::real:
            cell.kind = CDatabaseCell::Kind::real;
            cell.real = std::strtod(text, nullptr);
            break;
        case CDatabaseColumnType::text:
            cell.kind = CDatabaseCell::Kind::text;
            cell.text.assign(text, static_cast<size_t>(PQgetlength(result_, row, column)));
            break;
        }
    }

    PGresult* result_;
    std::vector<CDatabaseColumnType> types_;
    int rows_;
    int next_row_ = 0;
};

class CPostgresConnection final : public CDatabaseConnection {
public:
    explicit CPostgresConnection(PGconn* connection) : connection_(connection) {}
    ~CPostgresConnection() override { PQfinish(connection_); }

    std::string placeholder(int index) const override { return "$" + std::to_string(index); }

    bool execute(const std::string& sql, const std::vector<CDatabaseCell>& parameters,
                 int64_t* changed, std::string& error) override {
        PGresult* result = run(sql, parameters, error);
        if (result == nullptr)
            return false;
        // PQcmdTuples gives the count as text, empty for commands that count nothing: "3" after an
        // update of three rows becomes 3, and CREATE TABLE gives 0.
        if (changed != nullptr)
            *changed = std::strtoll(PQcmdTuples(result), nullptr, 10);
        PQclear(result);
        return true;
    }

    std::unique_ptr<CDatabaseRows> query(const std::string& sql,
                                         const std::vector<CDatabaseCell>& parameters,
                                         const std::vector<CDatabaseColumnType>& types,
                                         std::string& error) override {
        PGresult* result = run(sql, parameters, error);
        if (result == nullptr)
            return nullptr;
        return std::make_unique<CPostgresRows>(result, types);
    }

    bool table_exists(const std::string& table, std::string& error) override {
        // to_regclass takes a name as SQL would read it, so the name is quoted first.
        auto rows = query("SELECT to_regclass($1) IS NOT NULL",
                          {CDatabaseCell::from_text(quote_identifier(table))},
                          {CDatabaseColumnType::text}, error);
        // The server writes a boolean as "t" or "f", which is why the column is read as text. A
        // failed query and a missing table both give false; only the failure sets `error`.
        std::vector<CDatabaseCell> row;
        return rows != nullptr && rows->next(row) && row[0].text == "t";
    }

    bool reachable() override {
        // PQstatus is libpq's own record of the connection and costs no round trip. PQreset
        // connects again with the same settings and waits for the outcome.
        if (PQstatus(connection_) == CONNECTION_OK)
            return true;
        PQreset(connection_);
        statements_.clear(); // a new session has none of them
        return PQstatus(connection_) == CONNECTION_OK;
    }

private:
    // Runs the statement prepared under its own name; the result, or null with `error`.
    PGresult* run(const std::string& sql, const std::vector<CDatabaseCell>& parameters,
                  std::string& error) {
        // The SQL text is the key, so values belong in the parameters: a text with values written
        // into it would leave another prepared statement on the server for each value.
        auto found = statements_.find(sql);
        if (found == statements_.end()) {
            const std::string name = "vx" + std::to_string(next_statement_++);
            PGresult* prepared = PQprepare(connection_, name.c_str(), sql.c_str(), 0, nullptr);
            // A null result counts as a fatal error here, and PQclear accepts it. A statement that
            // failed to prepare is not remembered, so its next use tries again under a new number.
            const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
            if (!ok)
                error = result_error(connection_, prepared);
            PQclear(prepared);
            if (!ok)
                return nullptr;
            found = statements_.emplace(sql, name).first;
        }
        const CTextParameters texts(parameters);
        PGresult* result = PQexecPrepared(connection_, found->second.c_str(), texts.count(),
                                          texts.values(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        // Both statuses are successes, so `execute` also takes statements that return rows. The
        // caller then owns the result and must clear it.
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return result;
        error = result_error(connection_, result);
        PQclear(result);
        return nullptr;
    }

    PGconn* connection_;
    std::map<std::string, std::string> statements_;
    int next_statement_ = 1;
};

} // namespace

std::unique_ptr<CDatabaseConnection> open_postgresql_connection(const std::string& connection_text,
                                                                int connect_seconds,
                                                                std::string& error) {
    if (holds_password(connection_text)) {
        error = "the connection text holds a password; keep it in the password file";
        return nullptr;
    }
    const std::string timeout = std::to_string(connect_seconds > 0 ? connect_seconds : 0);
    // The two arrays pair up by index and end with a null. A later keyword wins over the expanded
    // text, so this timeout and encoding replace any the text sets. A timeout of 0 waits without
    // limit.
    const char* keywords[] = {"dbname", "connect_timeout", "client_encoding", nullptr};
    const char* values[] = {connection_text.c_str(), timeout.c_str(), "UTF8", nullptr};
    // expand_dbname: the text in "dbname" is read as a whole connection text or URI.
    PGconn* connection = PQconnectdbParams(keywords, values, 1);
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
        // A failed connect still gives an object that holds the message and must be finished; it
        // is null only when memory ran out, and PQfinish accepts that.
        error = connection != nullptr ? result_error(connection, nullptr) : "out of memory";
        PQfinish(connection);
        return nullptr;
    }
    return std::make_unique<CPostgresConnection>(connection);
}
