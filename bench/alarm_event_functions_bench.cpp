// Speed of GETALARMINFO through MTExecute over a list of 10,000 active alarms, against the
// alarm list called directly for the same fields (ALGetAlarmItemSafe and a copy of the
// field's text or number), of GETHSTINFO on a day file of 100,000 rows against the trend
// reader's TRGetBatchRegisters calls it makes, and MOD of two constants through
// MTExecute, the executor's own share of such a call. The run prints the times per call
// and the ratios (target: within 1.2 times of the direct calls).
//
// Each side walks 16 indices spread over the list, so that no single record stays hot.
//
// Where the time goes: the handler reads its two arguments without a lock and hands the
// copy's field on, so GETALARMINFO costs the executor's share (MOD: some 180 ns, its
// RuntimeLock, plan lookup and argument records) plus the direct call (some 65 ns, the
// copy of the 1208-byte record with its texts under RuntimeLock): about 3.5 to 4 times
// the direct call alone, of which the handler's own part is within the noise.
// GETHSTINFO's reads open the file, read its head and names and search for the row
// (some 12 µs each), against which the executor's share is small.
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "alarms/alarm_item.h"
#include "exports/al.h"
#include "exports/db.h"
#include "exports/mt.h"
#include "exports/tr.h"
#include "platform/clock.h"
#include "script/math_conversions.h"
#include "script/math_value.h"
#include "tests/support/trend_history_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int alarm_count = 10000;
constexpr int index_count = 16;

int index_at(int i) {
    return (i * 613) % alarm_count;
}

void fill_alarm_list() {
    for (int i = 0; i < alarm_count; ++i) {
        CAlarmItem item;
        item.Message = u"Tank " + bench_product::text(std::to_string(i)) + u" above the limit";
        item.Group = static_cast<uint16_t>(i % 7);
        item.Value = i * 0.5;
        item.StartTime = FILETIME{static_cast<uint32_t>(i) * 10000000u, 31000000u};
        const std::u16string key = u"K" + bench_product::text(std::to_string(i));
        ALAddAlarmItem(key.c_str(), &item);
    }
}

