// The SQLite engine: one sqlite3 connection in WAL mode with a cache of prepared
// statements keyed by their SQL text. Writes outside a transaction commit one by one;
// with synchronous=NORMAL a committed row survives the process being killed at any point
// (the WAL is on disk before the write returns), and the file opens cleanly afterwards.
#include "siblings/ado/database_engine.h"

#include <sqlite3.h>

#include <unordered_map>

namespace {

class CSqliteRows;

class CSqliteConnection final : public CDatabaseConnection {
public:
    explicit CSqliteConnection(sqlite3* database) : database_(database) {}
    ~CSqliteConnection() override {
        // Row sets use the statements of this cache without owning them, so they must be gone
        // before the connection is.
        for (auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        sqlite3_close_v2(database_);
    }

    std::string placeholder(int index) const override { return "?" + std::to_string(index); }

    bool execute(const std::string& sql, const std::vector<CDatabaseCell>& parameters,
                 int64_t* changed, std::string& error) override {
        sqlite3_stmt* statement = prepared(sql, parameters, error, true);
        if (statement == nullptr)
            return false;
        int status;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        // Resetting ends the statement, so that it holds no lock while it waits in the cache. The
        // bindings must be cleared as well: they point into the caller's texts, which may be gone
        // before the next use.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (status != SQLITE_DONE) {
            error = sqlite3_errmsg(database_);
            return false;
        }
        // The count belongs to the connection's latest insert, update or delete; another kind of
        // statement leaves the older count standing, so ask for it only after one of these.
        if (changed != nullptr)
            *changed = sqlite3_changes64(database_);
        return true;
    }

    std::unique_ptr<CDatabaseRows> query(const std::string& sql,
                                         const std::vector<CDatabaseCell>& parameters,
                                         const std::vector<CDatabaseColumnType>& types,
                                         std::string& error) override;

    // SQLite takes table names ignoring the letter case of ASCII letters; so does this.
    bool table_exists(const std::string& table, std::string& error) override {
        auto rows =
            query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                  {CDatabaseCell::from_text(table)}, {CDatabaseColumnType::integer}, error);
        // A row, whatever it holds, means the table is there. No row gives false, and so does a
        // query that could not be prepared, which also sets `error`.
        std::vector<CDatabaseCell> row;
        return rows != nullptr && rows->next(row);
    }

    bool reachable() override { return true; }

