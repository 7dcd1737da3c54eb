// Speed of the SQL functions of scripts against plain loops on the same engine, in the
// same run, on 10,000 rows of 4 columns (two integers, two texts):
// - DBCURSOROPEN and 9,999 DBCURSORNEXT writing each row into 4 tags, against a plain
//   sqlite3_step loop (or one PQexec and a walk of its rows) on the same select writing the
//   same values with VXWriteInt and VXWriteString;
// - 10,000 DBINSERT calls (each opens its own connection, as the function does), against
//   sqlite3_exec (or PQexec) of the same texts on one open connection.
// SQLite runs on a file in the benchmark's product folder, PostgreSQL on a server of the
// benchmark's own (tests/support/postgresql_server.h). The ratios are printed at the end.
//
//   ./dev bench            (or build-bench/sql_functions_bench)
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "builtins/builtin_seams.h"
#include "exports/ap.h"
#include "exports/db.h"
#include "script/math_conversions.h"
#include "script/math_value.h"
#include "tests/support/postgresql_server.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Rows in the sample table, rows of a walk and inserts of a pass. The rows are numbered 0 to 9999
// on both engines.
constexpr int row_count = 10000;
// These four are the numbers of the script functions, not positions in the handler table; call
// adds 1 to get the position.
constexpr int db_cursor_open = 274;
constexpr int db_cursor_next = 277;
constexpr int db_cursor_close = 276;
constexpr int db_insert = 285;

std::string config_folder() {
    return (bench_product::root() / "Apps" / "Demo" / "config").string();
}

CMathValue text_value(const std::u16string& text) {
    CMathValue value{};
    SetMathText(value, text);
    value.quality = 192;
    return value;
}

CMathValue integer_value(int number) {
    CMathValue value{};
    SetMathInteger(value, number);
    value.quality = 192;
    return value;
}

// The arguments are taken by value, so the pointers lead to copies that live until the handler
// returns. They are collected once the vector is complete, as growing it would move the values.
// Function 277 is found at entry 278. Only the integer of the result is handed back, so this
// serves functions that answer with an integer.
int call(int number, std::vector<CMathValue> arguments) {
    CMathValue result{};
    result.quality = 192;
    std::vector<CMathValue*> pointers;
    for (CMathValue& argument : arguments)
        pointers.push_back(&argument);
    BuiltinHandlerTable[number + 1](&result, static_cast<int>(pointers.size()), pointers.data());
    return result.payload.integer;
}

std::string insert_text(const std::string& table, int row) {
    return "INSERT INTO " + table + " VALUES(" + std::to_string(row) + "," +
           std::to_string(row * 7) + ",'tank " + std::to_string(row % 100) + "','line " +
           std::to_string(row % 13) + "') ";
}

// Looks the tag up by name, so the product has to be started and DBOpen done before the first
// call.
CVar tag(const char16_t* name) {
    CVar reference{};
    DBGetVarExt(&reference, name, nullptr);
    return reference;
}

// The cursor walk through the functions; false when a call failed.
bool walk_with_functions(const char16_t* connection) {
    // The six arguments are in the order the function expects. Ordering by column a matches the
    // ORDER BY of the plain loops, so both sides meet the rows in the same sequence.
    const int cursor =
        call(db_cursor_open, {text_value(connection), text_value(u"rows"), text_value(u""),
                              text_value(u""), text_value(u"A,B,C,D"), text_value(u"a")});
    // A cursor number is positive; zero or less means that the open failed.
    if (cursor <= 0)
        return false;
    // Starts at 1 because opening the cursor already delivers the first row, which leaves 9,999
    // steps for 10,000 rows.
    for (int row = 1; row < row_count; ++row) {
        // Success is 0 here and in the close below, unlike the open, where 0 is a failure.
        if (call(db_cursor_next, {integer_value(cursor)}) != 0)
            return false;
    }
    return call(db_cursor_close, {integer_value(cursor)}) == 0;
}

// Resolves the four tags as the object is made. The plain benchmarks create it ahead of the timed
// loop, so that looking up names is not part of their time.
struct Tags {
    CVar a = tag(u"A"), b = tag(u"B"), c = tag(u"C"), d = tag(u"D");
};

void BM_CursorNextSqlite(benchmark::State& state) {
    // The whole walk is timed, from opening the cursor to closing it.
    for (auto _ : state) {
        if (!walk_with_functions(u"Bench"))
            state.SkipWithError("a cursor call failed");
    }
}

void BM_PlainStepSqlite(benchmark::State& state) {
    const Tags tags;
    for (auto _ : state) {
        // Opening and closing the database lie inside the timed loop, because the function side is
        // also given just a connection name on each pass.
        sqlite3* database = nullptr;
        sqlite3_open((config_folder() + "/bench.db").c_str(), &database);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(database, "SELECT a, b, c, d FROM rows ORDER BY a", -1, &select,
                           nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            VXWriteInt(&tags.a, sqlite3_column_int(select, 0), -1);
            VXWriteInt(&tags.b, sqlite3_column_int(select, 1), -1);
            // The pointer from sqlite3_column_text is good only until the next step, so the text
            // is converted at once. The named string then keeps the characters alive during the
            // write.
            const std::u16string c =
                bench_product::text(reinterpret_cast<const char*>(sqlite3_column_text(select, 2)));
            VXWriteString(&tags.c, c.c_str(), -1);
            const std::u16string d =
                bench_product::text(reinterpret_cast<const char*>(sqlite3_column_text(select, 3)));
            VXWriteString(&tags.d, d.c_str(), -1);
        }
        sqlite3_finalize(select);
        sqlite3_close(database);
    }
}

