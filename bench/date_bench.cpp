// Speed of turning UTC time stamps into local date and time texts: the runtime's way
// (CTimeZoneConverter::UtcToLocal of the process's zone, then VXGetStrFromLocalFileTime
// with the configured date order and separator) against the C library's localtime_r
// and snprintf of the same fields. Both convert the same 1,000,000 time stamps per
// iteration, 37.123 s apart from 1 January 2024 (a little over a year, across both
// daylight-saving changes) in Europe/Berlin. The run ends with the ratio of their
// times; the target is at most 2.
#include "bench/ratio_reporter.h"
#include "exports/vx.h"
#include "foundation/time_zone_converter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int conversions_per_iteration = 1'000'000;
constexpr int64_t first_second = 1'704'067'200; // 2024-01-01 00:00:00 UTC
constexpr int64_t step_milliseconds = 37'123;
constexpr uint64_t unix_epoch_units = 116'444'736'000'000'000ULL;
const char* const ours_name = "BM_LocalText_Ours";
const char* const library_name = "BM_LocalText_LocaltimeSnprintf";

int64_t milliseconds_of(int index) {
    return first_second * 1000 + index * step_milliseconds;
}

FILETIME filetime_of(int index) {
    const uint64_t count =
        unix_epoch_units + static_cast<uint64_t>(milliseconds_of(index)) * 10'000;
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

void BM_LocalText_Ours(benchmark::State& state) {
    const CTimeZoneConverter converter;
    char16_t text[64];
    for (auto _ : state) {
        long total = 0;
        for (int index = 0; index < conversions_per_iteration; ++index) {
            const FILETIME utc = filetime_of(index);
            FILETIME local{};
            converter.UtcToLocal(local, utc);
            total += VXGetStrFromLocalFileTime(&local, text, 64, 2);
            total += text[12];
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_LocalText_Ours)->Unit(benchmark::kMillisecond);

void BM_LocalText_LocaltimeSnprintf(benchmark::State& state) {
    char text[64];
    for (auto _ : state) {
        long total = 0;
        for (int index = 0; index < conversions_per_iteration; ++index) {
            const int64_t milliseconds = milliseconds_of(index);
            const time_t seconds = static_cast<time_t>(milliseconds / 1000);
            tm local{};
            localtime_r(&seconds, &local);
            total +=
                std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d.%03d",
                              local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                              local.tm_min, local.tm_sec, static_cast<int>(milliseconds % 1000));
            total += text[12];
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_LocalText_LocaltimeSnprintf)->Unit(benchmark::kMillisecond);

// Both texts of a winter, a summer and the last stamp, to show that both write the same.
void print_samples() {
    const CTimeZoneConverter converter;
    for (const int index : {0, 423'600, conversions_per_iteration - 1}) {
        FILETIME local{};
        converter.UtcToLocal(local, filetime_of(index));
        char16_t wide[64];
        VXGetStrFromLocalFileTime(&local, wide, 64, 2);
        std::string ours;
        for (const char16_t* c = wide; *c != 0; ++c)
            ours += static_cast<char>(*c);
        const int64_t milliseconds = milliseconds_of(index);
        const time_t seconds = static_cast<time_t>(milliseconds / 1000);
        tm fields{};
        localtime_r(&seconds, &fields);
        std::printf("  ours %-26s C library %02d/%02d/%04d %02d:%02d:%02d.%03d\n", ours.c_str(),
                    fields.tm_mday, fields.tm_mon + 1, fields.tm_year + 1900, fields.tm_hour,
                    fields.tm_min, fields.tm_sec, static_cast<int>(milliseconds % 1000));
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    VXSetOrderDateAndSeparator(u"DMY", u"/", 0);
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    std::printf("Zone Europe/Berlin, order DMY, separator \"/\"\n");
    print_samples();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    print_ratio(reporter, "1,000,000 UTC stamps to local text, ours / C library", ours_name,
                library_name);
    std::printf("target: at most 2\n");
    benchmark::Shutdown();
    return 0;
}