    // The statement of `sql` from the cache (prepared on first use), reset and bound.
    // Texts are copied unless `borrow_texts`: a statement run to its end before the
    // parameters go may read them in place.
    sqlite3_stmt* prepared(const std::string& sql, const std::vector<CDatabaseCell>& parameters,
                           std::string& error, bool borrow_texts = false) {
        // The lookup inserts a null for a new text, and the reference lets the prepare fill it in
        // place. Equal SQL texts share one statement: running it again resets a row set still open
        // on it, so finish with those rows first.
        sqlite3_stmt*& statement = statements_[sql];
        if (statement == nullptr &&
            sqlite3_prepare_v3(database_, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(database_);
            // Removes the entry that stayed null; `statement` refers into it and must not be read
            // after this.
            statements_.erase(sql);
            return nullptr;
        }
        sqlite3_reset(statement);
        // SQLite counts parameters from 1, so parameters[0] goes to ?1, in step with
        // `placeholder`.
        for (size_t i = 0; i < parameters.size(); ++i)
            bind(statement, static_cast<int>(i + 1), parameters[i], borrow_texts);
        return statement;
    }

private:
    static void bind(sqlite3_stmt* statement, int index, const CDatabaseCell& cell,
                     bool borrow_texts) {
        switch (cell.kind) {
        case CDatabaseCell::Kind::null:
            sqlite3_bind_null(statement, index);
            break;
        case CDatabaseCell::Kind::integer:
            sqlite3_bind_int64(statement, index, cell.integer);
            break;
        case CDatabaseCell::Kind::real:
            sqlite3_bind_double(statement, index, cell.real);
            break;
        case CDatabaseCell::Kind::text:
            sqlite3_bind_text(statement, index, cell.text.data(),
                              static_cast<int>(cell.text.size()),
                              borrow_texts ? SQLITE_STATIC : SQLITE_TRANSIENT);
            break;
        }
    }

    sqlite3* database_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// Steps the cached statement; it is reset when the rows end or go.
class CSqliteRows final : public CDatabaseRows {
public:
    CSqliteRows(sqlite3_stmt* statement, std::vector<CDatabaseColumnType> types)
        : statement_(statement), types_(std::move(types)) {}
    ~CSqliteRows() override {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    bool next(std::vector<CDatabaseCell>& row) override {
        // The end is remembered because stepping a finished statement again would run it from its
        // first row.
        if (done_ || sqlite3_step(statement_) != SQLITE_ROW) {
            done_ = true;
            return false;
        }
        row.resize(types_.size());
        for (size_t i = 0; i < types_.size(); ++i)
            read_cell(static_cast<int>(i), types_[i], row[i]);
        return true;
    }

private:
    void read_cell(int column, CDatabaseColumnType type, CDatabaseCell& cell) const {
        cell.text.clear();
        // The type is asked for before the value is read, as a converting read leaves it
        // undefined.
        if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
            cell.kind = CDatabaseCell::Kind::null;
            return;
        }
        switch (type) {
        case CDatabaseColumnType::integer:
        case CDatabaseColumnType::big_integer:
            cell.kind = CDatabaseCell::Kind::integer;
            cell.integer = sqlite3_column_int64(statement_, column);
            break;
        case CDatabaseColumnType::real:
            cell.kind = CDatabaseCell::Kind::real;
            cell.real = sqlite3_column_double(statement_, column);
            break;
        case CDatabaseColumnType::text: {
            cell.kind = CDatabaseCell::Kind::text;
            // sqlite3_column_text comes first: it converts the value to UTF-8, and the byte count
            // is then that of the converted text. Using the count keeps zero bytes inside the
            // text.
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
            cell.text.assign(text != nullptr ? text : "",
                             static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
            break;
        }
        }
    }

    sqlite3_stmt* statement_;
    std::vector<CDatabaseColumnType> types_;
    bool done_ = false;
};

std::unique_ptr<CDatabaseRows>
CSqliteConnection::query(const std::string& sql, const std::vector<CDatabaseCell>& parameters,
                         const std::vector<CDatabaseColumnType>& types, std::string& error) {
    // Copies the texts, since the rows are stepped after this call returns: `table_exists` passes
    // a temporary that is gone before its first `next`.
    sqlite3_stmt* statement = prepared(sql, parameters, error);
    if (statement == nullptr)
        return nullptr;
    return std::make_unique<CSqliteRows>(statement, types);
}

} // namespace

std::string quote_identifier(std::string_view name) {
    // A zero byte would end the SQL text early where it is passed as a C string, so the name is
    // cut there; without one the whole name stays. An inner quote is doubled: a"b becomes "a""b".
    name = name.substr(0, name.find('\0'));
    std::string quoted = "\"";
    for (char character : name) {
        if (character == '"')
            quoted += '"';
        quoted += character;
    }
    return quoted + "\"";
}

std::unique_ptr<CDatabaseConnection> open_sqlite_connection(const std::string& path,
                                                            int busy_seconds, std::string& error) {
    sqlite3* database = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error rather than a new empty database.
    // NOMUTEX leaves out the connection's own lock, so two threads must not use it at the same
    // time.
    const int status = sqlite3_open_v2(path.c_str(), &database,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (status != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the message and has to be
        // closed; closing null does nothing.
        error = database != nullptr ? sqlite3_errmsg(database) : "cannot open";
        sqlite3_close_v2(database);
        return nullptr;
    }
    sqlite3_busy_timeout(database, busy_seconds > 0 ? busy_seconds * 1000 : 0);
    sqlite3_extended_result_codes(database, 1);
    auto connection = std::make_unique<CSqliteConnection>(database);
    // WAL: readers of other connections never block the writer; NORMAL: a commit is in
    // the WAL file before it returns, synced at checkpoints.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        auto rows = connection->query(pragma, {}, {CDatabaseColumnType::text}, error);
        std::vector<CDatabaseCell> row;
        if (rows == nullptr)
            return nullptr;
        rows->next(row);
    }
    return connection;
}
