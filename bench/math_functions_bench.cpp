// Speed of MOD, ROUND and AVG through their handler-table entries against plain C++ doing
// the same arithmetic on the same numbers.
//
// The handlers are called as the executor calls them: the table entry, a result record
// and an array of prepared argument records. The plain side reads the same numbers from
// arrays and writes its result into a local; it has no value records, no type tests and
// no argument readers. Each side walks 64 prepared argument sets so that nothing folds
// into a constant. The run ends with the time per call of each and the ratios (target:
// within 2 times).
//
// Where the time goes: a call through the table costs some 1.5 ns of its own (the
// indirect call, the count test, the result's type and value). MOD and ROUND stay within
// the target. AVG pays per argument what the plain loop does not: a pointer to a
// 2088-byte record, its type tested before its number is taken, about 1.5 ns each; and
// the plain loop's iterations are short enough for the processor to overlap several of
// them, hiding the latency of its chain of additions, where a handler call's are not.
// The argument readers take no lock: through MTGetReal, whose RuntimeLock costs some
// 10 ns a call, AVG of 6 reals took about 75 ns.
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "builtins/builtin_seams.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int function_mod = 4;
constexpr int function_round = 6;
constexpr int function_avg = 9;
constexpr int set_count = 64;
constexpr int avg_arguments = 6;

// Prepared argument records of one call, and the numbers they hold.
struct CArgumentSet {
    std::vector<CMathValue> records;
    std::vector<CMathValue*> pointers;
    std::vector<double> reals;
    std::vector<int32_t> integers;
};

CMathValue integer_record(int32_t value) {
    CMathValue record{};
    SetMathInteger(record, value);
    record.quality = 192;
    return record;
}

CMathValue real_record(double value) {
    CMathValue record{};
    SetMathReal(record, value);
    record.quality = 192;
    return record;
}

// Argument sets of `count` values each: integers or reals spread over a wide range.
std::vector<CArgumentSet> make_sets(int count, bool integers) {
    std::vector<CArgumentSet> sets(set_count);
    uint32_t state = 12345;
    for (CArgumentSet& set : sets) {
        for (int i = 0; i < count; ++i) {
            state = state * 1103515245u + 12345u;
            int32_t value = static_cast<int32_t>(state >> 8) - (1 << 23);
            // The second argument, MOD's divisor, is smaller and never 0.
            if (i == 1)
                value = value % 997 != 0 ? value % 997 : 7;
            const double real = value / 64.0;
            set.integers.push_back(value);
            set.reals.push_back(real);
            set.records.push_back(integers ? integer_record(value) : real_record(real));
        }
        for (CMathValue& record : set.records)
            set.pointers.push_back(&record);
    }
    return sets;
}

struct CPrepared {
    std::vector<CArgumentSet> mod_integers = make_sets(2, true);
    std::vector<CArgumentSet> mod_reals = make_sets(2, false);
    std::vector<CArgumentSet> round_reals = make_sets(1, false);
    std::vector<CArgumentSet> avg_integers = make_sets(avg_arguments, true);
    std::vector<CArgumentSet> avg_reals = make_sets(avg_arguments, false);
};

CPrepared& prepared() {
    static CPrepared sets;
    return sets;
}

// ---- Through the handler ----

void through_handler(benchmark::State& state, int function, const std::vector<CArgumentSet>* sets) {
    const BuiltinHandler handler = BuiltinHandlerTable[function + 1];
    CMathValue result{};
    size_t next = 0;
    for (auto _ : state) {
        const CArgumentSet& set = (*sets)[next];
        next = (next + 1) % set_count;
        result.quality = 192;
        handler(&result, static_cast<int>(set.pointers.size()),
                const_cast<CMathValue**>(set.pointers.data()));
        benchmark::DoNotOptimize(result.payload.real);
    }
    if (result.quality != 192)
        state.SkipWithError("the handler failed");
}

// ---- Plain C++ ----

int32_t plain_mod(int32_t a, int32_t b) {
    return b == -1 ? 0 : a % b;
}

int32_t plain_round(double value) {
    const double rounded = std::trunc(value >= 0.0 ? value + 0.5 : value - 0.499999);
    return rounded >= -2147483648.0 && rounded <= 2147483647.0
               ? static_cast<int32_t>(rounded)
               : std::numeric_limits<int32_t>::min();
}

