// Speed of our database library through the runtime's wrappers against a plain loop of
// prepared statements on the same engine, in the same run: 100,000 rows of the alarm
// history's first 22 columns added one by one (HvADOAdd; sqlite3_step or PQexecPrepared),
// then read back (HvADOQuery and HvADONext; a plain SELECT), both loops on a table of the
// same columns and index. SQLite runs on a file in a temporary folder with the library's
// settings (WAL, synchronous=NORMAL); PostgreSQL on a server of the benchmark's own
// (tests/support/postgresql_server.h). The ratios are printed after the runs.
//
//   ./dev bench            (or build-bench/database_library_bench)
#include "bench/ratio_reporter.h"
#include "foundation/voxtane_app.h"
#include "history/database_library.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Rows added and read back per iteration. library_round also compares the query's count with it,
// so a run that loses or gains rows is reported as an error.
constexpr int row_count = 100000;
constexpr int column_count = 22;

// A column's position here is its identity in the whole benchmark: row_text, the key list and the
// read loops use bare numbers (0 start time, 1 tag, 3 acknowledged, 5 value, 7 group). Reordering
// the names means changing those and column_types too.
const char16_t* const column_names[column_count] = {
    u"Al_Start_Time", u"Al_Tag",       u"Al_Message",        u"Al_Ack",
    u"Al_Active",     u"Al_Tag_Value", u"Al_Prev_Tag_Value", u"Al_Group",
    u"Al_Priority",   u"Al_Selection", u"Al_Type",           u"Al_Ack_Req",
    u"Al_Norm_Time",  u"Al_Ack_Time",  u"Al_User",           u"Al_User_Comment",
    u"Al_User_Full",  u"Al_Station",   u"Al_Deleted",        u"Al_Event_Time",
    u"Al_Custom1",    u"Al_Custom2"};
// Type codes, in step with column_names: 0 boolean, 1 integer, 2 real, 3 text, 5 time stamp. The
// three loops that add rows choose their setter or binding by these.
const int32_t column_types[column_count] = {5, 3, 3, 0, 0, 2, 2, 1, 1, 3, 1,
                                            0, 5, 5, 3, 3, 3, 3, 0, 5, 3, 3};

int64_t row_time(int row) {
    // In FILETIME units of 100 ns, 10000 is one millisecond, so consecutive rows lie 1 ms apart
    // and the 100,000 rows span just under 100 seconds.
    return 134117856000000000ll + static_cast<int64_t>(row) * 10000;
}

// The text of text column `column` of row `row`.
std::string row_text(int row, int column) {
    // The cases are column positions, not type codes. Row 250 gives "Tank50.Level" as its tag;
    // text columns without a case, such as the user comment, are empty.
    switch (column) {
    case 1:
        return "Tank" + std::to_string(row % 100) + ".Level";
    case 2:
        return "Level high in tank " + std::to_string(row % 100);
    case 9:
        return "A";
    case 14:
        return "operator";
    case 17:
        return "STATION1";
    default:
        return "";
    }
}

// The cell of a column as a number: integers, booleans and time stamps.
int64_t row_number(int row, int column) {
    // Booleans alternate by row and column (row 0 gives 1 in column 3 and 0 in column 4), and
    // integers cycle through 0 to 15. Time stamps add the column number, so the four times of one
    // row differ by a few units.
    switch (column_types[column]) {
    case 0:
        return (row + column) % 2;
    case 1:
        return row % 16;
    case 5:
        return row_time(row) + column;
    default:
        return 0;
    }
}

double row_real(int row, int column) {
    // Multiples of a quarter are exact in a double, so storing them as binary or as decimal text
    // yields the same value: row 3, column 5 is 5.75.
    return row * 0.25 + column;
}

// One set of type names serves both engines. Time stamps need BIGINT because PostgreSQL's INTEGER
// has 32 bits; booleans are INTEGER, so they read back as 0 or 1 and parse as numbers.
std::string sql_type(int32_t type) {
    switch (type) {
    case 0:
    case 1:
        return "INTEGER";
    case 2:
        return "DOUBLE PRECISION";
    case 5:
        return "BIGINT";
    default:
        return "TEXT";
    }
}

