// Speed of the trend database exports on our database library against plain loops of the
// engine's own interface on the same tables, in one run, each engine:
//   - adds: TRDBAdd of 100,000 rows of 8 real tags against a prepared insert of the same
//     values, one row per transaction (sqlite3_step; PQexecPrepared), and for reference
//     the same insert in one transaction;
//   - reads: TRDBGetRegisters of 100,000 rows against a prepared select of the same
//     window decoded into the same TrendRow arrays;
//   - size: TRDBGetRegisters of 1,000 rows of a table of 10 million rows against one of
//     100,000 (the time column's index makes them alike).
// SQLite runs on files of a temporary product folder, PostgreSQL on a server of the
// benchmark's own (tests/support/postgresql_server.h). The zone is UTC. The ratios are
// printed after the runs.
//
//   ./dev bench            (or build-bench/trend_database_bench)
#include "bench/ratio_reporter.h"
#include "exports/db.h"
#include "exports/tr.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets the number of value columns in the tables, the values per row in CRowArrays and the tags
// that start_runtime declares, so these stay in step.
constexpr int tag_count = 8;
constexpr int row_count = 100000;
constexpr int large_row_count = 10000000;
constexpr int window_rows = 1000;
// 2026-01-01 00:00 UTC; the rows of the read tables are one second apart.
constexpr int64_t first_time = 134117856000000000ll;
// A FILETIME counts units of 100 nanoseconds, which makes 10,000,000 a second. Being 64 bits wide,
// it also lifts products such as row * units_per_second out of int range.
constexpr int64_t units_per_second = 10000000ll;

// The groups of the benchmark (index: configuration file TREND00<index + 1>.trd).
enum Group {
    // The adds have groups apart from the reads because run_trend_adds gives its group a fresh
    // table on each pass, while the read tables must stay set for the whole run.
    sqlite_adds,
    postgresql_adds,
    sqlite_small,
    sqlite_large,
    postgresql_small,
    postgresql_large,
    // Must stay last: it equals the number of groups above it and sizes group_files and
    // read_tables.
    group_count
};

// Both objects are made by start_runtime. The runtime is built on the product folder, so it has to
// be released first.
std::unique_ptr<test_support::ProductFolder> product;
std::unique_ptr<test_support::QuietRuntime> runtime;
int table_round = 0;
// The SQLite file of each group's table.
std::string group_files[group_count];

// Raises the round on each call, so no table name comes twice in one process: the first call for
// group 0 gives "TREND1_1".
std::string group_table(int group) {
    return "TREND" + std::to_string(group + 1) + "_" + std::to_string(++table_round);
}

std::filesystem::path config_folder() {
    return product->application_subfolder("config");
}

// Gives 1.5 for the first tag up to 3.25 for the eighth, all exact in binary. The plain inserts
// and the tags of the runtime both take their values from here, so the two sides store the same
// rows.
double tag_value(int tag) {
    return 1.5 + tag * 0.25;
}

// Writes the group's configuration (a fresh table) and sets the group, which closes the
// handles of the table it had.
std::string prepare_group(int group, bool postgresql) {
    // Comes first because it raises table_round, which also numbers the SQLite file below: table
    // "TREND1_3" lies in "trend3.db".
    const std::string table = group_table(group);
    std::string half;
    if (postgresql) {
        half = "engine=\"postgresql\" database=\"" +
               test_support::PostgresqlServer::Shared()->ConnectionText() + "\"";
    } else {
        const std::string file = "trend" + std::to_string(table_round) + ".db";
        // Leaves an empty file, which SQLite accepts as a new database. Its full path is kept in
        // group_files for the functions that open it directly, while the configuration names just
        // the file.
        std::ofstream(config_folder() / file).close();
        group_files[group] = (config_folder() / file).string();
        half = "engine=\"sqlite\" database=\"" + file + "\"";
    }
    char name[16];
    std::snprintf(name, sizeof name, "TREND%03d.trd", group + 1);
    test_support::write_bytes(config_folder() / name, "<DatabaseConfiguration><Primary " + half +
                                                          " table=\"" + table +
                                                          "\"/></DatabaseConfiguration>");
    CTrendGroup record;
    record.storage_kind = 1;
    for (int tag = 0; tag < tag_count; ++tag) {
        CTrendTagInfo info;
        info.group_index = group;
        info.tag_name = u"R" + test_support::to_u16(std::to_string(tag + 1));
        info.column_name = info.tag_name;
        // The numbers start at 1 because the time stamp is column 0 of the table.
        info.column_number = tag + 1;
        record.tags.push_back(info);
    }
    TRSetGroup(group, &record);
    return table;
}

