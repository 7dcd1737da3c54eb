// Throughput of the tag write road (VXWriteIntEx) on integer tags, plain and retentive,
// with CHANGED watch lists of 0, 100 and 10,000 other elements, on one and on four
// threads, against a baseline in the same run: compare-and-store into a vector of cells
// under the same RuntimeLock. No task subscribes to any tag.
//
// The run ends with the ratios (targets: within 3 times the baseline; a watch list of
// 10,000 entries within 2 times a watch list of none).
//
// The event cases, on one thread: writes to an unwatched tag (their baseline), to a tag
// watched for "Tags Change" events with the logger off, and to one watched with a dead
// band no write leaves (targets: each within 1.5 times the unwatched writes); and one
// million event lines written and parsed (EVEventToStringEx, EVStringToEvent) against
// a plain snprintf of the same fields and a split at TAB (target: within 3 times).
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "exports/db.h"
#include "exports/ev.h"
#include "alarms/event_seams.h"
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
#include <string_view>
#include <utility>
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

constexpr int event_writes_per_iteration = 1000000;
constexpr int event_lines_per_iteration = 1000000;

// Writes to one tag: T00002 is never watched, T00004 is watched by the event settings.
void write_one_tag(benchmark::State& state, int tag, int logger) {
    const CVar var = reference(tag);
    EVSetEventLogger(logger);
    EVSetEventType(7, 1);
    const FILETIME now = platform::system_time_as_filetime();
    int value = 0;
    for (auto _ : state) {
        for (int i = 0; i < event_writes_per_iteration; ++i)
            VXWriteIntEx(&var, ++value, 192, &now, -1);
    }
    EVSetEventLogger(0);
}

CEventInformation sample_event() {
    CEventInformation event;
    event.Type = 7;
    event.Time = platform::system_time_as_filetime();
    event.Bias = -60;
    event.Info = u"TANK1";
    event.Value = u"15";
    event.User = u"operator";
    event.Message = u"Level of tank 1 above its limit";
    event.Station = u"PANEL1";
    event.Prev_Value = u"10";
    event.CustomText = u"one\ttwo";
    return event;
}

void event_lines(benchmark::State& state) {
    const CEventInformation event = sample_event();
    char16_t line[EV_EVENT_LINE_MINIMUM];
    CEventInformation parsed;
    for (auto _ : state) {
        for (int i = 0; i < event_lines_per_iteration; ++i) {
            EVEventToStringEx(&event, line, EV_EVENT_LINE_MINIMUM);
            EVStringToEvent(line, &parsed);
            benchmark::DoNotOptimize(parsed.Type);
        }
    }
}

// The same fields with snprintf and a split at TAB into views: no escaping, no date
// reading, no record.
void plain_lines(benchmark::State& state) {
    char line[2052];
    std::vector<std::string_view> fields;
    for (auto _ : state) {
        for (int i = 0; i < event_lines_per_iteration; ++i) {
            std::snprintf(line, sizeof line,
                          "%d\t%d\t%02d/%02d/%04d %02d:%02d:%02d.%03d\t%s\t%s\t%s\t%s\t%s\t%s\t%s"
                          "\t%s\t%s\t%d\t%s",
                          3, 7, 12, 31, 2024, 23, 30, 15, 123, "TANK1", "15", "", "operator", "",
                          "Level of tank 1 above its limit", "PANEL1", "", "10", -60, "one\ttwo");
            fields.clear();
            std::string_view rest(line);
            for (size_t tab; (tab = rest.find('\t')) != std::string_view::npos;
                 rest.remove_prefix(tab + 1))
                fields.push_back(rest.substr(0, tab));
            fields.push_back(rest);
            benchmark::DoNotOptimize(fields.data());
        }
    }
}

void register_event_cases() {
    const CVar watched = reference(4);
    EVSetTag(&watched, 1, 1e300, u"never {T00004}");
    struct EventCase {
        const char* name;
        int tag;
        int logger;
    } const cases[] = {{"event: unwatched", 2, 0},
                       {"event: watched, logger off", 4, 0},
                       {"event: watched, inside dead band", 4, 1}};
    for (const EventCase& c : cases)
        benchmark::RegisterBenchmark(
            c.name, [c](benchmark::State& state) { write_one_tag(state, c.tag, c.logger); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5)
            ->UseRealTime();
    for (const auto& [name, run] :
         {std::pair{"event lines", &event_lines}, std::pair{"event lines: plain", &plain_lines}})
        benchmark::RegisterBenchmark(name, run)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseRealTime();
}

void print_event_ratios(const RatioReporter& reporter) {
    const std::string unwatched = "event: unwatched/iterations:5/real_time";
    print_ratio(reporter, "watched, logger off / unwatched",
                "event: watched, logger off/iterations:5/real_time", unwatched);
    print_ratio(reporter, "watched, inside dead band / unwatched",
                "event: watched, inside dead band/iterations:5/real_time", unwatched);
    print_ratio(reporter, "event lines / plain", "event lines/iterations:3/real_time",
                "event lines: plain/iterations:3/real_time");
}

std::string name_of(const char* base, int threads) {
    return std::string(base) + "/iterations:5/real_time/threads:" + std::to_string(threads);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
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
    register_event_cases();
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
    print_event_ratios(reporter);
    bench_product::stop();
    return 0;
}
