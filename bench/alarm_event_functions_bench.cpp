// Speed of GETALARMINFO through MTExecute over a list of 10,000 active alarms, against the
// alarm list called directly for the same fields (ALGetAlarmItemSafe and a copy of the
// field's text or number). The handler only gathers its two arguments and hands the
// field on, so the target is within 1.2 times of the direct calls plus the expression's
// own cost; the run prints both times and the ratio per kind.
//
// Each side walks 16 indices spread over the list, so that no single record stays hot.
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "alarms/alarm_item.h"
#include "exports/al.h"
#include "exports/mt.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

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

// Compiled GETALARMINFO(index, kind) for each of the indices.
std::vector<std::vector<unsigned char>> compile_calls(int kind) {
    std::vector<std::vector<unsigned char>> blocks;
    for (int i = 0; i < index_count; ++i) {
        std::vector<unsigned char> block(1024, 0);
        const std::string text =
            "GETALARMINFO(" + std::to_string(index_at(i)) + ", " + std::to_string(kind) + ")";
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
    if (result.type == 1 && result.payload.integer == -2)
        state.SkipWithError("no alarm at the index");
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

struct CKind {
    const char* label;
    int kind;
};
constexpr CKind kinds[] = {{"kind 0 (group)", 0}, {"kind 2 (message)", 2}};

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!bench_product::start(bench_product::text("Application tags\r\n0|I|0|1|-|Integer\r\n"))) {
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    for (const CKind& k : kinds)
        print_ratio(reporter, (std::string("GETALARMINFO / alarm list, ") + k.label).c_str(),
                    std::string("MTExecute GETALARMINFO ") + k.label,
                    std::string("alarm list ") + k.label);
    bench_product::stop();
    return 0;
}