// The table as the library makes it: the time column, the tags' columns, the index.
std::vector<std::string> create_statements(const std::string& table) {
    // The order of the columns matters: insert_sql names none, and the readers take the time from
    // column 0 and the tags from 1 on. The quotes keep the capitals, which PostgreSQL would
    // otherwise fold to lower case.
    std::string sql = "CREATE TABLE \"" + table + "\" (\"Time_Stamp\" BIGINT";
    for (int tag = 1; tag <= tag_count; ++tag)
        sql += ", \"R" + std::to_string(tag) + "\" DOUBLE PRECISION";
    return {sql + ")",
            "CREATE INDEX \"" + table + "_Time_Stamp\" ON \"" + table + "\" (\"Time_Stamp\")"};
}

// The mark chooses the engine's parameter style: '?' gives ?1 to ?9 for SQLite, '$' gives $1 to $9
// for PostgreSQL. Parameter 1 is the time and 2 to 9 are the tags.
std::string insert_sql(const std::string& table, char mark) {
    std::string sql = "INSERT INTO \"" + table + "\" VALUES (" + mark + "1";
    // The std::string around the comma is needed, since a literal plus a char would move a pointer
    // and not join text.
    for (int c = 2; c <= tag_count + 1; ++c)
        sql += std::string(", ") + mark + std::to_string(c);
    return sql + ")";
}

// Parameter 1 is the first time, 2 the last and 3 the highest number of rows. Both times are
// inside the window.
std::string select_sql(const std::string& table, char mark) {
    std::string sql = "SELECT \"Time_Stamp\"";
    for (int tag = 1; tag <= tag_count; ++tag)
        sql += ", \"R" + std::to_string(tag) + "\"";
    return sql + " FROM \"" + table + "\" WHERE \"Time_Stamp\" >= " + mark + "1 AND " +
           "\"Time_Stamp\" <= " + mark + "2 ORDER BY \"Time_Stamp\" ASC LIMIT " + mark + "3";
}

// Room for `rows` rows of the group's values.
struct CRowArrays {
    // Points each row at its own stretch of one shared block: with 8 tags, row 2 starts at
    // values[16]. The block must not be resized later, and a copy of this struct would still point
    // into the values of the first. In the body this->rows is the vector, as the parameter hides
    // it.
    explicit CRowArrays(int rows) : values(static_cast<size_t>(rows) * tag_count), rows(rows) {
        for (int i = 0; i < rows; ++i)
            this->rows[static_cast<size_t>(i)].values = &values[static_cast<size_t>(i) * tag_count];
    }
    std::vector<double> values;
    std::vector<TrendRow> rows;
};

// The low half comes first in FILETIME. The cast to 32 bits drops the upper half, which the shift
// then supplies.
FILETIME filetime(int64_t count) {
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

// ---- SQLite ----

sqlite3* open_sqlite(const std::string& path) {
    sqlite3* database = nullptr;
    sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // With a write-ahead log and synchronous NORMAL, SQLite does not sync the file at each commit,
    // which weighs heavily on the case of one transaction per row. The caller closes the handle.
    sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    return database;
}

// Adds `rows` rows one second apart with prepared inserts, each its own transaction or
// all in one.
bool sqlite_insert(sqlite3* database, const std::string& table, int rows, bool one_transaction) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database, insert_sql(table, '?').c_str(), -1, &insert, nullptr);
    // Without this BEGIN, SQLite commits after each step by itself, which is the case of one row
    // per transaction.
    if (one_transaction)
        sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    bool added = true;
    for (int row = 0; row < rows && added; ++row) {
        // SQLite numbers parameters from 1, so the time is 1 and tag 0 goes to 2.
        sqlite3_bind_int64(insert, 1, first_time + row * units_per_second);
        for (int tag = 0; tag < tag_count; ++tag)
            sqlite3_bind_double(insert, tag + 2, tag_value(tag));
        added = sqlite3_step(insert) == SQLITE_DONE;
        // The statement has to be reset before it can take new values; binding to one that has
        // been stepped and not reset fails.
        sqlite3_reset(insert);
    }
    if (one_transaction)
        sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    // Must precede the caller's sqlite3_close, which refuses to close a connection that still has
    // an open statement.
    sqlite3_finalize(insert);
    return added;
}

