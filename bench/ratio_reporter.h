// The console reporter of the benchmarks that compare against a peer: it keeps the best
// real time per iteration of every benchmark (the best of its repetitions, which a busy
// machine disturbs least) so that the program can print the ratios after the run.
//
//   RatioReporter reporter;
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   print_ratio(reporter, "ours / peer", "BM_Ours", "BM_Peer");
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            const double time = run.real_accumulated_time / static_cast<double>(run.iterations);
            const auto [place, added] = seconds.emplace(run.benchmark_name(), time);
            if (!added && time < place->second)
                place->second = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of the benchmark of that name; 0 when it did not run.
    double seconds_of(const std::string& name) const {
        const auto found = seconds.find(name);
        return found != seconds.end() ? found->second : 0.0;
    }

    std::map<std::string, double> seconds;
};

// Prints "<label> <ratio>  (<ours> ms / <other> ms)"; nothing when either did not run.
inline void print_ratio(const RatioReporter& reporter, const char* label, const std::string& ours,
                        const std::string& other) {
    const double a = reporter.seconds_of(ours);
    const double b = reporter.seconds_of(other);
    if (a <= 0 || b <= 0)
        return;
    std::printf("%-48s %8.3f  (%.3f ms / %.3f ms)\n", label, a / b, a * 1e3, b * 1e3);
}

// The command line with seven repetitions, interleaved at random with those of the other
// benchmarks, in front of the given options (which come later and so take precedence):
// each ratio then compares the best repetition of each side, which a busy machine
// disturbs least.
//
//   std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
//   int count = static_cast<int>(arguments.size()) - 1;
//   benchmark::Initialize(&count, arguments.data());
inline std::vector<char*> with_interleaved_repetitions(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=7";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments = {argv[0], repetitions, interleaving};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    return arguments;
}
