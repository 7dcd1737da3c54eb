// Speed of MTExecute against muparser on the same five expressions over real-valued tags.
//
// A product folder is written once with eight real tags A to H; each expression is
// compiled once with MTCompile and then executed: every evaluation takes RuntimeLock, finds
// the block's plan (its place in the plan table, the block compared with the plan's copy)
// and reads each tag through the header the plan keeps (blocked and type checks, value,
// quality, used mark). muparser evaluates the same texts with the tags' values bound to its
// variables: once over the bound values alone, and once after refreshing the tags it uses
// from the tag store (VXReadDoubleExt, one lock per tag) as a host would before each
// evaluation. The run ends with both figures per evaluation and the ratios (target: within
// 3 times).
//
// Where the time goes (instruction counts per evaluation: A + B * C about 235 against
// muparser's 150, A*A + B*B - 2.5*A*B about 335 against 190): some 165 are the same for
// every expression (the export's frame, RuntimeLock's enter and leave, the plan look-up
// and the comparison of the block with its copy, the result); then, on the plan's stack
// of reals, a tag read about 20 (with the operator after it 22), an operator on two
// values about 8. The lock's one atomic instruction (the compare-exchange of the enter)
// costs nearly as much as muparser's whole evaluation of A + B * C; muparser has no lock,
// no qualities and no tag store.
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "exports/db.h"
#include "exports/mt.h"
#include "exports/vx.h"
#include "script/math_value.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const expressions[] = {
    "A + B * C",          "(A + B) * (C - D) / (E + 1.5)", "A*A + B*B - 2.5*A*B", "A+B+C+D+E+F+G+H",
    "-A * B + C / D - E",
};
constexpr int expression_count = 5;
constexpr int tag_count = 8;
const char* const tag_names[tag_count] = {"A", "B", "C", "D", "E", "F", "G", "H"};

std::u16string application_list() {
    std::string list = "Application tags\r\n";
    for (int i = 0; i < tag_count; ++i)
        list += std::string(i == 0 ? "0" : "#1") + "|" + tag_names[i] + "|0|2|-|Real\r\n";
    return bench_product::text(list);
}

struct Compiled {
    std::vector<unsigned char> block = std::vector<unsigned char>(2048, 0);
};

std::array<Compiled, expression_count>& compiled() {
    static std::array<Compiled, expression_count> blocks;
    return blocks;
}

std::array<CVar, tag_count>& tag_vars() {
    static std::array<CVar, tag_count> vars{};
    return vars;
}

// The muparser side: one parser per expression over the bound values.
struct PeerParsers {
    std::array<double, tag_count> values{};
    std::array<std::unique_ptr<mu::Parser>, expression_count> parsers;
};

PeerParsers& peers() {
    static PeerParsers made;
    return made;
}

// All bound values from the tag store.
void refresh_bound_values() {
    PeerParsers& p = peers();
    unsigned short quality = 0;
    for (int i = 0; i < tag_count; ++i)
        VXReadDoubleExt(&tag_vars()[static_cast<size_t>(i)], &p.values[static_cast<size_t>(i)],
                        &quality, nullptr);
}

// The tags an expression reads, each once, as indexes of tag_vars().
std::array<std::vector<int>, expression_count>& used_tags() {
    static std::array<std::vector<int>, expression_count> used;
    return used;
}

void execute(benchmark::State& state, int expression) {
    const unsigned char* block = compiled()[static_cast<size_t>(expression)].block.data();
    CMathValue result{};
    for (auto _ : state) {
        MTExecute(block, &result, 0, 0, -1, nullptr);
        benchmark::DoNotOptimize(result.payload.real);
    }
    if (result.type != 2 || result.quality != 192)
        state.SkipWithError("the expression did not give a good real");
}

void peer_evaluate(benchmark::State& state, int expression) {
    mu::Parser& parser = *peers().parsers[static_cast<size_t>(expression)];
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Eval());
}

void peer_evaluate_with_reads(benchmark::State& state, int expression) {
    PeerParsers& p = peers();
    mu::Parser& parser = *p.parsers[static_cast<size_t>(expression)];
    const std::vector<int>& used = used_tags()[static_cast<size_t>(expression)];
    unsigned short quality = 0;
    for (auto _ : state) {
        for (int i : used)
            VXReadDoubleExt(&tag_vars()[static_cast<size_t>(i)], &p.values[static_cast<size_t>(i)],
                            &quality, nullptr);
        benchmark::DoNotOptimize(parser.Eval());
    }
}