// Needs prepare_group to have run for the group, since that fills in the path in group_files. All
// rows go into one transaction, as a commit for each of 10 million would take far longer.
void sqlite_make_table(int group, const std::string& table, int rows) {
    sqlite3* database = open_sqlite(group_files[group]);
    for (const std::string& sql : create_statements(table))
        sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite_insert(database, table, rows, true);
    sqlite3_close(database);
}

// ---- PostgreSQL ----

PGconn* connect_postgresql() {
    // Needs a running server, because the result of Shared is used without a check: the benchmarks
    // call has_server first. The caller ends the connection with PQfinish.
    return PQconnectdb(test_support::PostgresqlServer::Shared()->ConnectionText().c_str());
}

bool postgresql_insert(PGconn* connection, const std::string& table, int rows,
                       bool one_transaction) {
    // No parameter types are given, so the server derives them from the columns of the table.
    PQclear(PQprepare(connection, "insert", insert_sql(table, '$').c_str(), 0, nullptr));
    if (one_transaction)
        PQclear(PQexec(connection, "BEGIN"));
    std::vector<std::string> texts(tag_count + 1);
    std::vector<const char*> pointers(tag_count + 1);
    char buffer[32];
    bool added = true;
    for (int row = 0; row < rows && added; ++row) {
        texts[0] = std::to_string(first_time + row * units_per_second);
        for (int tag = 0; tag < tag_count; ++tag) {
            // 17 significant digits are enough to bring any double back unchanged from its text.
            std::snprintf(buffer, sizeof buffer, "%.17g", tag_value(tag));
            texts[static_cast<size_t>(tag) + 1] = buffer;
        }
        // Fetched anew for each row, because assigning to a string can move its characters and
        // leave an old pointer dangling.
        for (size_t i = 0; i < texts.size(); ++i)
            pointers[i] = texts[i].c_str();
        // The null lengths and formats mean that all parameters are passed as text ending in a
        // zero.
        PGresult* result = PQexecPrepared(connection, "insert", tag_count + 1, pointers.data(),
                                          nullptr, nullptr, 0);
        added = PQresultStatus(result) == PGRES_COMMAND_OK;
        // Each execution returns a result of its own, so it is freed per row, once its status has
        // been read.
        PQclear(result);
    }
    if (one_transaction)
        PQclear(PQexec(connection, "COMMIT"));
    // Frees the name "insert", so that a later call on the same connection could prepare it for
    // another table.
    PQclear(PQexec(connection, "DEALLOCATE insert"));
    return added;
}

// Makes a table of `rows` rows with COPY.
void postgresql_make_table(const std::string& table, int rows) {
    PGconn* connection = connect_postgresql();
    for (const std::string& sql : create_statements(table))
        PQclear(PQexec(connection, sql.c_str()));
    // From here to PQputCopyEnd the connection accepts just copy data. A row is a line with its
    // columns in table order, separated by tabs.
    PQclear(PQexec(connection, ("COPY \"" + table + "\" FROM STDIN").c_str()));
    std::string chunk;
    char buffer[32];
    for (int row = 0; row < rows; ++row) {
        chunk += std::to_string(first_time + row * units_per_second);
        for (int tag = 0; tag < tag_count; ++tag) {
            std::snprintf(buffer, sizeof buffer, "\t%.17g", tag_value(tag));
            chunk += buffer;
        }
        chunk += '\n';
        // Sends about 1 MiB at a time, which keeps the text of 10 million rows out of memory. The
        // second condition sends the remainder after the last row.
        if (chunk.size() > (1 << 20) || row + 1 == rows) {
            PQputCopyData(connection, chunk.data(), static_cast<int>(chunk.size()));
            chunk.clear();
        }
    }
    PQputCopyEnd(connection, nullptr);
    // Waits for the server to finish the COPY and takes its result, which must be done before the
    // next command.
    PQclear(PQgetResult(connection));
    // Gives the planner statistics for the new rows, so that the small and the large table are
    // both planned from their real contents.
    PQclear(PQexec(connection, ("ANALYZE \"" + table + "\"").c_str()));
    PQfinish(connection);
}

// ---- The benchmarks ----

