// Compile speed of the expression language. A product folder is written once with a small
// application (process values, an array, texts) and its database opened; then 20
// expressions of the kinds applications hold (arithmetic over tags, calls, IF, text
// joins) are compiled with MTCompile, and the arithmetic ones also with muparser
// (SetExpr and the first Eval, which is when muparser parses), over the same variables.
// The run ends with the ratio of the arithmetic compiles (target: no slower than muparser).
//
//   ./dev bench            (or build-bench/expression_compile_bench)
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "exports/db.h"
#include "exports/mt.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::u16string application_list() {
    const char* const tags[] = {
        "Tank|10|1", "Level|0|2",   "Temp|0|2",  "Pressure|0|2", "Flow|0|2",     "Speed|0|2",
        "A|0|1",     "B|0|1",       "C|0|1",     "Counter|0|1",  "Setpoint|0|2", "Label|0|3",
        "Name|0|3",  "Running|0|0", "Tank3|0|1", "Tank4|0|1",    "Tank5|0|1"};
    std::string list = "Application tags\r\n";
    int number = 0;
    for (const char* tag : tags) {
        if (number > 0)
            list += '#';
        list += std::to_string(number);
        list += '|';
        list += tag;
        list += "|-|Bench\r\n";
        ++number;
    }
    return bench_product::text(list);
}

// The arithmetic expressions in our language and in muparser's; muparser has no arrays,
// so Tank[3] is the scalar Tank3 there.
struct ArithmeticPair {
    const char16_t* ours;
    const char* theirs;
};
const ArithmeticPair arithmetic[] = {
    {u"Level * 2 + 1", "Level * 2 + 1"},
    {u"(Temp - 32) * 5 / 9", "(Temp - 32) * 5 / 9"},
    {u"Pressure * 0.0145 + Flow / 60", "Pressure * 0.0145 + Flow / 60"},
    {u"Tank[3] + Tank[4] - Tank[5]", "Tank3 + Tank4 - Tank5"},
    {u"Speed * Speed * 0.5 - A", "Speed * Speed * 0.5 - A"},
    {u"-Level + B * (C - 3)", "-Level + B * (C - 3)"},
    {u"(A + B + C) / 3", "(A + B + C) / 3"},
    {u"Setpoint - Level * 1.5 + 0.25", "Setpoint - Level * 1.5 + 0.25"},
    {u"ABS(Level - Setpoint) * 2", "abs(Level - Setpoint) * 2"},
    {u"SQRT(A * A + B * B)", "sqrt(A * A + B * B)"},
    {u"((Flow + 1) * (Flow - 1)) / (Speed + 2)", "((Flow + 1) * (Flow - 1)) / (Speed + 2)"},
    {u"Counter * 10 + Temp / 2 - Pressure", "Counter * 10 + Temp / 2 - Pressure"},
};
// Calls, IF and text joins, which muparser does not speak.
const char16_t* const others[] = {
    u"IF(Level > Setpoint, 1, 0)",
    u"IF(Running AND Temp > 80, \"Hot\", \"Normal\")",
    u"\"Level: \" + STR(Level) + \" m\"",
    u"STRLEFT(Label, 3) + Name",
    u"MAX(A, B, C) - MIN(A, B, C)",
    u"ROUND(Flow * 3600) + Tank[Counter + 1]",
    u"IF(Temp > 100 OR Pressure > 5, IF(Running, 2, 1), 0)",
    u"STRLEN(Name) > 0 AND NOT Running",
};

constexpr int block_size = 2048;

// Every expression once; false (with a message) when one does not compile.
bool compile_all_once() {
    std::vector<const char16_t*> texts(std::begin(others), std::end(others));
    for (const ArithmeticPair& pair : arithmetic)
        texts.push_back(pair.ours);
    uint8_t block[block_size];
    for (const char16_t* text : texts) {
        int force = 1;
        const int error = MTCompile(text, block, block_size, 0, &force);
        if (error != 0) {
            std::fprintf(stderr, "%s: compile error %d\n", platform::utf16_to_utf8(text).c_str(),
                         error);
            return false;
        }
    }
    return true;
}

void BM_MTCompile_Arithmetic(benchmark::State& state) {
    uint8_t block[block_size];
    for (auto _ : state) {
        for (const ArithmeticPair& pair : arithmetic) {
            int force = 1;
            benchmark::DoNotOptimize(MTCompile(pair.ours, block, block_size, 0, &force));
        }
        benchmark::ClobberMemory();
    }
}

void BM_MuParser_Arithmetic(benchmark::State& state) {
    const char* const names[] = {"Level", "Temp",    "Pressure", "Flow",  "Speed", "A",    "B",
                                 "C",     "Counter", "Setpoint", "Tank3", "Tank4", "Tank5"};
    static double values[std::size(names)] = {};
    std::vector<std::unique_ptr<mu::Parser>> parsers;
    for (size_t i = 0; i < std::size(arithmetic); ++i) {
        auto parser = std::make_unique<mu::Parser>();
        for (size_t v = 0; v < std::size(names); ++v) {
            values[v] = static_cast<double>(v + 1);
            parser->DefineVar(names[v], &values[v]);
        }
        parsers.push_back(std::move(parser));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < std::size(arithmetic); ++i) {
            parsers[i]->SetExpr(arithmetic[i].theirs);
            benchmark::DoNotOptimize(parsers[i]->Eval());
        }
        benchmark::ClobberMemory();
    }
}

void BM_MTCompile_All20(benchmark::State& state) {
    uint8_t block[block_size];
    for (auto _ : state) {
        for (const ArithmeticPair& pair : arithmetic) {
            int force = 1;
            benchmark::DoNotOptimize(MTCompile(pair.ours, block, block_size, 0, &force));
        }
        for (const char16_t* text : others) {
            int force = 1;
            benchmark::DoNotOptimize(MTCompile(text, block, block_size, 0, &force));
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MTCompile_Arithmetic);
BENCHMARK(BM_MuParser_Arithmetic);
BENCHMARK(BM_MTCompile_All20);

} // namespace

int main(int argc, char** argv) {
    static_assert(std::size(arithmetic) + std::size(others) == 20);
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!bench_product::start(application_list()) || DBOpen() != 1 || !compile_all_once()) {
        std::fprintf(stderr, "cannot write the sample product, open its database or compile\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "12 arithmetic compiles: MTCompile / muparser", "BM_MTCompile_Arithmetic",
                "BM_MuParser_Arithmetic");
    DBClose(0);
    bench_product::stop();
    benchmark::Shutdown();
    return 0;
}