void plain_mod_integers(benchmark::State& state) {
    const std::vector<CArgumentSet>& sets = prepared().mod_integers;
    size_t next = 0;
    for (auto _ : state) {
        const CArgumentSet& set = sets[next];
        next = (next + 1) % set_count;
        int32_t result = plain_mod(set.integers[0], set.integers[1]);
        benchmark::DoNotOptimize(result);
    }
}

void plain_mod_reals(benchmark::State& state) {
    const std::vector<CArgumentSet>& sets = prepared().mod_reals;
    size_t next = 0;
    for (auto _ : state) {
        const CArgumentSet& set = sets[next];
        next = (next + 1) % set_count;
        double result = std::fmod(set.reals[0], set.reals[1]);
        benchmark::DoNotOptimize(result);
    }
}

void plain_round_reals(benchmark::State& state) {
    const std::vector<CArgumentSet>& sets = prepared().round_reals;
    size_t next = 0;
    for (auto _ : state) {
        const CArgumentSet& set = sets[next];
        next = (next + 1) % set_count;
        int32_t result = plain_round(set.reals[0]);
        benchmark::DoNotOptimize(result);
    }
}

void plain_avg_integers(benchmark::State& state) {
    const std::vector<CArgumentSet>& sets = prepared().avg_integers;
    size_t next = 0;
    for (auto _ : state) {
        const CArgumentSet& set = sets[next];
        next = (next + 1) % set_count;
        uint32_t sum = 0;
        for (const int32_t value : set.integers)
            sum += static_cast<uint32_t>(value);
        double result = static_cast<int32_t>(sum) / static_cast<double>(set.integers.size());
        benchmark::DoNotOptimize(result);
    }
}

void plain_avg_reals(benchmark::State& state) {
    const std::vector<CArgumentSet>& sets = prepared().avg_reals;
    size_t next = 0;
    for (auto _ : state) {
        const CArgumentSet& set = sets[next];
        next = (next + 1) % set_count;
        double sum = 0.0;
        for (const double value : set.reals)
            sum += value;
        double result = sum / static_cast<double>(set.reals.size());
        benchmark::DoNotOptimize(result);
    }
}

// Each benchmark runs this many times, and its best run counts: the machine may be
// shared, and the best run is the one it disturbed least.
constexpr int repetitions = 9;

std::string run_name(const std::string& name) {
    return name + "/repeats:" + std::to_string(repetitions);
}

struct CComparison {
    const char* label;
    int function;
    const std::vector<CArgumentSet>* sets;
    void (*plain)(benchmark::State&);
};

} // namespace

int main(int argc, char** argv) {
    // The repetitions run in a shuffled order, so that both sides meet the same moments of
    // a busy machine (a flag given later overrides).
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    // The argument readers take RuntimeLock: the runtime is started as a host starts it.
    if (!bench_product::start(bench_product::text("Application tags\r\n0|I|0|1|-|Integer\r\n"))) {
        std::fprintf(stderr, "cannot write the sample product or start the runtime\n");
        return 1;
    }
    CPrepared& sets = prepared();
    const CComparison comparisons[] = {
        {"MOD of integers", function_mod, &sets.mod_integers, plain_mod_integers},
        {"MOD of reals", function_mod, &sets.mod_reals, plain_mod_reals},
        {"ROUND of a real", function_round, &sets.round_reals, plain_round_reals},
        {"AVG of 6 integers", function_avg, &sets.avg_integers, plain_avg_integers},
        {"AVG of 6 reals", function_avg, &sets.avg_reals, plain_avg_reals},
    };
    for (const CComparison& c : comparisons) {
        benchmark::RegisterBenchmark((std::string("handler: ") + c.label).c_str(), through_handler,
                                     c.function, c.sets)
            ->Repetitions(repetitions);
        benchmark::RegisterBenchmark((std::string("plain: ") + c.label).c_str(), c.plain)
            ->Repetitions(repetitions);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-24s %12s %12s %8s %-17s\n", "per call", "handler ns", "plain ns", "ratio",
                "spread");
    for (const CComparison& c : comparisons) {
        const std::string ours = run_name(std::string("handler: ") + c.label);
        const std::string plain = run_name(std::string("plain: ") + c.label);
        const RatioSpread spread = ratio_spread(reporter, ours, plain);
        std::printf("%-24s %12.1f %12.1f %8.2f %-17s\n", c.label, reporter.seconds_of(ours) * 1e9,
                    reporter.seconds_of(plain) * 1e9, spread.best, spread_text(spread).c_str());
    }
    bench_product::stop();
    return 0;
}
