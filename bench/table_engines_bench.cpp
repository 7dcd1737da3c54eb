// Speed of the table engines of the script functions against plain loops on the same
// engine, in one run, on SQLite (files in the product's configuration folder) and on
// PostgreSQL (a server of the benchmark's own):
// - InsertTableRow of 10,000 rows into a table of a million rows, and into an empty one,
//   against a loop that per row opens the database, prepares and runs the same insert
//   and closes it;
// - SelectRowsIntoTags of 1,000 rows into a real array tag, against a plain query loop
//   writing the same elements with VXWriteString;
// - TransferTableRows of 100,000 rows, against a loop reading the source and inserting
//   into the target in one transaction (COPY on PostgreSQL).
// The ratios (engine / plain) are printed after the runs.
//
//   build-bench/table_engines_bench
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "exports/ap.h"
#include "exports/db.h"
#include "history/database_library.h"
#include "history/table_engines.h"
#include "tests/support/postgresql_server.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Inserts per pass, the same on an empty and on a big table, so the two cases differ only in the
// rows already there.
constexpr int insert_rows = 10000;
constexpr int big_table_rows = 1000000;
// Must not exceed the size of the array tag Levels, which main declares with 1000 elements, since
// each row goes into an element of its own.
constexpr int select_rows = 1000;
constexpr int transfer_rows = 100000;

// Names and types belong together by position, and the values given to InsertTableRow follow the
// same order. The columns have to stay those that make_table creates. The list is built once, so
// the timed calls don't pay for it.
const CTableColumnList& columns() {
    static const CTableColumnList list{{u"Name", u"Level", u"Count"},
                                       {hvado_text, hvado_double, hvado_integer}};
    return list;
}

// Asks the product for its folder, so it can be used only after bench_product::start has succeeded
// in main.
std::string config_folder() {
    return platform::utf16_to_utf8(APGetAppConfigPath());
}

// One engine of the benchmark: how its halves are written and how plain SQL reaches it.
struct CBenchEngine {
    // The defaults describe SQLite. Only postgresql_bench changes them, after a server has been
    // found.
    bool postgresql = false;
    std::string connection_text; // PostgreSQL

    // Gives the attributes for one database of the defaults file. On PostgreSQL both halves get
    // the same connection text, so primary and secondary are one database there, and source and
    // target differ only by table name.
    std::string half(const std::string& file) const {
        if (postgresql)
            return "engine=\"postgresql\" database=\"" + connection_text + "\"";
        // Append mode creates a missing file and leaves an existing one as it is. SQLite takes an
        // empty file as an empty database. The plain loops rely on this, since they open with
        // SQLITE_OPEN_READWRITE alone, which does not create files.
        std::FILE* made = std::fopen((config_folder() + "/" + file).c_str(), "a");
        if (made != nullptr)
            std::fclose(made);
        return "engine=\"sqlite\" database=\"" + file + "\"";
    }
    // Replaces the file that says which databases are primary and secondary. The engine functions
    // get no connection from the benchmarks, so whatever was written last decides where they work.
    void write_defaults() const {
        test_support::write_bytes(config_folder() + "/DatabaseDefaults.xml",
                                  "<DatabaseConfiguration><Primary " + half("first.db") +
                                      "/><Secondary " + half("second.db") +
                                      "/></DatabaseConfiguration>");
    }
    // Runs SQL on the primary (or secondary) database.
    bool run(const std::string& sql, bool secondary = false) const {
        // The choice of database is not looked at here, as both halves are the same on PostgreSQL.
        if (postgresql) {
            PGconn* connection = PQconnectdb(connection_text.c_str());
            PGresult* result = PQexec(connection, sql.c_str());
            // A statement without rows ends in PGRES_COMMAND_OK and a query in PGRES_TUPLES_OK;
            // either one is a success.
            const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK ||
                            PQresultStatus(result) == PGRES_TUPLES_OK;
            PQclear(result);
            PQfinish(connection);
            return ok;
        }
        sqlite3* database = nullptr;
        const std::string path = config_folder() + (secondary ? "/second.db" : "/first.db");
        // The SQL is tried only if the file opened. The close below runs in both cases, because
        // SQLite may hand out a handle that needs closing even when opening failed.
        bool ok = sqlite3_open(path.c_str(), &database) == SQLITE_OK &&
                  sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(database);
        return ok;
    }
    // Leaves a new table with the given number of rows, whatever was there before. The outcomes
    // are not passed on, so a failure shows in the benchmark that uses the table.
    void make_table(const std::string& table, int rows, bool secondary = false) const {
        run("DROP TABLE IF EXISTS \"" + table + "\"", secondary);
        run("CREATE TABLE \"" + table +
                "\" (\"Name\" TEXT, \"Level\" DOUBLE PRECISION, \"Count\" INTEGER)",
            secondary);
        // Needed for the empty table: the SQLite query starts with a fixed row 0 and would add it
        // even when no rows are wanted.
        if (rows == 0)
            return;
        // The highest i, not the number of rows, since counting starts at 0. For 1,000 rows it is
        // 999: generate_series includes it, and the recursion adds its last row from 998. Row 3
        // holds 'N3', 3.5 and 3 on both engines.
        const std::string count = std::to_string(rows - 1);
        run(postgresql
                ? "INSERT INTO \"" + table +
                      "\" SELECT 'N' || i, i + 0.5, i FROM generate_series(0, " + count + ") AS i"
                : "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i "
                  "< " +
                      count + ") INSERT INTO \"" + table + "\" SELECT 'N' || i, i + 0.5, i FROM c",
            secondary);
    }
};