// Compiled GETALARMINFO(index, kind) for each of the indices; kind -1 compiles
// MOD(index, 7) instead: the executor's own share of a call of two constant arguments.
std::vector<std::vector<unsigned char>> compile_calls(int kind) {
    std::vector<std::vector<unsigned char>> blocks;
    for (int i = 0; i < index_count; ++i) {
        std::vector<unsigned char> block(1024, 0);
        const std::string index = std::to_string(index_at(i));
        const std::string text = kind < 0
                                     ? "MOD(" + index + ", 7)"
                                     : "GETALARMINFO(" + index + ", " + std::to_string(kind) + ")";
        int force = 1;
        if (MTCompile(bench_product::text(text).c_str(), block.data(),
                      static_cast<int>(block.size()), 1, &force) != 0)
            return {};
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void through_execute(benchmark::State& state, int kind) {
    const std::vector<std::vector<unsigned char>> blocks = compile_calls(kind);
    if (blocks.empty()) {
        state.SkipWithError("GETALARMINFO does not compile");
        return;
    }
    CMathValue result{};
    size_t next = 0;
    for (auto _ : state) {
        MTExecute(blocks[next].data(), &result, 0, 0, -1, nullptr);
        next = (next + 1) % blocks.size();
        benchmark::DoNotOptimize(result.payload.integer);
    }
    // The message is a text, the group an integer of the list's groups.
    const bool answered = kind == 2 ? result.type == 3
                                    : result.type == 1 && (kind < 0 || result.payload.integer >= 0);
    if (!answered)
        state.SkipWithError("GETALARMINFO did not answer the field");
}

void direct(benchmark::State& state, int kind) {
    CMathValue result{};
    int next = 0;
    for (auto _ : state) {
        const CAlarmItem* alarm = ALGetAlarmItemSafe(index_at(next));
        next = (next + 1) % index_count;
        if (alarm == nullptr) {
            state.SkipWithError("no alarm at the index");
            return;
        }
        if (kind == 0)
            SetMathInteger(result, alarm->Group);
        else
            SetMathText(result, alarm->Message.GetString());
        benchmark::DoNotOptimize(result.payload.integer);
    }
}

// ---- GETHSTINFO ----

constexpr int history_rows = 100000;
std::string history_file;

// A day file of tags TANK and FLOW (group 1), one row a second from 2026-12-20 00:00 UTC.
bool write_history_file() {
    CTrendGroup group;
    for (const char* name : {"TANK", "FLOW"}) {
        CTrendTagInfo info;
        info.tag_name = bench_product::text(name);
        group.tags.push_back(info);
    }
    if (TRSetGroup(0, &group) != 1)
        return false;
    test_support::TrendFileSpec file_contents;
    file_contents.names = {"TANK", "FLOW"};
    const int64_t first = test_support::trend_time(2026, 12, 20, 0, 0, 0);
    for (int row = 0; row < history_rows; ++row)
        file_contents.records.push_back(
            {first + row * int64_t{10'000'000}, {row * 0.5, static_cast<double>(row)}});
    history_file = (bench_product::root() / "Apps" / "Demo" / "hst" / "01261220.hst").string();
    test_support::write_trend_file(history_file, file_contents);
    return true;
}

void gethstinfo_through_execute(benchmark::State& state, int kind) {
    std::vector<unsigned char> block(1024, 0);
    const std::string text = "GETHSTINFO(\"" + history_file + "\", " + std::to_string(kind) + ")";
    int force = 1;
    if (MTCompile(bench_product::text(text).c_str(), block.data(), static_cast<int>(block.size()),
                  1, &force) != 0) {
        state.SkipWithError("GETHSTINFO does not compile");
        return;
    }
    CMathValue result{};
    for (auto _ : state) {
        MTExecute(block.data(), &result, 0, 0, -1, nullptr);
        benchmark::DoNotOptimize(result.type);
    }
    const bool answered =
        kind == 2 ? result.type == 2 && result.payload.real > 27.0 : result.type == 3;
    if (!answered)
        state.SkipWithError("GETHSTINFO did not answer");
}

// The reads GETHSTINFO makes: the first row forward from time zero (kind 0), and for
// kind 2 also the last row backward from now.
void trend_reader(benchmark::State& state, int kind) {
    const std::u16string file = bench_product::text(history_file);
    const FILETIME zero{0, 0};
    TrendRow row{{0, 0}, nullptr};
    int count = 0;
    int64_t elapsed = 0;
    for (auto _ : state) {
        TRGetBatchRegisters(&row, &count, 0, &zero, 0, 7008000.0, 1, file.c_str(), &zero);
        const auto start = static_cast<int64_t>(platform::filetime_to_u64(row.time));
        if (kind == 2) {
            const FILETIME now = platform::system_time_as_filetime();
            TRGetBatchRegisters(&row, &count, 0, &now, 1, 1.0, 1, file.c_str(), &zero);
            elapsed = static_cast<int64_t>(platform::filetime_to_u64(row.time)) - start;
        }
        benchmark::DoNotOptimize(elapsed);
    }
    if (count != 1)
        state.SkipWithError("the reader gave no row");
}

struct CKind {
    const char* label;
    int kind;
};
constexpr CKind kinds[] = {{"kind 0 (group)", 0}, {"kind 2 (message)", 2}};
constexpr CKind history_kinds[] = {{"kind 0 (start)", 0}, {"kind 2 (duration)", 2}};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!bench_product::start(bench_product::text(
            "Application tags\r\n0|I|0|1|-|Integer\r\n#1|TANK|0|2|-|Tank\r\n<[0]>|1|1|1|0|\r\n"
            "#I\r\n#2|FLOW|0|2|-|Flow\r\n<[0]>|1|1|1|0|\r\n#I\r\n")) ||
        DBOpen() != 1 || !write_history_file()) {
        std::fprintf(stderr, "cannot write the sample product or start the runtime\n");
        return 1;
    }
    fill_alarm_list();
    for (const CKind& k : kinds) {
        benchmark::RegisterBenchmark((std::string("MTExecute GETALARMINFO ") + k.label).c_str(),
                                     through_execute, k.kind);
        benchmark::RegisterBenchmark((std::string("alarm list ") + k.label).c_str(), direct,
                                     k.kind);
    }
    for (const CKind& k : history_kinds) {
        benchmark::RegisterBenchmark((std::string("MTExecute GETHSTINFO ") + k.label).c_str(),
                                     gethstinfo_through_execute, k.kind);
        benchmark::RegisterBenchmark((std::string("trend reader ") + k.label).c_str(), trend_reader,
                                     k.kind);
    }
    benchmark::RegisterBenchmark("MTExecute MOD (the executor alone)", through_execute, -1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    for (const CKind& k : kinds)
        print_ratio(reporter, (std::string("GETALARMINFO / alarm list, ") + k.label).c_str(),
                    std::string("MTExecute GETALARMINFO ") + k.label,
                    std::string("alarm list ") + k.label);
    for (const CKind& k : history_kinds)
        print_ratio(reporter, (std::string("GETHSTINFO / trend reader, ") + k.label).c_str(),
                    std::string("MTExecute GETHSTINFO ") + k.label,
                    std::string("trend reader ") + k.label);
    for (const auto& [name, times] : reporter.repetitions)
        std::printf("%-48s %8.1f ns\n", name.c_str(), reporter.seconds_of(name) * 1e9);
    print_ratio(reporter, "MOD through MTExecute / alarm list, kind 0",
                "MTExecute MOD (the executor alone)", "alarm list kind 0 (group)");
    bench_product::stop();
    return 0;
}
