// Speed of our SQL client library through the runtime's binding against the engines'
// own client calls, in the same run:
// - a cursor over 16,000 rows of 4 columns (integer, text, real, integer) walked with
//   MoveNext and GetRow, against a raw sqlite3_step loop reading the same columns (on
//   PostgreSQL, PQexec of the same select) (target: within 1.5 times);
// - Execute of 10,000 single-row inserts on one connection, against sqlite3_exec (or
//   PQexec) of the same texts on one open connection (target: within 1.2 times).
// SQLite runs on a file in a temporary folder, PostgreSQL on a server of the benchmark's
// own (tests/support/postgresql_server.h). Each benchmark runs in repetitions interleaved
// at random with the others'; the ratios compare the best repetition of each side.
#include "bench/ratio_reporter.h"
#include "exports/ap.h"
#include "foundation/voxtane_app.h"
#include "history/sql_client.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets both the size of the table walk on each engine and the count every walk loop must reach. A
// run that ends with another count is marked as an error, so a short walk can't pass for a fast
// one.
constexpr int walked_rows = 16000;
// Number of insert texts sent in one timed pass. Both sides build them before the timed loop
// starts, so making strings is not measured.
constexpr int inserted_rows = 10000;
// Both sides send this same text. The reading loops fetch columns by position, 0 id, 1 name, 2
// level, 3 code, so a change of the column order here has to be carried into all three loops.
const char* const select_text = "SELECT id, name, level, code FROM walk ORDER BY id";

// The database sits in the config subfolder, the folder main hands to APSetAppConfigPath. So the
// bare name bench.db in the connection file and the full path used by the plain sqlite3 calls mean
// one file.
struct BenchFolder {
    test_support::TemporaryFolder folder;
    std::string sqlite_file() const { return (folder / "config" / "bench.db").string(); }
};

// The folder is made at the first call and lives until after main returns, so each benchmark and
// helper works in the same place.
BenchFolder& bench_folder() {
    static BenchFolder made;
    return made;
}

// Both engines take this text as it is: SQLite gives a DOUBLE PRECISION column real affinity. It
// ends with a semicolon because callers append their own INSERT. The table typed stays empty until
// the insert benchmarks run.
std::string fill_sql() {
    return "CREATE TABLE walk (id INTEGER, name TEXT, level DOUBLE PRECISION, code INTEGER);"
           "CREATE TABLE typed (id INTEGER, name TEXT);";
}

// Row 7 gives INSERT INTO typed VALUES(7, 'row 7'). The values come from an int alone, so nothing
// in them needs quoting.
std::string insert_text(int row) {
    return "INSERT INTO typed VALUES(" + std::to_string(row) + ", 'row " + std::to_string(row) +
           "')";
}