CBenchEngine& sqlite_bench() {
    static CBenchEngine engine;
    return engine;
}

// The flag records that a server was asked for, not that there is one. After a failed first call
// the next ones don't try again; they reach the last line, where postgresql is still false, and
// return null.
CBenchEngine* postgresql_bench() {
    static CBenchEngine engine;
    static bool made = false;
    if (!made) {
        made = true;
        test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
        if (server == nullptr)
            return nullptr;
        engine.postgresql = true;
        engine.connection_text = server->ConnectionText();
    }
    return engine.postgresql ? &engine : nullptr;
}

// Takes the engine from the first argument of the run, 0 for SQLite and anything else for
// PostgreSQL. It also writes the defaults file each time, because runs of the two engines are
// mixed and the file may still name the other one. A null answer means the run is marked as
// skipped and the caller has to return.
CBenchEngine* engine_of(benchmark::State& state) {
    CBenchEngine* engine = state.range(0) == 0 ? &sqlite_bench() : postgresql_bench();
    if (engine == nullptr)
        state.SkipWithError("no PostgreSQL server");
    else
        engine->write_defaults();
    return engine;
}

// ---- Inserts: range(0) the engine, range(1) 1 for a table of a million rows ----

void BM_InsertEngine(benchmark::State& state) {
    CBenchEngine* engine = engine_of(state);
    if (engine == nullptr)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        // Rebuilt on every pass with the clock stopped, so that each run starts with exactly no
        // rows or a million, and not with those added by the run before.
        engine->make_table("inserts", state.range(1) != 0 ? big_table_rows : 0);
        state.ResumeTiming();
        for (int row = 0; row < insert_rows; ++row) {
            // The values are given as text in the order of columns(), the numbers too. The answer
            // is 1 for an added row; the first other answer ends the loop.
            if (InsertTableRow(0, 0, u"inserts", columns(), {u"added", u"2.5", u"7"}) != 1) {
                state.SkipWithError("a row was not added");
                break;
            }
        }
    }
}

