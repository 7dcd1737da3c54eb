// The alarm record text and the alarm history database:
// - 1,000,000 record texts written with ALMergeAlarmMessage and read back with
//   ALSplitAlarmMessage, against a plain formatter of the same fields joined by "|" and a
//   split of that text on "|" (target: within 3 times);
// - ALDBQuery with ALDBNext over 1,000,000 rows of an SQLite table, against the sqlite3
//   command-line program running the same select with its output discarded (target:
//   within 1.5 times).
// Each benchmark runs in repetitions interleaved at random with the others'; the ratios
// compare the best repetition of each side.
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "alarms/alarm_item.h"
#include "exports/al.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// One benchmark iteration handles all of these records and each repetition runs one iteration, so
// a reported time covers 1,000,000 records.
constexpr int record_count = 1000000;
// Used both by the SQL that fills the table and by the check on the query's answer, so the two
// stay in step.
constexpr int row_count = 1000000;
constexpr int text_length = 16384;

// Each name registers a benchmark and later finds its time for the ratio. The loops in main also
// compare these pointers to choose the function, so they must list these constants and not equal
// literals.
const char* const merge_name = "ALMergeAlarmMessage + ALSplitAlarmMessage";
const char* const plain_name = "plain format + split on |";
const char* const query_name = "ALDBQuery + ALDBNext";
const char* const command_line_name = "sqlite3 command line";