// Needs the config folder to exist, since SQLite creates a file but not its directories. It can
// succeed only once per file, as the CREATE TABLE statements fail when the tables are there.
bool make_sqlite_database() {
    sqlite3* database = nullptr;
    if (sqlite3_open(bench_folder().sqlite_file().c_str(), &database) != SQLITE_OK)
        return false;
    // The recursion starts at 1 and adds a row while i is below 16000, which gives ids 1 to 16000.
    // Row 8 becomes 8, 'Tank 8', 2.0, 1. WAL mode is kept in the database file, so the connections
    // opened later use it without asking.
    const std::string rows =
        fill_sql() + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(walked_rows) +
        ") INSERT INTO walk SELECT i, 'Tank ' || i, i * 0.25, i % 7 FROM n;"
        "PRAGMA journal_mode=WAL;";
    const bool made = sqlite3_exec(database, rows.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return made;
}

// The DROP statements let this run on a server that already holds the tables. generate_series
// includes both ends, so the ids run from 1 to 16000 and each row has the values SQLite gets. The
// flag starts as false and turns true only if RunSql sets it.
bool make_postgresql_table(test_support::PostgresqlServer& server) {
    bool made = false;
    server.RunSql("DROP TABLE IF EXISTS walk; DROP TABLE IF EXISTS typed;" + fill_sql() +
                      "INSERT INTO walk SELECT i, 'Tank ' || i, i * 0.25, i % 7 FROM "
                      "generate_series(1, " +
                      std::to_string(walked_rows) + ") i;",
                  &made);
    return made;
}

// The file name without .xdc is the name the benchmarks pass to OpenNamedConnection. The
// attributes go into the element unchanged, so the caller has to give them quoted and escaped as
// XML.
void write_connection_file(const char* name, const std::string& attributes) {
    test_support::write_bytes(bench_folder().folder / "config" / (std::string(name) + ".xdc"),
                              "<SqlConnection " + attributes + "/>");
}

// Our side: the named connection of the benchmark's configuration folder.
void walk_cursor(benchmark::State& state, const char16_t* name) {
    // The connection is opened ahead of the timed loop, as on the plain side, so the measure holds
    // the opening of the cursor but not of the connection.
    CHvDBConnection connection;
    CPelString<64> error;
    if (OpenNamedConnection(connection, nullptr, name, &error) != 1) {
        state.SkipWithError("the connection did not open");
        return;
    }
    // Widens byte by byte, which is right only while the select is plain ASCII.
    const std::u16string text(select_text,
                              select_text + std::char_traits<char>::length(select_text));
    CHvValue values[4];
    for (auto _ : state) {
        CHvDBCursor cursor;
        if (cursor.OpenSQL(&connection, text.c_str(), walked_rows, true) != 1) {
            state.SkipWithError("the cursor did not open");
            break;
        }
        // The sum uses every column, so that each value is really converted. Nothing reads the
        // result apart from DoNotOptimize, which keeps the compiler from dropping the work.
        int64_t sum = 0;
        int rows = 0;
        // Any answer but 1 ends the walk, so a failure in the middle looks like the end of the
        // rows. The count after the loop tells the two apart.
        for (int more = cursor.MoveFirst(); more == 1; more = cursor.MoveNext()) {
            cursor.GetRow(values, 4);
            sum += values[0].GetInt() + values[3].GetInt() + values[1].TextLength();
            sum += static_cast<int64_t>(values[2].GetDouble());
            ++rows;
        }
        // Closing belongs to the timed part, just as sqlite3_finalize and PQclear do in the plain
        // loops.
        cursor.Close();
        if (rows != walked_rows)
            state.SkipWithError("the cursor did not give every row");
        benchmark::DoNotOptimize(sum);
    }
}

void execute_inserts(benchmark::State& state, const char16_t* name) {
    CHvDBConnection connection;
    CPelString<64> error;
    if (OpenNamedConnection(connection, nullptr, name, &error) != 1) {
        state.SkipWithError("the connection did not open");
        return;
    }
    // Holds UTF-16 copies of the same texts the plain side sends, ready before timing starts.
    // Copying through the iterators widens each char, which is enough for ASCII.
    std::vector<std::u16string> texts;
    for (int row = 0; row < inserted_rows; ++row) {
        const std::string text = insert_text(row);
        texts.emplace_back(text.begin(), text.end());
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the table with the clock stopped. Repetitions run in random order and both sides
        // of an engine fill the same table, so without this a run would start with rows left by
        // another.
        connection.Execute(u"DELETE FROM typed");
        state.ResumeTiming();
        for (const std::u16string& text : texts) {
            if (connection.Execute(text.c_str()) != 1) {
                state.SkipWithError("an insert failed");
                // Leaves only the loop over the texts. The outer loop ends by itself, as each
                // benchmark is registered with one iteration.
                break;
            }
        }
    }
}

void BM_CursorSqlite(benchmark::State& state) {
    walk_cursor(state, u"BenchSqlite");
}

void BM_PlainStepSqlite(benchmark::State& state) {
    sqlite3* database = nullptr;
    sqlite3_open(bench_folder().sqlite_file().c_str(), &database);
    for (auto _ : state) {
        // Preparing and finalizing stay inside the timed loop to match OpenSQL and Close on the
        // cursor side.
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(database, select_text, -1, &select, nullptr);
        int64_t sum = 0;
        int rows = 0;
        // Ends on SQLITE_DONE and on an error alike; the row count below catches the second case.
        while (sqlite3_step(select) == SQLITE_ROW) {
            sum += sqlite3_column_int(select, 0) + sqlite3_column_int(select, 3);
            // Asks for the text as UTF-16, so that this side also pays for the conversion. The
            // size that follows is in bytes and is halved to code units: 'Tank 8' takes 12 bytes
            // and counts 6.
            sqlite3_column_text16(select, 1);
            sum += sqlite3_column_bytes16(select, 1) / 2;
            sum += static_cast<int64_t>(sqlite3_column_double(select, 2));
            ++rows;
        }
        sqlite3_finalize(select);
        if (rows != walked_rows)
            state.SkipWithError("the select did not give every row");
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(database);
}

void BM_ExecuteSqlite(benchmark::State& state) {
    execute_inserts(state, u"BenchSqlite");
}

void BM_PlainExecSqlite(benchmark::State& state) {
    sqlite3* database = nullptr;
    sqlite3_open(bench_folder().sqlite_file().c_str(), &database);
    // Waits up to 30 seconds for a lock held by another connection, where SQLite would otherwise
    // return SQLITE_BUSY at once.
    sqlite3_busy_timeout(database, 30000);
    std::vector<std::string> texts;
    for (int row = 0; row < inserted_rows; ++row)
        texts.push_back(insert_text(row));
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(database, "DELETE FROM typed", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        for (const std::string& text : texts) {
            // Each call compiles, runs and finalizes one text. No transaction is open, so every
            // insert is also a commit of its own.
            if (sqlite3_exec(database, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                state.SkipWithError("an insert failed");
                break;
            }
        }
    }
    sqlite3_close(database);
}

// Marks the benchmark as skipped when there is no server. The caller must then return before its
// timed loop, because the null pointer can't be used.
test_support::PostgresqlServer* server_or_skip(benchmark::State& state) {
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    if (server == nullptr)
        state.SkipWithError(test_support::PostgresqlServer::Failure().c_str());
    return server;
}

void BM_CursorPostgresql(benchmark::State& state) {
    if (server_or_skip(state) != nullptr)
        walk_cursor(state, u"BenchPostgresql");
}

void BM_PlainExecPostgresqlSelect(benchmark::State& state) {
    test_support::PostgresqlServer* server = server_or_skip(state);
    if (server == nullptr)
        return;
    PGconn* connection = PQconnectdb(server->ConnectionText().c_str());
    for (auto _ : state) {
        // PQexec returns after the whole result has reached the client, and the values come as
        // text. That is why the loop parses them with atoi and strtod.
        PGresult* rows = PQexec(connection, select_text);
        int64_t sum = 0;
        for (int row = 0; row < PQntuples(rows); ++row) {
            sum += std::atoi(PQgetvalue(rows, row, 0)) + std::atoi(PQgetvalue(rows, row, 3));
            sum += PQgetlength(rows, row, 1);
            sum += static_cast<int64_t>(std::strtod(PQgetvalue(rows, row, 2), nullptr));
        }
        // PQntuples gives 0 for a failed or null result, so a select that did not run is reported
        // here as well.
        if (PQntuples(rows) != walked_rows)
            state.SkipWithError("the select did not give every row");
        PQclear(rows);
        benchmark::DoNotOptimize(sum);
    }
    PQfinish(connection);
}

void BM_ExecutePostgresql(benchmark::State& state) {
    if (server_or_skip(state) != nullptr)
        execute_inserts(state, u"BenchPostgresql");
}

void BM_PlainExecPostgresql(benchmark::State& state) {
    test_support::PostgresqlServer* server = server_or_skip(state);
    if (server == nullptr)
        return;
    PGconn* connection = PQconnectdb(server->ConnectionText().c_str());
    std::vector<std::string> texts;
    for (int row = 0; row < inserted_rows; ++row)
        texts.push_back(insert_text(row));
    for (auto _ : state) {
        state.PauseTiming();
        // The caller owns each PGresult, even of a statement whose outcome is not looked at, so it
        // is cleared on the spot.
        PQclear(PQexec(connection, "DELETE FROM typed"));
        state.ResumeTiming();
        for (const std::string& text : texts) {
            PGresult* result = PQexec(connection, text.c_str());
            // The status has to be read before PQclear frees the result. A null result counts as a
            // fatal error, so it ends up as not added.
            const bool added = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            if (!added) {
                state.SkipWithError("an insert failed");
                break;
            }
        }
    }
    PQfinish(connection);
}

// Builds the full name the library gives a run: Iterations(1) adds /iterations:1 and UseRealTime
// adds /real_time. If the registration in main changes, this suffix has to change with it, or the
// ratios find no runs.
std::string name_of(const char* benchmark) {
    return std::string(benchmark) + "/iterations:1/real_time";
}

} // namespace

int main(int argc, char** argv) {
    GetVoxtaneApp(); // registers our SQL client library
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    // Leaves out the last entry of the vector. Initialize then lowers the count further as it
    // takes out the flags it knows.
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    // Has to come before the database and the connection files are made, since all of them go into
    // this folder.
    std::filesystem::create_directories(bench_folder().folder / "config");
    APSetAppConfigPath(test_support::path_text(bench_folder().folder / "config").c_str());
    if (!make_sqlite_database()) {
        std::fprintf(stderr, "cannot make the SQLite database\n");
        return 1;
    }
    write_connection_file("BenchSqlite", "engine=\"sqlite\" database=\"bench.db\"");
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    // Without a server or its tables no file is written and the program goes on with SQLite alone,
    // while a failure on SQLite above ends it.
    if (server != nullptr && make_postgresql_table(*server))
        write_connection_file("BenchPostgresql",
                              "engine=\"postgresql\" database=\"postgres\" host=\"127.0.0.1\" "
                              "port=\"" +
                                  std::to_string(server->Port()) + "\" user=\"vxtest\"");
    const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
        {"BM_CursorSqlite", BM_CursorSqlite},
        {"BM_PlainStepSqlite", BM_PlainStepSqlite},
        {"BM_ExecuteSqlite", BM_ExecuteSqlite},
        {"BM_PlainExecSqlite", BM_PlainExecSqlite},
        {"BM_CursorPostgresql", BM_CursorPostgresql},
        {"BM_PlainExecPostgresqlSelect", BM_PlainExecPostgresqlSelect},
        {"BM_ExecutePostgresql", BM_ExecutePostgresql},
        {"BM_PlainExecPostgresql", BM_PlainExecPostgresql},
    };
    // One iteration is enough because a pass already covers thousands of rows. Real time is used
    // so that waiting for the disk or the server process counts, which CPU time of this process
    // would leave out.
    for (const auto& [name, function] : benchmarks)
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratio(reporter, "SQLite walk: cursor / sqlite3_step (target 1.5)",
                name_of("BM_CursorSqlite"), name_of("BM_PlainStepSqlite"));
    print_ratio(reporter, "SQLite Execute / sqlite3_exec (target 1.2)", name_of("BM_ExecuteSqlite"),
                name_of("BM_PlainExecSqlite"));
    print_ratio(reporter, "PostgreSQL walk: cursor / PQexec (target 1.5)",
                name_of("BM_CursorPostgresql"), name_of("BM_PlainExecPostgresqlSelect"));
    print_ratio(reporter, "PostgreSQL Execute / PQexec (target 1.2)",
                name_of("BM_ExecutePostgresql"), name_of("BM_PlainExecPostgresql"));
    // Takes the path back while the folder still exists; its static object is destroyed only after
    // main returns.
    APSetAppConfigPath(nullptr);
    return 0;
}