void BM_InsertPlain(benchmark::State& state) {
    CBenchEngine* engine = engine_of(state);
    if (engine == nullptr)
        return;
    // The shared front of the insert. Each engine adds its own placeholders, $1 to $3 on
    // PostgreSQL and ?1 to ?3 on SQLite.
    const char* insert = "INSERT INTO \"inserts\" (\"Name\", \"Level\", \"Count\") VALUES ";
    for (auto _ : state) {
        state.PauseTiming();
        engine->make_table("inserts", state.range(1) != 0 ? big_table_rows : 0);
        state.ResumeTiming();
        for (int row = 0; row < insert_rows; ++row) {
            if (engine->postgresql) {
                PGconn* connection = PQconnectdb(engine->connection_text.c_str());
                // A prepared statement belongs to its connection, so the same name is free again
                // for the next row. With no parameter types given, the server takes them from the
                // columns.
                PQclear(PQprepare(connection, "insert",
                                  (std::string(insert) + "($1, $2, $3)").c_str(), 0, nullptr));
                const char* values[] = {"added", "2.5", "7"};
                // Null lengths and formats mean that all three values are zero-terminated text,
                // which the server converts to the column types.
                PQclear(PQexecPrepared(connection, "insert", 3, values, nullptr, nullptr, 0));
                PQfinish(connection);
                continue;
            }
            sqlite3* database = nullptr;
            // Opens without the create flag, so it relies on half having made the file.
            sqlite3_open_v2((config_folder() + "/first.db").c_str(), &database,
                            SQLITE_OPEN_READWRITE, nullptr);
            // Waits up to two minutes for a lock before giving up.
            sqlite3_busy_timeout(database, 120000);
            // WAL mode stays in the file, but the synchronous setting holds only for this
            // connection, so it has to be set again after each open.
            sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr,
                         nullptr, nullptr);
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(database, (std::string(insert) + "(?1, ?2, ?3)").c_str(), -1,
                               &statement, nullptr);
            // SQLITE_STATIC lets SQLite use the literal without copying it, which is right because
            // a literal outlives the statement. The -1 means that the text runs up to its
            // terminator.
            sqlite3_bind_text(statement, 1, "added", -1, SQLITE_STATIC);
            sqlite3_bind_double(statement, 2, 2.5);
            sqlite3_bind_int(statement, 3, 7);
            // Runs the insert and, with no transaction open, commits it too. Most of what a row
            // costs on disk falls on this call.
            sqlite3_step(statement);
            // Has to come before the close, as sqlite3_close refuses while a statement is still
            // open.
            sqlite3_finalize(statement);
            sqlite3_close(database);
        }
    }
}

// ---- Selects of 1,000 rows into the real array Levels ----

void BM_SelectEngine(benchmark::State& state) {
    CBenchEngine* engine = engine_of(state);
    if (engine == nullptr)
        return;
    // Made once before the loop, since selecting does not change the table.
    engine->make_table("selects", select_rows);
    const CTableColumnList levels{{u"Level"}, {hvado_double}};
    for (auto _ : state) {
        // The answer is the number of rows read, so a partial result counts as a failure too.
        if (SelectRowsIntoTags(0, u"Levels", u"selects", u"", levels, {1}) != select_rows)
            state.SkipWithError("the rows were not read");
    }
}

