// Throughput of the tag write road (VXWriteIntEx) on integer tags, plain and retentive,
// with CHANGED watch lists of 0, 100 and 10,000 other elements, on one and on four
// threads, against a baseline in the same run: compare-and-store into a vector of cells
// under the same RuntimeLock. No task subscribes to any tag.
//
// The run ends with the ratios (targets: within 3 times the baseline; a watch list of
// 10,000 entries within 2 times a watch list of none).
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench_product::text;

constexpr int tag_count = 20000;
constexpr int written_tags = 1000;
constexpr int writes_per_iteration = 100000;

// Tags T0..T19999 are integers; the odd ones are retentive.
std::u16string application_list() {
    std::string list = "Application tags\r\n";
    char line[256];
    for (int tag = 0; tag < tag_count; ++tag) {
        std::snprintf(line, sizeof line, "%s|T%05d|0|1|-|Tag\r\n", tag == 0 ? "0" : "#1", tag);
        list += line;
        if (tag % 2 == 1)
            list += "<[0]>|1|1|0|0|0|0|0|0||||\r\n#A\r\n";
    }
    return text(list);
}

bool make_product() {
    return bench_product::start(application_list()) && DBOpen() == 1;
}

CVar reference(int tag) {
    char name[32];
    std::snprintf(name, sizeof name, "T%05d", tag);
    CVar var{};
    DBGetVarExt(&var, text(name).c_str(), nullptr);
    return var;
}

// The written tags: even (plain) or odd (retentive) tags among the first 2,000.
const std::vector<CVar>& written(bool retentive) {
    static const auto make = [](int first) {
        std::vector<CVar> out;
        for (int i = 0; i < written_tags; ++i)
            out.push_back(reference(first + 2 * i));
        return out;
    };
    static const std::vector<CVar> plain = make(0);
    static const std::vector<CVar> kept = make(1);
    return retentive ? kept : plain;
}

// Puts the first `count` tags from T10000 on on the watch list.
void watch(int count) {
    VXTerminateChangedVar();
    for (int tag = 10000; tag < 10000 + count; ++tag) {
        const CVar var = reference(tag);
        VXChangedVar(&var);
    }
}

void write_tags(benchmark::State& state, bool retentive, int watched) {
    if (state.thread_index() == 0)
        watch(watched);
    const std::vector<CVar>& vars = written(retentive);
    const FILETIME now = platform::system_time_as_filetime();
    int value = state.thread_index() * writes_per_iteration;
    for (auto _ : state) {
        for (int i = 0; i < writes_per_iteration; ++i)
            VXWriteIntEx(&vars[static_cast<size_t>(i % written_tags)], ++value, 192, &now, -1);
    }
}

struct CPlainCell {
    int value = 0;
    uint16_t quality = 0;
    FILETIME time{};
};

std::vector<CPlainCell>& plain_cells() {
    static std::vector<CPlainCell> cells(written_tags);
    return cells;
}

void write_baseline(benchmark::State& state) {
    std::vector<CPlainCell>& cells = plain_cells();
    const FILETIME now = platform::system_time_as_filetime();
    int value = state.thread_index() * writes_per_iteration;
    for (auto _ : state) {
        for (int i = 0; i < writes_per_iteration; ++i) {
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            CPlainCell& cell = cells[static_cast<size_t>(i % written_tags)];
            const int next = ++value;
            if (cell.value != next || cell.quality != 192) {
                cell.value = next;
                cell.quality = 192;
                cell.time = now;
            }
            benchmark::DoNotOptimize(cell);
        }
    }
}

std::string name_of(const char* base, int threads) {
    return std::string(base) + "/iterations:5/real_time/threads:" + std::to_string(threads);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!make_product()) {
        std::fprintf(stderr, "cannot write the sample product or open its database\n");
        return 1;
    }
    struct Case {
        const char* name;
        bool retentive;
        int watched;
    } cases[] = {{"plain, watch 0", false, 0},
                 {"plain, watch 100", false, 100},
                 {"plain, watch 10000", false, 10000},
                 {"retentive, watch 0", true, 0},
                 {"retentive, watch 10000", true, 10000}};
    for (int threads : {1, 4}) {
        for (const Case& c : cases)
            benchmark::RegisterBenchmark(
                c.name, [c](benchmark::State& state) { write_tags(state, c.retentive, c.watched); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5)
                ->UseRealTime()
                ->Threads(threads);
        benchmark::RegisterBenchmark("baseline", write_baseline)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5)
            ->UseRealTime()
            ->Threads(threads);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int threads : {1, 4}) {
        const std::string suffix = ", " + std::to_string(threads) + " thread(s)";
        for (const Case& c : cases)
            print_ratio(reporter, (std::string(c.name) + " / baseline" + suffix).c_str(),
                        name_of(c.name, threads), name_of("baseline", threads));
        print_ratio(reporter, ("watch 10000 / watch 0" + suffix).c_str(),
                    name_of("plain, watch 10000", threads), name_of("plain, watch 0", threads));
    }
    bench_product::stop();
    return 0;
}