// Gives null and marks the benchmark as skipped when no server can be had; each caller checks for
// it before its loop.
test_support::PostgresqlServer* server(benchmark::State& state) {
    test_support::PostgresqlServer* shared = test_support::PostgresqlServer::Shared();
    if (shared == nullptr)
        state.SkipWithError(test_support::PostgresqlServer::Failure().c_str());
    return shared;
}

void BM_CursorNextPostgresql(benchmark::State& state) {
    // The connection named Server has a file only if there was a server when the databases were
    // prepared, so this check comes first.
    if (server(state) == nullptr)
        return;
    for (auto _ : state) {
        if (!walk_with_functions(u"Server"))
            state.SkipWithError("a cursor call failed");
    }
}

void BM_PlainRowsPostgresql(benchmark::State& state) {
    test_support::PostgresqlServer* shared = server(state);
    if (shared == nullptr)
        return;
    const Tags tags;
    for (auto _ : state) {
        PGconn* connection = PQconnectdb(shared->ConnectionText().c_str());
        // The whole result is in client memory when this returns, and the loop only walks over it.
        PGresult* rows = PQexec(connection, "SELECT a, b, c, d FROM rows ORDER BY a");
        for (int row = 0; row < PQntuples(rows); ++row) {
            VXWriteInt(&tags.a, std::atoi(PQgetvalue(rows, row, 0)), -1);
            VXWriteInt(&tags.b, std::atoi(PQgetvalue(rows, row, 1)), -1);
            // The converted string is a temporary that lives to the end of the full statement, so
            // its characters are still there while VXWriteString runs.
            VXWriteString(&tags.c, bench_product::text(PQgetvalue(rows, row, 2)).c_str(), -1);
            VXWriteString(&tags.d, bench_product::text(PQgetvalue(rows, row, 3)).c_str(), -1);
        }
        PQclear(rows);
        PQfinish(connection);
    }
}

// Shared by the four insert benchmarks and raised before each table is made, never reset.
// Repetitions in any order therefore get new names, such as inserted_1 and then plain_2, and each
// starts with an empty table.
int round_number = 0;

void insert_with_functions(benchmark::State& state, const char16_t* connection,
                           const std::string& table) {
    for (int row = 0; row < row_count; ++row) {
        const std::string values = std::to_string(row) + "," + std::to_string(row * 7) + ",'tank " +
                                   std::to_string(row % 100) + "','line " +
                                   std::to_string(row % 13) + "'";
        // DBINSERT answers 1 for an added row. The first other answer ends the pass, and the run
        // is reported as an error.
        if (call(db_insert, {text_value(connection), text_value(bench_product::text(table)),
                             text_value(bench_product::text(values))}) != 1) {
            state.SkipWithError("DBINSERT failed");
            return;
        }
    }
}

// Uses a connection of its own, closed again before the inserts begin. The results are not looked
// at: if the table could not be made, the first insert into it fails and reports the run.
void create_sqlite_table(const std::string& table) {
    sqlite3* database = nullptr;
    sqlite3_open((config_folder() + "/bench.db").c_str(), &database);
    sqlite3_exec(database,
                 ("CREATE TABLE " + table + " (a INTEGER, b INTEGER, c TEXT, d TEXT)").c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_close(database);
}

void BM_InsertSqlite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Choosing the name and making the table happen with the clock stopped, so only the
        // inserts are measured.
        const std::string table = "inserted_" + std::to_string(++round_number);
        create_sqlite_table(table);
        state.ResumeTiming();
        insert_with_functions(state, u"Bench", table);
    }
}

void BM_PlainExecSqlite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string table = "plain_" + std::to_string(++round_number);
        create_sqlite_table(table);
        state.ResumeTiming();
        sqlite3* database = nullptr;
        // One connection serves all rows of the pass, and opening it is timed once. With no
        // transaction open, each sqlite3_exec commits its own row.
        sqlite3_open((config_folder() + "/bench.db").c_str(), &database);
        for (int row = 0; row < row_count; ++row) {
            if (sqlite3_exec(database, insert_text(table, row).c_str(), nullptr, nullptr,
                             nullptr) != SQLITE_OK)
                state.SkipWithError("a row was not added");
        }
        sqlite3_close(database);
    }
}

void create_postgresql_table(test_support::PostgresqlServer& shared, const std::string& table) {
    // No outcome is asked for, so a table that was not made shows up in the inserts that follow.
    shared.RunSql("CREATE TABLE " + table + " (a INTEGER, b INTEGER, c TEXT, d TEXT)");
}

