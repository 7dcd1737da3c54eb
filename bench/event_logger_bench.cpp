// Speed of the event logger in one run, each against a plain peer on the same machine:
// - 100,000 events logged with EVGenerateEvent to the day's file (plain UTF-16) against
//   a loop that opens the file, appends the same UTF-16 line and closes it with plain
//   system calls (target: within 1.5 times);
// - 100,000 events stored in the event database on SQLite (format 1) against a plain
//   loop of a prepared INSERT of the same 12 columns into a table of the same index, with
//   the library's settings (WAL, synchronous=NORMAL) (target: within 1.5 times);
// - the latency of one tag write that raises a Tags Change event stored in PostgreSQL
//   (the benchmark's own server, tests/support/postgresql_server.h) against the same
//   write with the logger off: what a write pays for the save held under RuntimeLock.
// The ratios are printed after the runs.
//
//   ./dev bench            (or build-bench/event_logger_bench)
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "alarms/event_seams.h"
#include "exports/al.h"
#include "exports/db.h"
#include "exports/ev.h"
#include "exports/vx.h"
#include "platform/clock.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int event_count = 100000;
constexpr FILETIME event_time = {0x2A69C000u, 0x01DB5BC5u}; // a moment of 31 December 2024

int table_number = 0;

CEventInformation sample_event() {
    CEventInformation event;
    event.Type = 5;
    event.Time = event_time;
    event.Bias = -60;
    event.User = u"op";
    event.User_Full = u"Op Erator";
    event.Message = u"Pump started";
    event.Station = u"ST1";
    return event;
}

fs::path alarm_folder() {
    return bench_product::root() / "Apps" / "Demo" / "alarm";
}

fs::path config_folder() {
    return bench_product::root() / "Apps" / "Demo" / "config";
}

void remove_day_files() {
    for (const auto& entry : fs::directory_iterator(alarm_folder()))
        fs::remove(entry.path());
}

// Points "EventHistory.xml" at a fresh table of the connection half and reopens the save
// connection on it.
void use_event_table(const std::string& half) {
    const std::string table = "events_" + std::to_string(++table_number);
    test_support::write_bytes(config_folder() / "EventHistory.xml",
                              "<DatabaseConfiguration><Primary " + half + " table=\"" + table +
                                  "\"/></DatabaseConfiguration>");
    EVDBResetSave();
}

void BM_LoggerFile(benchmark::State& state) {
    ALEVSetFormat(0);
    EVSetEventLogger(1);
    EVSetEventType(5, 1);
    for (auto _ : state) {
        state.PauseTiming();
        remove_day_files();
        state.ResumeTiming();
        for (int index = 0; index < event_count; ++index) {
            CEventInformation event = sample_event();
            EVGenerateEvent(&event);
        }
    }
}

void BM_PlainFile(benchmark::State& state) {
    const std::u16string line =
        u"3\t5\t12/31/2024 23:30:00.000\t\t\t\top\tOp Erator\tPump started\tST1\t\t\t-60\t\r\n";
    const std::string bytes = test_support::utf16le_bytes(line);
    const std::string path = (alarm_folder() / "plain.evt").string();
    for (auto _ : state) {
        state.PauseTiming();
        remove_day_files();
        state.ResumeTiming();
        for (int index = 0; index < event_count; ++index) {
            const int descriptor =
                ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (::write(descriptor, bytes.data(), bytes.size()) !=
                static_cast<ssize_t>(bytes.size()))
                state.SkipWithError("a line was not written");
            ::close(descriptor);
        }
    }
}

void BM_LoggerSqlite(benchmark::State& state) {
    ALEVSetFormat(1);
    EVSetEventLogger(1);
    EVSetEventType(5, 1);
    test_support::write_bytes(config_folder() / "events.db", "");
    for (auto _ : state) {
        state.PauseTiming();
        use_event_table("engine=\"sqlite\" database=\"events.db\"");
        state.ResumeTiming();
        for (int index = 0; index < event_count; ++index) {
            CEventInformation event = sample_event();
            EVGenerateEvent(&event);
        }
    }
    ALEVSetFormat(0);
}

void BM_PlainSqlite(benchmark::State& state) {
    const std::string path = (config_folder() / "plain.db").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(path);
        sqlite3* database = nullptr;
        sqlite3_open(path.c_str(), &database);
        sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(database,
                     "CREATE TABLE events (Ev_Type INTEGER, Ev_Time BIGINT, Ev_Info TEXT, "
                     "Ev_User TEXT, Ev_User_Full TEXT, Ev_Message TEXT, Ev_Value TEXT, "
                     "Ev_Prev_Value TEXT, Ev_Station TEXT, Ev_Comment TEXT, Ev_Source TEXT, "
                     "Ev_Deleted INTEGER); CREATE INDEX events_time ON events (Ev_Time);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(database,
                           "INSERT INTO events VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                           "?11, ?12)",
                           -1, &insert, nullptr);
        state.ResumeTiming();
        const char* texts[] = {" ", "op", "Op Erator", "Pump started", " ", " ", "ST1", " ", " "};
        for (int index = 0; index < event_count; ++index) {
            sqlite3_bind_int(insert, 1, 5);
            sqlite3_bind_int64(insert, 2, 133800000000000000ll + index);
            for (int text = 0; text < 9; ++text)
                sqlite3_bind_text(insert, 3 + text, texts[text], -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 12, 0);
            if (sqlite3_step(insert) != SQLITE_DONE)
                state.SkipWithError("a row was not added");
            sqlite3_reset(insert);
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(database);
        state.ResumeTiming();
    }
}

// One write per iteration of a tag watched for Tags Change events, the logger on or off.
void tag_writes(benchmark::State& state, bool logger_on) {
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    if (server == nullptr) {
        state.SkipWithError(test_support::PostgresqlServer::Failure().c_str());
        return;
    }
    ALEVSetFormat(1);
    use_event_table("engine=\"postgresql\" database=\"" + server->ConnectionText() + "\"");
    CVar level = {};
    DBGetVarExt(&level, u"Level", nullptr);
    EVSetTag(&level, 1, 0, u"Level changed");
    EVSetEventLogger(logger_on ? 1 : 0);
    EVSetEventType(7, 1);
    int value = 0;
    for (auto _ : state)
        VXWriteInt(&level, ++value, 0);
    EVSetEventLogger(1);
    ALEVSetFormat(0);
}

void BM_TagWriteStoredInPostgresql(benchmark::State& state) {
    tag_writes(state, true);
}

void BM_TagWriteLoggerOff(benchmark::State& state) {
    tag_writes(state, false);
}

BENCHMARK(BM_LoggerFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoggerSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TagWriteStoredInPostgresql)->Unit(benchmark::kMicrosecond)->Iterations(20000);
BENCHMARK(BM_TagWriteLoggerOff)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!bench_product::start(u"Application tags\r\n#1|Level|0|1|-|Level\r\n"))
        return 1;
    DBOpen();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "file logging / plain appends", "BM_LoggerFile/iterations:1",
                "BM_PlainFile/iterations:1");
    print_ratio(reporter, "SQLite logging / plain inserts", "BM_LoggerSqlite/iterations:1",
                "BM_PlainSqlite/iterations:1");
    print_ratio(reporter, "tag write, event in PostgreSQL / logger off",
                "BM_TagWriteStoredInPostgresql/iterations:20000",
                "BM_TagWriteLoggerOff/iterations:20000");
    DBClose(0);
    bench_product::stop();
    return 0;
}