bool has_server(benchmark::State& state) {
    // On false the benchmark is already marked as skipped, with the reason the server did not
    // start. The caller must then return before it connects.
    if (test_support::PostgresqlServer::Shared() != nullptr)
        return true;
    state.SkipWithError(test_support::PostgresqlServer::Failure().c_str());
    return false;
}

void run_trend_adds(benchmark::State& state, int group) {
    for (auto _ : state) {
        state.PauseTiming();
        prepare_group(group, group == postgresql_adds);
        // Opens the table while the clock is stopped, so the timed part holds the adds and not the
        // set-up.
        if (TRDBGetHandle(group, 1) == nullptr) {
            state.SkipWithError("the table did not open");
            return;
        }
        state.ResumeTiming();
        for (int row = 0; row < row_count; ++row) {
            // The call passes no values: start_runtime has written them to the tags beforehand.
            if (TRDBAdd(group) != 1) {
                state.SkipWithError("a row was not added");
                break;
            }
        }
    }
}

void BM_TrendAddsSqlite(benchmark::State& state) {
    run_trend_adds(state, sqlite_adds);
}

void BM_PlainAddsSqlite(benchmark::State& state, bool one_transaction) {
    for (auto _ : state) {
        state.PauseTiming();
        // Takes a fresh name and, below, a file of its own, so neither earlier rows nor the trend
        // group's database affect the plain inserts. The index is made as well, so its upkeep
        // counts on both sides.
        const std::string table = group_table(sqlite_adds);
        std::ofstream(config_folder() / ("plain" + table + ".db")).close();
        sqlite3* database = open_sqlite((config_folder() / ("plain" + table + ".db")).string());
        for (const std::string& sql : create_statements(table))
            sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
        state.ResumeTiming();
        if (!sqlite_insert(database, table, row_count, one_transaction))
            state.SkipWithError("a row was not added");
        // Still inside the timed part. Closing the last connection also moves the write-ahead log
        // into the database file.
        sqlite3_close(database);
    }
}

void BM_TrendAddsPostgresql(benchmark::State& state) {
    if (has_server(state))
        run_trend_adds(state, postgresql_adds);
}