bool prepare() {
    if (!bench_product::start(application_list()) || DBOpen() != 1)
        return false;
    for (int i = 0; i < tag_count; ++i) {
        CVar& var = tag_vars()[static_cast<size_t>(i)];
        if (DBGetVar(&var, bench_product::text(tag_names[i]).c_str()) != 1)
            return false;
        VXWriteDouble(&var, 1.25 + i * 0.5, -1);
    }
    refresh_bound_values();
    PeerParsers& p = peers();
    for (int e = 0; e < expression_count; ++e) {
        Compiled& block = compiled()[static_cast<size_t>(e)];
        int force = 1;
        if (MTCompile(bench_product::text(expressions[e]).c_str(), block.block.data(),
                      static_cast<int>(block.block.size()), 0, &force) != 0)
            return false;
        auto parser = std::make_unique<mu::Parser>();
        for (int i = 0; i < tag_count; ++i)
            parser->DefineVar(tag_names[i], &p.values[static_cast<size_t>(i)]);
        parser->SetExpr(expressions[e]);
        parser->Eval();
        p.parsers[static_cast<size_t>(e)] = std::move(parser);
        CVar listed[16];
        int count = 0;
        MTListVars(block.block.data(), &count, listed, 16);
        for (int i = 0; i < tag_count; ++i)
            for (int k = 0; k < count; ++k)
                if (listed[k].tag == tag_vars()[static_cast<size_t>(i)].tag) {
                    used_tags()[static_cast<size_t>(e)].push_back(i);
                    break;
                }
        // Both give the same value.
        CMathValue result{};
        MTExecute(block.block.data(), &result, 0, 0, -1, nullptr);
        const double peer = p.parsers[static_cast<size_t>(e)]->Eval();
        if (result.type != 2 || result.payload.real != peer) {
            std::fprintf(stderr, "%s: %g here, %g by muparser\n", expressions[e],
                         result.payload.real, peer);
            return false;
        }
    }
    return true;
}

std::string ours_name(int e) {
    return std::string("MTExecute: ") + expressions[e];
}
std::string peer_name(int e) {
    return std::string("muparser: ") + expressions[e];
}
std::string peer_reads_name(int e) {
    return std::string("muparser + tag reads: ") + expressions[e];
}
// Each benchmark runs this many times, and its best run counts: the machine may be
// shared, and the best run is the one it disturbed least.
constexpr int repetitions = 9;

// Benchmarks with repetitions carry them in their name.
std::string run_name(const std::string& name) {
    return name + "/repeats:" + std::to_string(repetitions);
}

} // namespace

int main(int argc, char** argv) {
    // The repetitions of all the benchmarks run in a shuffled order, so that ours and
    // muparser's meet the same moments of a busy machine (a flag given later overrides).
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (!prepare()) {
        std::fprintf(stderr, "cannot write the sample product, open its database or compile\n");
        return 1;
    }
    for (int e = 0; e < expression_count; ++e) {
        benchmark::RegisterBenchmark(ours_name(e).c_str(), execute, e)->Repetitions(repetitions);
        benchmark::RegisterBenchmark(peer_name(e).c_str(), peer_evaluate, e)
            ->Repetitions(repetitions);
        benchmark::RegisterBenchmark(peer_reads_name(e).c_str(), peer_evaluate_with_reads, e)
            ->Repetitions(repetitions);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-34s %14s %14s %8s %-17s %20s %8s %-17s\n", "per evaluation", "MTExecute ns",
                "muparser ns", "ratio", "spread", "muparser+reads ns", "ratio", "spread");
    for (int e = 0; e < expression_count; ++e) {
        const RatioSpread versus_peer =
            ratio_spread(reporter, run_name(ours_name(e)), run_name(peer_name(e)));
        const RatioSpread versus_reads =
            ratio_spread(reporter, run_name(ours_name(e)), run_name(peer_reads_name(e)));
        std::printf("%-34s %14.1f %14.1f %8.2f %-17s %20.1f %8.2f %-17s\n", expressions[e],
                    reporter.seconds_of(run_name(ours_name(e))) * 1e9,
                    reporter.seconds_of(run_name(peer_name(e))) * 1e9, versus_peer.best,
                    spread_text(versus_peer).c_str(),
                    reporter.seconds_of(run_name(peer_reads_name(e))) * 1e9, versus_reads.best,
                    spread_text(versus_reads).c_str());
    }
    bench_product::stop();
    return 0;
}