std::string column_name_utf8(int column) {
    std::string name;
    // Narrowing each UTF-16 unit to a char is correct as long as the column names stay plain
    // ASCII.
    for (const char16_t* c = column_names[column]; *c != 0; ++c)
        name += static_cast<char>(*c);
    return name;
}

// The table as the library makes it: the columns, and an index on the start time (the
// time of the alarm history's keys, which its reads, deletes and synchronisations bound).
std::string create_sql(const std::string& table) {
    // The names are quoted because PostgreSQL folds unquoted ones to lower case; the index and
    // select statements quote them the same way to match.
    std::string sql = "CREATE TABLE \"" + table + "\" (";
    for (int c = 0; c < column_count; ++c)
        sql += (c > 0 ? ", \"" : "\"") + column_name_utf8(c) + "\" " + sql_type(column_types[c]);
    return sql + ")";
}

std::string index_sql(const std::string& table) {
    // The table name is part of the index name because PostgreSQL keeps index names unique within
    // a schema, and several rounds share one server.
    return "CREATE INDEX \"" + table + "_Al_Start_Time\" ON \"" + table + "\" (\"Al_Start_Time\")";
}

std::string insert_sql(const std::string& table, char mark) {
    // Builds numbered parameters from 1: the mark '?' gives ?1, ?2 for SQLite and '$' gives $1, $2
    // for PostgreSQL. No columns are listed, so the values rely on the order in create_sql.
    std::string sql = "INSERT INTO \"" + table + "\" VALUES (";
    for (int c = 0; c < column_count; ++c)
        sql += (c > 0 ? ", " : "") + std::string(1, mark) + std::to_string(c + 1);
    return sql + ")";
}

std::string select_sql(const std::string& table) {
    // Naming the columns in order makes a result column's index equal its position in
    // column_names, which the read loops depend on.
    std::string sql = "SELECT ";
    for (int c = 0; c < column_count; ++c)
        sql += (c > 0 ? ", \"" : "\"") + column_name_utf8(c) + "\"";
    return sql + " FROM \"" + table + "\"";
}

// The library's part: adds the rows as the alarm history does, then reads them all.
void library_round(benchmark::State& state, const std::filesystem::path& folder,
                   const std::string& half) {
    test_support::write_bytes(folder / "AlarmHistory.xml", "<DatabaseConfiguration><Primary " +
                                                               half + "/></DatabaseConfiguration>");
    const std::u16string folder_text = test_support::path_text(folder);
    const std::u16string path = folder_text + u"/AlarmHistory.xml";
    // As column positions: start time, type, tag, normal time and acknowledge time. The call below
    // takes their count, 5, separately, so the two must change together.
    const int32_t keys[] = {0, 10, 1, 12, 13};
    void* table = HvADOOpenFromConfig(path.c_str(), folder_text.c_str(), column_count, column_names,
                                      column_types, 5, keys, 0, nullptr, 10);
    // SkipWithError marks the run as failed but does not leave the function, hence the return
    // before the null table is used.
    if (table == nullptr) {
        state.SkipWithError("the table did not open");
        return;
    }
    // The same cells carry each row in and, later, each row out. The loop below fills positions 0
    // to 21.
    std::vector<_CHvADOValue> values(column_count + 1);
    // Holds the UTF-16 text of the current row, so the pointers given to HvADOSetString stay valid
    // until HvADOAdd has run.
    std::vector<std::u16string> texts(column_count);
    for (int row = 0; row < row_count; ++row) {
        for (int c = 0; c < column_count; ++c) {
            switch (column_types[c]) {
            case 0:
                HvADOSetBool(values[c], static_cast<int>(row_number(row, c)));
                break;
            case 1:
                HvADOSetInt(values[c], static_cast<int>(row_number(row, c)));
                break;
            case 2:
                HvADOSetDouble(values[c], row_real(row, c));
                break;
            case 5: {
                // Made unsigned, then split into FILETIME's two 32-bit halves: a count of
                // 0x100000002 becomes low 2, high 1.
                const auto count = static_cast<uint64_t>(row_number(row, c));
                HvADOSetTS(values[c], FILETIME{static_cast<uint32_t>(count),
                                               static_cast<uint32_t>(count >> 32)});
                break;
            }
            default:
                texts[c] = test_support::to_u16(row_text(row, c));
                HvADOSetString(values[c], texts[c].c_str());
                break;
            }
        }
        // A failed add ends the loop but not the function, so the table is still closed below.
        if (HvADOAdd(table, values.data()) != 1) {
            state.SkipWithError("a row was not added");
            break;
        }
    }
    int64_t sum = 0;
    // Passes no conditions, only zeros and null pointers, and expects the whole table back.
    const int rows = HvADOQuery(table, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    CPelString<64> text;
    while (HvADONext(table, values.data())) {
        // Reads the same five columns as the plain loops (7, 3, 5, 0 and 1), so that both sides
        // pay for fetching and converting the same cells.
        sum += HvADOGetInt(values[7]) + HvADOGetBool(values[3]);
        sum += static_cast<int64_t>(HvADOGetDouble(values[5]));
        FILETIME time;
        HvADOGetTS(values[0], time);
        sum += time.dwLowDateTime & 1;
        HvADOGetStringProperty(values[1], text);
        sum += text.GetLength();
    }
    HvADOClose(table);
    // The comparison holds only if the table started empty, which is why callers supply a new
    // folder or a new table name for every iteration.
    if (rows != row_count)
        state.SkipWithError("not every row came back");
    // Uses the sum, so the compiler cannot drop the reads that produced it.
    benchmark::DoNotOptimize(sum);
}

void BM_LibrarySqlite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        test_support::TemporaryFolder folder;
        // Creates an empty file, which SQLite accepts as an empty database, outside the measured
        // time.
        std::ofstream(folder / "history.db").close();
        state.ResumeTiming();
        library_round(state, folder.path(),
                      "engine=\"sqlite\" database=\"history.db\" table=\"AlarmHistory\"");
    }
}