// 2024-03-15 10:20:30 UTC as a FILETIME.
FILETIME sample_time() {
    // A FILETIME holds its 100 ns count in two 32-bit halves: the first cast keeps the low half,
    // the shift by 32 gives the high one.
    const uint64_t count = 133550460300000000ULL;
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

// The texts of both formatters and the rows of the table all come from this one record, so the two
// sides of a ratio carry the same field contents.
CAlarmItem sample_alarm() {
    CAlarmItem item;
    item.Key = u"Tank1.Level.Hi";
    item.Message = u"Tank 1 level above the high limit";
    item.Flags.AckRequired = 1;
    item.Flags.Active = 1;
    item.Flags.Type = 2;
    item.Flags.Priority = 100;
    item.Group = 3;
    item.Value = 12.5;
    item.StartTime = sample_time();
    item.User = u"operator";
    // Four units are the three characters of ST1 and the terminating zero.
    std::char_traits<char16_t>::copy(item.Station, u"ST1", 4);
    return item;
}

void merge_and_split(benchmark::State& state) {
    const CAlarmItem item = sample_alarm();
    // The buffer has one unit more than the length passed to ALMergeAlarmMessage. It is allocated
    // once, outside the timed loop.
    std::u16string text(text_length + 1, u'\0');
    CAlarmItem read;
    for (auto _ : state) {
        for (int n = 0; n < record_count; ++n) {
            ALMergeAlarmMessage(text.data(), &item, text_length);
            // Reads the text that the merge just before it wrote, so the two calls must stay in
            // this order.
            ALSplitAlarmMessage(text.data(), &read);
        }
        benchmark::DoNotOptimize(read.Group);
    }
}

// The baseline: the same fields formatted as text and joined by "|", then split on "|"
// into the fields again, numbers parsed back.
void plain_format_and_split(benchmark::State& state) {
    const CAlarmItem item = sample_alarm();
    const std::u16string key = item.Key.GetString();
    const std::u16string message = item.Message.GetString();
    const std::u16string user = item.User.GetString();
    std::vector<std::u16string> fields;
    // Each text splits into 13 fields, so the vector never grows while it is timed; clear() keeps
    // the reserved room for the next record.
    fields.reserve(40);
    std::u16string text;
    text.reserve(512);
    for (auto _ : state) {
        double value = 0;
        for (int n = 0; n < record_count; ++n) {
            char numbers[160];
            // Writes ten fields, each closed by a bar. The first three are fixed text, and the
            // sample's value prints as 12.500000. The returned length leaves out the terminator,
            // so none gets into the joined text.
            const int written = std::snprintf(
                numbers, sizeof numbers, "005|15/03/2024|10:20:30.000|%u|%u|%f|%u|%u|%u|%u|",
                static_cast<unsigned>(item.Flags.Acknowledged),
                static_cast<unsigned>(item.Flags.Active), item.Value,
                static_cast<unsigned>(item.Group), static_cast<unsigned>(item.Flags.Priority),
                static_cast<unsigned>(item.Flags.Type),
                static_cast<unsigned>(item.Flags.AckRequired));
            text.assign(numbers, numbers + written);
            for (const std::u16string* part : {&key, &message, &user}) {
                text += *part;
                text += u'|';
            }
            fields.clear();
            size_t from = 0;
            // Each pass cuts the field that ends at the bar found and goes on behind it. Text
            // after the last bar would be lost, which is why every part above, the user's name
            // included, is closed with one.
            for (size_t at = text.find(u'|'); at != std::u16string::npos;
                 at = text.find(u'|', from)) {
                fields.emplace_back(text, from, at - from);
                from = at + 1;
            }
            // Index 5 is the value: 005, the date, the time and two flags come before it. The
            // digits are narrowed to char because strtod does not read UTF-16.
            const std::string number(fields[5].begin(), fields[5].end());
            value += std::strtod(number.c_str(), nullptr);
        }
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(fields.data());
    }
}

std::string history_database() {
    return (bench_product::root() / "Apps" / "Demo" / "config" / "History.db").string();
}

// One row saved through the library makes the table with its columns; the rest are
// copies of it made inside SQLite.
bool fill_history_table() {
    std::FILE* config = std::fopen(
        (bench_product::root() / "Apps" / "Demo" / "config" / "AlarmHistory.xml").c_str(), "w");
    // Mode "w" creates the file or empties an old one. SQLite takes a file of zero length as a new
    // database, so no rows of an earlier run remain.
    std::FILE* database = std::fopen(history_database().c_str(), "w");
    if (config == nullptr || database == nullptr)
        return false;
    std::fputs("<DatabaseConfiguration><Primary database=\"History.db\" table=\"AlarmHistory\"/>"
               "</DatabaseConfiguration>\n",
               config);
    // Closing writes out the buffered XML, so the settings are complete before the first library
    // call that follows.
    std::fclose(config);
    std::fclose(database);
    ALEVSetFormat(1);
    const CAlarmItem item = sample_alarm();
    if (ALDBSaveItem(&item) != 1)
        return false;
    sqlite3* connection = nullptr;
    if (sqlite3_open(history_database().c_str(), &connection) != SQLITE_OK)
        return false;
    // The recursion counts i from 1 to 999,999 and the join pairs each number with every row
    // already stored. With the one saved row that adds 999,999 copies, 1,000,000 rows in all; with
    // two rows to start from it would end at 2,000,000.
    const std::string copies =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(row_count - 1) +
        ") INSERT INTO \"AlarmHistory\" SELECT a.* FROM \"AlarmHistory\" a, n";
    // SQLite runs a single statement as one transaction, so all the copies are committed together
    // and not row by row.
    const bool filled =
        sqlite3_exec(connection, copies.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    return filled;
}

void query_and_next(benchmark::State& state) {
    CAlarmItem item;
    for (auto _ : state) {
        // The query's result is the number of rows found. Any other number than the filled one
        // ends the benchmark with an error, since its time could not be compared with the command
        // line's.
        if (ALDBQuery(nullptr, 0, 255, u"", nullptr, nullptr, 0, 0) != row_count) {
            state.SkipWithError("the query did not give every row");
            break;
        }
        int rows = 0;
        // Every row is read into the same record until the answer is no longer 1; the fetching is
        // part of the measured time.
        while (ALDBNext(&item) == 1)
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
}

// The same select as the library's: every column of the alarm table, the rows not
// marked deleted.
std::string same_select() {
    std::string columns;
    const int count = ALDBGetNumberColumns();
    for (int n = 0; n < count; ++n) {
        if (n > 0)
            columns += ", ";
        columns += '"';
        // Narrows each UTF-16 unit to one char, which keeps a column name intact only while it is
        // ASCII.
        for (const char16_t* c = ALDBGetColumn(n); *c != 0; ++c)
            columns += static_cast<char>(*c);
        columns += '"';
    }
    return "SELECT " + columns + " FROM \"AlarmHistory\" WHERE \"Al_Deleted\" = 0;";
}

void command_line_select(benchmark::State& state) {
    // The shell's single quotes let the select keep its double quotes around names; neither the
    // path nor the select may contain a single quote. The command is built before timing starts.
    const std::string command =
        "sqlite3 '" + history_database() + "' '" + same_select() + "' > /dev/null";
    for (auto _ : state) {
        // The time includes starting the shell and the sqlite3 program and opening the database,
        // besides the select itself.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the sqlite3 program failed");
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    // The order matters: the table is filled through the library, which needs the started runtime,
    // and a failed start skips the filling.
    if (!bench_product::start(u"Application tags\r\n0|Level|0|1|-|Level\r\n") ||
        !fill_history_table()) {
        std::fprintf(stderr, "cannot start the runtime or fill the alarm history table\n");
        return 1;
    }
    for (const char* name : {merge_name, plain_name})
        benchmark::RegisterBenchmark(name,
                                     name == merge_name ? merge_and_split : plain_format_and_split)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    // Real time is needed here because the sqlite3 program works in another process, whose
    // processor time would not be counted for this one.
    for (const char* name : {query_name, command_line_name})
        benchmark::RegisterBenchmark(name,
                                     name == query_name ? query_and_next : command_line_select)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Google Benchmark appends the fixed iteration count and the real-time mark to a registered
    // name. The suffix must follow the Iterations(1) and UseRealTime() calls above, or the results
    // are not found.
    const auto name_of = [](const char* name) {
        return std::string(name) + "/iterations:1/real_time";
    };
    print_ratio(reporter, "record texts / plain (target 3)", name_of(merge_name),
                name_of(plain_name));
    print_ratio(reporter, "history query / sqlite3 program (target 1.5)", name_of(query_name),
                name_of(command_line_name));
    bench_product::stop();
    return 0;
}