void BM_SelectPlain(benchmark::State& state) {
    CBenchEngine* engine = engine_of(state);
    if (engine == nullptr)
        return;
    engine->make_table("selects", select_rows);
    CVar levels{};
    // The tag is looked up once, outside the timed loop; the writes below work on copies of this
    // reference.
    DBGetVarExt(&levels, u"Levels", nullptr);
    const char* select = "SELECT \"Level\" FROM \"selects\"";
    for (auto _ : state) {
        // Starts again at 0 on each pass, so every pass fills the same elements.
        int element = 0;
        const auto write = [&](const char* text) {
            CVar at = levels;
            // Elements are addressed by negated index: the first row writes index 0, the second
            // -1, and row 1,000 writes -999. The count goes up after its value is used. The index
            // is a 16-bit number, so this scheme ends at -32768.
            at.index = static_cast<int16_t>(-element++);
            // Both engines hand over the number as text, and it is written as a string. The
            // converted value has a name so that it outlives the call that reads it.
            const std::u16string value = platform::utf8_to_utf16(text);
            VXWriteString(&at, value.c_str(), -1);
        };
        if (engine->postgresql) {
            PGconn* connection = PQconnectdb(engine->connection_text.c_str());
            PGresult* rows = PQexec(connection, select);
            for (int row = 0; row < PQntuples(rows); ++row)
                write(PQgetvalue(rows, row, 0));
            PQclear(rows);
            PQfinish(connection);
            continue;
        }
        sqlite3* database = nullptr;
        sqlite3_open_v2((config_folder() + "/first.db").c_str(), &database, SQLITE_OPEN_READWRITE,
                        nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, select, -1, &statement, nullptr);
        // SQLite turns the real value into text here; the pointer is used before the next step
        // makes it invalid.
        while (sqlite3_step(statement) == SQLITE_ROW)
            write(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(database);
    }
}

// ---- Transfers of 100,000 rows from the primary to the secondary database ----

void BM_TransferEngine(benchmark::State& state) {
    CBenchEngine* engine = engine_of(state);
    if (engine == nullptr)
        return;
    // The source is only read, so one table serves the whole benchmark, while the target is made
    // new for each pass.
    engine->make_table("source", transfer_rows);
    for (auto _ : state) {
        state.PauseTiming();
        engine->make_table("target", 0, true);
        state.ResumeTiming();
        // Anything but the full count of 100,000 is treated as a failed transfer.
        if (TransferTableRows(0, u"source", u"target", u"", columns()) != transfer_rows)
            state.SkipWithError("the rows were not moved");
    }
}

void transfer_plain_postgresql(benchmark::State& state, const CBenchEngine& engine) {
    // Two connections are needed because one that is in the middle of a COPY can't run other
    // statements, and the two sides of a transfer are separate connections on SQLite as well.
    PGconn* source = PQconnectdb(engine.connection_text.c_str());
    PGconn* target = PQconnectdb(engine.connection_text.c_str());
    PGresult* rows = PQexec(source, "SELECT \"Name\", \"Level\", \"Count\" FROM \"source\"");
    // The COPY runs inside a transaction, so all rows are committed together at the end.
    PQclear(PQexec(target, "BEGIN"));
    PQclear(PQexec(target, "COPY \"target\" (\"Name\", \"Level\", \"Count\") FROM STDIN"));
    std::string line;
    for (int row = 0; row < PQntuples(rows); ++row) {
        // Builds one line of the COPY text format, with tabs between the values and a newline at
        // the end: N3, tab, 3.5, tab, 3, newline. Nothing is escaped, which works because
        // make_table puts no tabs, newlines or backslashes into its values.
        line.assign(PQgetvalue(rows, row, 0));
        line += '\t';
        line += PQgetvalue(rows, row, 1);
        line += '\t';
        line += PQgetvalue(rows, row, 2);
        line += '\n';
        PQputCopyData(target, line.data(), static_cast<int>(line.size()));
    }
    // The null tells the server that the data ended normally; a message here would make the COPY
    // fail. The result of the COPY is then fetched before the next statement is sent.
    PQputCopyEnd(target, nullptr);
    PQclear(PQgetResult(target));
    PGresult* committed = PQexec(target, "COMMIT");
    if (PQresultStatus(committed) != PGRES_COMMAND_OK || PQntuples(rows) != transfer_rows)
        state.SkipWithError("the rows were not moved");
    PQclear(committed);
    PQclear(rows);
    PQfinish(source);
    PQfinish(target);
}

void transfer_plain_sqlite(benchmark::State& state) {
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    sqlite3_open_v2((config_folder() + "/first.db").c_str(), &source, SQLITE_OPEN_READWRITE,
                    nullptr);
    sqlite3_open_v2((config_folder() + "/second.db").c_str(), &target, SQLITE_OPEN_READWRITE,
                    nullptr);
    sqlite3_exec(target, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(source, "SELECT \"Name\", \"Level\", \"Count\" FROM \"source\"", -1, &read,
                       nullptr);
    sqlite3_prepare_v2(
        target, "INSERT INTO \"target\" (\"Name\", \"Level\", \"Count\") VALUES (?1, ?2, ?3)", -1,
        &insert, nullptr);
    int moved = 0;
    while (sqlite3_step(read) == SQLITE_ROW) {
        // The text belongs to the reading statement and is gone after its next step.
        // SQLITE_TRANSIENT makes SQLite take a copy while it is still valid.
        sqlite3_bind_text(insert, 1, reinterpret_cast<const char*>(sqlite3_column_text(read, 0)),
                          sqlite3_column_bytes(read, 0), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, sqlite3_column_double(read, 1));
        sqlite3_bind_int64(insert, 3, sqlite3_column_int64(read, 2));
        if (sqlite3_step(insert) == SQLITE_DONE)
            ++moved;
        // A statement that has run must be reset before it can take new values. The old bindings
        // stay after a reset, but all three are overwritten for the next row.
        sqlite3_reset(insert);
    }
    // Both statements are finalized first, so that the two connections can be closed below.
    sqlite3_finalize(read);
    sqlite3_finalize(insert);
    sqlite3_exec(target, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(source);
    sqlite3_close(target);
    if (moved != transfer_rows)
        state.SkipWithError("the rows were not moved");
}

void BM_TransferPlain(benchmark::State& state) {
    CBenchEngine* engine = engine_of(state);
    if (engine == nullptr)
        return;
    engine->make_table("source", transfer_rows);
    for (auto _ : state) {
        state.PauseTiming();
        engine->make_table("target", 0, true);
        state.ResumeTiming();
        if (engine->postgresql)
            transfer_plain_postgresql(state, *engine);
        else
            transfer_plain_sqlite(state);
    }
}

// Real time is not asked for here, so the names of these runs end in /iterations:1 with nothing
// after it. The names built in main depend on that.
void one_run(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->Iterations(1);
}

// Engine 0 SQLite, 1 PostgreSQL; for inserts, then 0 an empty table, 1 a million rows.
BENCHMARK(BM_InsertEngine)->Apply(one_run)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_InsertPlain)->Apply(one_run)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_SelectEngine)->Apply(one_run)->Arg(0)->Arg(1);
BENCHMARK(BM_SelectPlain)->Apply(one_run)->Arg(0)->Arg(1);
BENCHMARK(BM_TransferEngine)->Apply(one_run)->Arg(0)->Arg(1);
BENCHMARK(BM_TransferPlain)->Apply(one_run)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    // Declares the one tag the selects need, Levels with 1000 elements. Everything after this uses
    // the product's folder or tags, so a failed start ends the program.
    if (!bench_product::start(u"Application tags\r\n0|Levels|1000|2|-|Levels\r\n"))
        return 1;
    DBOpen();
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* engines[] = {"SQLite", "PostgreSQL"};
    for (int engine = 0; engine < 2; ++engine) {
        const std::string e = std::to_string(engine);
        for (int big = 0; big < 2; ++big) {
            const std::string label = std::string(engines[engine]) + ": inserts into " +
                                      (big ? "a million rows" : "an empty table");
            // Arguments come in the order engine, then table size, and before the iterations:
            // BM_InsertEngine/1/0/iterations:1 is PostgreSQL with an empty table.
            const std::string suffix = "/" + e + "/" + std::to_string(big) + "/iterations:1";
            print_ratio(reporter, label.c_str(), "BM_InsertEngine" + suffix,
                        "BM_InsertPlain" + suffix);
        }
        // Selects and transfers take the engine as their only argument, so their names have one
        // number less than those of the inserts.
        const std::string suffix = "/" + e + "/iterations:1";
        print_ratio(reporter, (std::string(engines[engine]) + ": selects into tags").c_str(),
                    "BM_SelectEngine" + suffix, "BM_SelectPlain" + suffix);
        print_ratio(reporter, (std::string(engines[engine]) + ": transfers").c_str(),
                    "BM_TransferEngine" + suffix, "BM_TransferPlain" + suffix);
    }
    benchmark::Shutdown();
    // The tag database is closed before the product that holds it is stopped.
    DBClose(0);
    bench_product::stop();
    return 0;
}