void BM_PlainSqlite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        test_support::TemporaryFolder folder;
        state.ResumeTiming();
        // Opening and table creation are timed here as well, since library_round opens its table
        // inside the measured time.
        sqlite3* database = nullptr;
        sqlite3_open_v2((folder / "plain.db").c_str(), &database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(database, create_sql("AlarmHistory").c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(database, index_sql("AlarmHistory").c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // Prepared after the table exists, because SQLite resolves table names while preparing. No
        // transaction is begun, so each insert commits by itself.
        sqlite3_prepare_v2(database, insert_sql("AlarmHistory", '?').c_str(), -1, &insert, nullptr);
        std::vector<std::string> texts(column_count);
        for (int row = 0; row < row_count; ++row) {
            for (int c = 0; c < column_count; ++c) {
                if (column_types[c] == 2) {
                    sqlite3_bind_double(insert, c + 1, row_real(row, c));
                } else if (column_types[c] == 3) {
                    texts[c] = row_text(row, c);
                    // SQLITE_STATIC makes SQLite keep the pointer without copying, so texts[c]
                    // must stay unchanged until the step has run. Parameters count from 1, hence c
                    // + 1, while result columns count from 0.
                    sqlite3_bind_text(insert, c + 1, texts[c].data(),
                                      static_cast<int>(texts[c].size()), SQLITE_STATIC);
                } else {
                    sqlite3_bind_int64(insert, c + 1, row_number(row, c));
                }
            }
            if (sqlite3_step(insert) != SQLITE_DONE)
                state.SkipWithError("a row was not added");
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(database, select_sql("AlarmHistory").c_str(), -1, &select, nullptr);
        int64_t sum = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            sum += sqlite3_column_int(select, 7) + sqlite3_column_int(select, 3);
            sum += static_cast<int64_t>(sqlite3_column_double(select, 5));
            sum += sqlite3_column_int64(select, 0) & 1;
            // The tag's length in bytes equals the character count the library loop adds, as the
            // tags are ASCII.
            sum += sqlite3_column_bytes(select, 1);
        }
        // The statement goes first: sqlite3_close refuses to close a connection that still has
        // unfinalized statements.
        sqlite3_finalize(select);
        sqlite3_close(database);
        benchmark::DoNotOptimize(sum);
    }
}

// Shared by both PostgreSQL benchmarks, which use the same server, so that no table name repeats:
// library_1, then plain_2, and so on.
int round_number = 0;

void BM_LibraryPostgresql(benchmark::State& state) {
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    // Without a server the benchmark is reported as skipped, with the reason, and the other
    // benchmarks still run.
    if (server == nullptr) {
        state.SkipWithError(test_support::PostgresqlServer::Failure().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        test_support::TemporaryFolder folder;
        const std::string table = "library_" + std::to_string(++round_number);
        state.ResumeTiming();
        library_round(state, folder.path(),
                      "engine=\"postgresql\" database=\"" + server->ConnectionText() +
                          "\" table=\"" + table + "\"");
    }
}

void BM_PlainPostgresql(benchmark::State& state) {
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    if (server == nullptr) {
        state.SkipWithError(test_support::PostgresqlServer::Failure().c_str());
        return;
    }
    for (auto _ : state) {
        const std::string table = "plain_" + std::to_string(++round_number);
        PGconn* connection = PQconnectdb(server->ConnectionText().c_str());
        PQclear(PQexec(connection, create_sql(table).c_str()));
        PQclear(PQexec(connection, index_sql(table).c_str()));
        // No parameter types are given, so the server takes them from the table's columns and
        // converts the text values sent below.
        PQclear(PQprepare(connection, "insert", insert_sql(table, '$').c_str(), 0, nullptr));
        std::vector<std::string> texts(column_count);
        std::vector<const char*> pointers(column_count);
        char buffer[32];
        for (int row = 0; row < row_count; ++row) {
            for (int c = 0; c < column_count; ++c) {
                if (column_types[c] == 2) {
                    // Seventeen significant digits bring any double back unchanged, and the
                    // longest such text, 24 characters, fits the buffer.
                    std::snprintf(buffer, sizeof buffer, "%.17g", row_real(row, c));
                    texts[c] = buffer;
                } else if (column_types[c] == 3) {
                    texts[c] = row_text(row, c);
                } else {
                    texts[c] = std::to_string(row_number(row, c));
                }
                // Taken after the assignment, which may move the string's storage. With no lengths
                // passed, libpq reads each value up to its terminating zero.
                pointers[c] = texts[c].c_str();
            }
            PGresult* result = PQexecPrepared(connection, "insert", column_count, pointers.data(),
                                              nullptr, nullptr, 0);
            if (PQresultStatus(result) != PGRES_COMMAND_OK)
                state.SkipWithError("a row was not added");
            PQclear(result);
        }
        PQclear(PQprepare(connection, "select", select_sql(table).c_str(), 0, nullptr));
        // libpq collects the whole result in memory before returning, so the loop below only
        // parses text, whereas SQLite's loop fetches a row per step.
        PGresult* rows = PQexecPrepared(connection, "select", 0, nullptr, nullptr, nullptr, 0);
        int64_t sum = 0;
        for (int row = 0; row < PQntuples(rows); ++row) {
            sum += std::atoi(PQgetvalue(rows, row, 7)) + std::atoi(PQgetvalue(rows, row, 3));
            sum += static_cast<int64_t>(std::strtod(PQgetvalue(rows, row, 5), nullptr));
            sum += std::strtoll(PQgetvalue(rows, row, 0), nullptr, 10) & 1;
            sum += PQgetlength(rows, row, 1);
        }
        PQclear(rows);
        PQfinish(connection);
        benchmark::DoNotOptimize(sum);
    }
}

// One iteration is already a full round of 100,000 rows. Fixing the count also adds
// "/iterations:1" to the reported name, which the lookups in main must spell out.
BENCHMARK(BM_LibrarySqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibraryPostgresql)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainPostgresql)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    GetVoxtaneApp(); // registers our database library
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    // Leaves the vector's last element out of the count, as argc does with argv's closing null.
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "SQLite: library / plain prepared statements",
                "BM_LibrarySqlite/iterations:1", "BM_PlainSqlite/iterations:1");
    print_ratio(reporter, "PostgreSQL: library / plain prepared statements",
                "BM_LibraryPostgresql/iterations:1", "BM_PlainPostgresql/iterations:1");
    benchmark::Shutdown();
    return 0;
}