void BM_PlainAddsPostgresql(benchmark::State& state, bool one_transaction) {
    if (!has_server(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        // The tables of all groups share one PostgreSQL database, so the round in the name is what
        // keeps this one apart.
        const std::string table = group_table(postgresql_adds);
        PGconn* connection = connect_postgresql();
        for (const std::string& sql : create_statements(table))
            PQclear(PQexec(connection, sql.c_str()));
        state.ResumeTiming();
        // The clock covers the preparation of the statement too, as that happens inside
        // postgresql_insert.
        if (!postgresql_insert(connection, table, row_count, one_transaction))
            state.SkipWithError("a row was not added");
        PQfinish(connection);
    }
}

// The read tables, made once: the group's table name by group.
std::string read_tables[group_count];

// Builds the small and the large table of one engine on first need. Callers run it before their
// timing loop, so the work is not measured, and a filter that leaves out the reads also saves
// building 10 million rows.
void make_read_tables(bool postgresql) {
    const int small = postgresql ? postgresql_small : sqlite_small;
    const int large = postgresql ? postgresql_large : sqlite_large;
    for (const int group : {small, large}) {
        // A name already present means that the table exists, so repetitions and the other read
        // benchmarks reuse it.
        if (!read_tables[group].empty())
            continue;
        // Must come before the table is made: it yields the name, sets the group and, for SQLite,
        // records the file to fill.
        read_tables[group] = prepare_group(group, postgresql);
        const int rows = group == small ? row_count : large_row_count;
        if (postgresql)
            postgresql_make_table(read_tables[group], rows);
        else
            sqlite_make_table(group, read_tables[group], rows);
    }
}

// TRDBGetRegisters of `rows` rows starting `offset` rows into the group's table.
void run_trend_reads(benchmark::State& state, int group, int offset, int rows) {
    CRowArrays arrays(rows);
    const FILETIME start = filetime(first_time + offset * units_per_second);
    const FILETIME no_offset{0, 0};
    // Ends the window half a second after the last wanted row. For 1,000 rows it spans 999.5
    // seconds, which takes in the rows at 0 to 999 and leaves out the one at 1,000.
    const double hours = (rows - 0.5) / 3600.0;
    for (auto _ : state) {
        int count = 0;
        TRDBGetRegisters(arrays.rows.data(), &count, group, &start, 0, hours, rows, u"", &no_offset,
                         0);
        // A short or long answer would compare unequal amounts of work, so it is reported as an
        // error.
        if (count != rows)
            state.SkipWithError("not every row came back");
        benchmark::DoNotOptimize(arrays.values.data());
    }
}

void BM_TrendReadsSqlite(benchmark::State& state) {
    make_read_tables(false);
    run_trend_reads(state, sqlite_small, 0, row_count);
}

void BM_PlainReadsSqlite(benchmark::State& state) {
    make_read_tables(false);
    CRowArrays arrays(row_count);
    sqlite3* database = nullptr;
    // Relies on make_read_tables having set the path. The connection is opened once, outside the
    // timing.
    sqlite3_open_v2(group_files[sqlite_small].c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        // Prepared again on each pass, so its cost is part of the SQLite time; the PostgreSQL
        // counterpart prepares once before the loop.
        sqlite3_prepare_v2(database, select_sql(read_tables[sqlite_small], '?').c_str(), -1,
                           &select, nullptr);
        sqlite3_bind_int64(select, 1, first_time);
        // This is the time of row 100,000, one past the last row at 99,999, so the whole table is
        // inside the window.
        sqlite3_bind_int64(select, 2, first_time + row_count * units_per_second);
        sqlite3_bind_int(select, 3, row_count);
        int count = 0;
        // The check on the count protects the arrays, which have room for row_count rows.
        while (sqlite3_step(select) == SQLITE_ROW && count < row_count) {
            TrendRow& row = arrays.rows[static_cast<size_t>(count++)];
            row.time = filetime(sqlite3_column_int64(select, 0));
            for (int tag = 0; tag < tag_count; ++tag)
                row.values[tag] = sqlite3_column_double(select, tag + 1);
        }
        sqlite3_finalize(select);
        if (count != row_count)
            state.SkipWithError("not every row came back");
        benchmark::DoNotOptimize(arrays.values.data());
    }
    sqlite3_close(database);
}

void BM_TrendWindowSmallSqlite(benchmark::State& state) {
    make_read_tables(false);
    // Starts in the middle of the table, at row 50,000 here and at row 5,000,000 in the large one.
    // Both read 1,000 rows, so the size of the table is the difference being measured.
    run_trend_reads(state, sqlite_small, row_count / 2, window_rows);
}

void BM_TrendWindowLargeSqlite(benchmark::State& state) {
    make_read_tables(false);
    run_trend_reads(state, sqlite_large, large_row_count / 2, window_rows);
}

void BM_TrendReadsPostgresql(benchmark::State& state) {
    if (!has_server(state))
        return;
    make_read_tables(true);
    run_trend_reads(state, postgresql_small, 0, row_count);
}

void BM_PlainReadsPostgresql(benchmark::State& state) {
    if (!has_server(state))
        return;
    make_read_tables(true);
    CRowArrays arrays(row_count);
    PGconn* connection = connect_postgresql();
    PQclear(PQprepare(connection, "select", select_sql(read_tables[postgresql_small], '$').c_str(),
                      0, nullptr));
    // These strings must outlive the loop, because the parameter array holds pointers into them.
    // Their order follows $1 to $3 of select_sql.
    const std::string from = std::to_string(first_time);
    const std::string to = std::to_string(first_time + row_count * units_per_second);
    const std::string limit = std::to_string(row_count);
    const char* parameters[] = {from.c_str(), to.c_str(), limit.c_str()};
    for (auto _ : state) {
        // Returns when all rows are in client memory, so the loop below just decodes text.
        PGresult* result = PQexecPrepared(connection, "select", 3, parameters, nullptr, nullptr, 0);
        const int count = PQntuples(result);
        for (int i = 0; i < count && i < row_count; ++i) {
            TrendRow& row = arrays.rows[static_cast<size_t>(i)];
            row.time = filetime(std::strtoll(PQgetvalue(result, i, 0), nullptr, 10));
            for (int tag = 0; tag < tag_count; ++tag)
                row.values[tag] = std::strtod(PQgetvalue(result, i, tag + 1), nullptr);
        }
        PQclear(result);
        if (count != row_count)
            state.SkipWithError("not every row came back");
        benchmark::DoNotOptimize(arrays.values.data());
    }
    PQfinish(connection);
}

void BM_TrendWindowSmallPostgresql(benchmark::State& state) {
    if (!has_server(state))
        return;
    make_read_tables(true);
    run_trend_reads(state, postgresql_small, row_count / 2, window_rows);
}

void BM_TrendWindowLargePostgresql(benchmark::State& state) {
    if (!has_server(state))
        return;
    make_read_tables(true);
    run_trend_reads(state, postgresql_large, large_row_count / 2, window_rows);
}

// The fixed count becomes part of the name, as in "BM_TrendAddsSqlite/iterations:1", so a change
// here must be repeated in the look-ups in main. One iteration already adds 100,000 rows.
BENCHMARK(BM_TrendAddsSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
// The capture's label enters the name as well: "BM_PlainAddsSqlite/per_row/iterations:1".
BENCHMARK_CAPTURE(BM_PlainAddsSqlite, per_row, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PlainAddsSqlite, one_transaction, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TrendReadsSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainReadsSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrendWindowSmallSqlite)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_TrendWindowLargeSqlite)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_TrendAddsPostgresql)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PlainAddsPostgresql, per_row, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PlainAddsPostgresql, one_transaction, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TrendReadsPostgresql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainReadsPostgresql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrendWindowSmallPostgresql)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_TrendWindowLargePostgresql)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Starts the runtime on a product folder of 8 real tags R1 to R8.
void start_runtime() {
    // Set before the runtime is made, so that no time is converted in the machine's own zone
    // first.
    setenv("TZ", "UTC", 1);
    product = std::make_unique<test_support::ProductFolder>();
    std::u16string tags = u"Application tags\r\n";
    // Writes one line per tag: "0|R1|0|2|-|Real" first, then "#1|R2|0|2|-|Real" and so on up to
    // R8.
    for (int tag = 0; tag < tag_count; ++tag)
        tags += (tag == 0 ? u"0" : u"#" + test_support::to_u16(std::to_string(tag))) + u"|R" +
                test_support::to_u16(std::to_string(tag + 1)) + u"|0|2|-|Real\r\n";
    test_support::write_text_file(product->application_subfolder("database") / "tagl.txt", tags);
    test_support::write_text_file(product->bin() / "tagi.bin",
                                  u"Internal tags\r\n0|_Clock|0|1|-|Seconds\r\n");
    // The tag files are written before this, so that they are in place when the runtime starts;
    // the tags can be looked up after DBOpen.
    runtime = std::make_unique<test_support::QuietRuntime>(*product);
    DBOpen();
    for (int tag = 0; tag < tag_count; ++tag) {
        const std::u16string name = u"R" + test_support::to_u16(std::to_string(tag + 1));
        CVar var{};
        DBGetVarExt(&var, name.c_str(), nullptr);
        // Gives each tag the value that the plain inserts bind for the same column.
        VXWriteDouble(&var, tag_value(tag), 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Runs ahead of the benchmarks because they use the product folder and the tags.
    start_runtime();
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* engine : {"Sqlite", "Postgresql"}) {
        const std::string name = engine;
        std::printf("%s:\n", engine);
        // The names must match the registered ones in full, including the label and the iteration
        // count. The figure in brackets is just label text and is not checked.
        print_ratio(reporter, "  adds: TRDBAdd / insert per transaction (2x)",
                    "BM_TrendAdds" + name + "/iterations:1",
                    "BM_PlainAdds" + name + "/per_row/iterations:1");
        print_ratio(reporter, "  adds: TRDBAdd / insert in one transaction",
                    "BM_TrendAdds" + name + "/iterations:1",
                    "BM_PlainAdds" + name + "/one_transaction/iterations:1");
        print_ratio(reporter, "  reads: TRDBGetRegisters / prepared select (1.5x)",
                    "BM_TrendReads" + name + "/iterations:3",
                    "BM_PlainReads" + name + "/iterations:3");
        print_ratio(reporter, "  1,000 rows: 10M-row table / 100k-row table (2x)",
                    "BM_TrendWindowLarge" + name + "/iterations:200",
                    "BM_TrendWindowSmall" + name + "/iterations:200");
    }
    benchmark::Shutdown();
    // Released by hand in this order, the runtime before its folder, and not left to the
    // destruction of the globals at exit.
    runtime.reset();
    product.reset();
    return 0;
}