void BM_InsertPostgresql(benchmark::State& state) {
    test_support::PostgresqlServer* shared = server(state);
    if (shared == nullptr)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string table = "inserted_" + std::to_string(++round_number);
        create_postgresql_table(*shared, table);
        state.ResumeTiming();
        insert_with_functions(state, u"Server", table);
    }
}

void BM_PlainExecPostgresql(benchmark::State& state) {
    test_support::PostgresqlServer* shared = server(state);
    if (shared == nullptr)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string table = "plain_" + std::to_string(++round_number);
        create_postgresql_table(*shared, table);
        state.ResumeTiming();
        // Connecting is timed, but only once for the 10,000 rows, where the function side is given
        // the connection name again for every row.
        PGconn* connection = PQconnectdb(shared->ConnectionText().c_str());
        for (int row = 0; row < row_count; ++row) {
            PGresult* result = PQexec(connection, insert_text(table, row).c_str());
            // A null result also counts as a failure here, and PQclear accepts null. The loop goes
            // on after a failed row, with the run already marked as an error.
            if (PQresultStatus(result) != PGRES_COMMAND_OK)
                state.SkipWithError("a row was not added");
            PQclear(result);
        }
        PQfinish(connection);
    }
}

// What Iterations(1) and UseRealTime add to the name of a run. It has to match the registrations
// below, since main finds the runs by their full names.
const char* const one_round = "/iterations:1/real_time";

// A benchmark and its plain counterpart need the same settings for their ratio to mean anything.
// Real time includes waiting for the disk and for the server, which is a separate process.
BENCHMARK(BM_CursorNextSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlainStepSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CursorNextPostgresql)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlainRowsPostgresql)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_InsertSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlainExecSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_InsertPostgresql)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlainExecPostgresql)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The sample rows on both engines and the two connection files.
bool prepare_databases() {
    // Joins 10,000 INSERT statements into one text. It runs between BEGIN and COMMIT, so the
    // sample rows cost one commit, not one each.
    std::string rows;
    for (int row = 0; row < row_count; ++row)
        rows += insert_text("rows", row) + ";";
    sqlite3* database = nullptr;
    if (sqlite3_open((config_folder() + "/bench.db").c_str(), &database) != SQLITE_OK)
        return false;
    const bool made =
        sqlite3_exec(
            database,
            ("CREATE TABLE rows (a INTEGER, b INTEGER, c TEXT, d TEXT); BEGIN;" + rows + "COMMIT;")
                .c_str(),
            nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before a benchmark opens the connection.
    std::ofstream(config_folder() + "/Bench.xdc")
        << "<SqlConnection engine=\"sqlite\" database=\"bench.db\"/>";
    if (test_support::PostgresqlServer* shared = test_support::PostgresqlServer::Shared()) {
        shared->RunSql("DROP TABLE IF EXISTS rows; CREATE TABLE rows (a INTEGER, b INTEGER, c "
                       "TEXT, d TEXT); INSERT INTO rows SELECT g, g * 7, 'tank ' || (g % 100), "
                       "'line ' || (g % 13) FROM generate_series(0, " +
                       std::to_string(row_count - 1) + ") g;");
        std::ofstream(config_folder() + "/Server.xdc")
            << "<SqlConnection engine=\"postgresql\" database=\"postgres\" host=\"127.0.0.1\" "
               "port=\""
            << shared->Port() << "\" user=\"vxtest\"/>";
    }
    // Speaks for the SQLite part alone. Without a PostgreSQL server the program still runs, and
    // the benchmarks that need one are skipped.
    return made;
}

} // namespace

int main(int argc, char** argv) {
    // The conditions are tried from left to right and stop at the first failure: the product has
    // to be up before DBOpen, and both come before the files in its config folder. A and B are the
    // tags written as integers, C and D those written as strings.
    if (!bench_product::start(u"Application tags\r\n0|A|0|1|-|A\r\n#1|B|0|1|-|B\r\n"
                              u"#2|C|0|3|-|C\r\n#3|D|0|3|-|D\r\n") ||
        DBOpen() != 1 || !prepare_databases()) {
        std::fprintf(stderr, "sql_functions_bench: the product or the databases were not made\n");
        return 1;
    }
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    // The last entry of the vector is not counted as an argument.
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Made a std::string so that a literal can be joined to it with a plus sign.
    const std::string r = one_round;
    print_ratio(reporter, "SQLite: DBCURSORNEXT / plain step loop", "BM_CursorNextSqlite" + r,
                "BM_PlainStepSqlite" + r);
    print_ratio(reporter, "SQLite: DBINSERT / sqlite3_exec", "BM_InsertSqlite" + r,
                "BM_PlainExecSqlite" + r);
    print_ratio(reporter, "PostgreSQL: DBCURSORNEXT / plain rows loop",
                "BM_CursorNextPostgresql" + r, "BM_PlainRowsPostgresql" + r);
    print_ratio(reporter, "PostgreSQL: DBINSERT / PQexec", "BM_InsertPostgresql" + r,
                "BM_PlainExecPostgresql" + r);
    benchmark::Shutdown();
    // The way down mirrors the way up: the tag database is closed before the product is stopped.
    DBClose(0);
    bench_product::stop();
    return 0;
}
