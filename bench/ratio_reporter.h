// Steady measurements for every benchmark program: each benchmark runs in interleaved
// repetitions (at least seven, shuffled among those of the other benchmarks, so both sides
// of a comparison meet the same moments of a busy machine), the console reporter keeps the
// real time per iteration of every repetition, and a ratio compares the best repetition of
// each side, printed with the spread of the per-repetition ratios beside it.
//
//   std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
//   int count = static_cast<int>(arguments.size()) - 1;
//   benchmark::Initialize(&count, arguments.data());
//   RatioReporter reporter;
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   print_ratio(reporter, "ours / peer", "BM_Ours", "BM_Peer");
//
// A benchmark registered with `->Repetitions(n)` keeps its own count (and a "/repeats:n" in
// its name, which the reporter ignores): give it at least `minimum_repetitions`, or leave
// the count to the command line.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The fewest repetitions from which a ratio is steady enough to compare two runs.
constexpr int minimum_repetitions = 7;

// The name of a benchmark without its "/repeats:<n>" part, so that a name reads the same
// whether the count of repetitions came from the registration or from the command line.
inline std::string without_repeats(std::string name) {
    const std::string::size_type at = name.find("/repeats:");
    if (at == std::string::npos)
        return name;
    std::string::size_type end = at + 9;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9')
        ++end;
    return name.erase(at, end - at);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            const double time = run.real_accumulated_time / static_cast<double>(run.iterations);
            repetitions[without_repeats(run.benchmark_name())].push_back(time);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of each repetition of the benchmark of that name, in the order
    // they ran; empty when it did not run.
    const std::vector<double>& repetitions_of(const std::string& name) const {
        static const std::vector<double> none;
        const auto found = repetitions.find(without_repeats(name));
        return found != repetitions.end() ? found->second : none;
    }

    // Seconds per iteration of the best repetition of that benchmark; 0 when it did not run.
    double seconds_of(const std::string& name) const {
        const std::vector<double>& times = repetitions_of(name);
        return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
    }

    std::map<std::string, std::vector<double>> repetitions;
};

// A comparison of two benchmarks: the ratio of their best repetitions, and the lowest and
// highest ratio of the repetitions taken pairwise in the order they ran.
struct RatioSpread {
    double best = 0;
    double lowest = 0;
    double highest = 0;
    int pairs = 0; // 0 when either side did not run
};

inline RatioSpread ratio_spread(const RatioReporter& reporter, const std::string& ours,
                                const std::string& other) {
    const std::vector<double>& a = reporter.repetitions_of(ours);
    const std::vector<double>& b = reporter.repetitions_of(other);
    RatioSpread spread;
    if (a.empty() || b.empty() || reporter.seconds_of(other) <= 0)
        return spread;
    spread.best = reporter.seconds_of(ours) / reporter.seconds_of(other);
    spread.pairs = static_cast<int>(std::min(a.size(), b.size()));
    spread.lowest = spread.highest = b[0] > 0 ? a[0] / b[0] : 0.0;
    for (int i = 1; i < spread.pairs; ++i) {
        const double ratio = b[i] > 0 ? a[i] / b[i] : 0.0;
        spread.lowest = std::min(spread.lowest, ratio);
        spread.highest = std::max(spread.highest, ratio);
    }
    return spread;
}

// "[lowest-highest]", with a warning when fewer than `minimum_repetitions` pairs ran.
inline std::string spread_text(const RatioSpread& spread) {
    char text[96];
    std::snprintf(text, sizeof text, "[%.3f-%.3f%s]", spread.lowest, spread.highest,
                  spread.pairs < minimum_repetitions ? ", few repetitions" : "");
    return text;
}

// Prints "<label> <ratio> [<lowest>-<highest>]  (<ours> ms / <other> ms)"; nothing when
// either did not run.
inline void print_ratio(const RatioReporter& reporter, const char* label, const std::string& ours,
                        const std::string& other) {
    const RatioSpread spread = ratio_spread(reporter, ours, other);
    if (spread.pairs == 0)
        return;
    std::printf("%-48s %8.3f %-17s  (%.3f ms / %.3f ms)\n", label, spread.best,
                spread_text(spread).c_str(), reporter.seconds_of(ours) * 1e3,
                reporter.seconds_of(other) * 1e3);
}

// Prints "<label> <best> us [slowest / best]" for a benchmark measured alone; nothing
// when it did not run.
inline void print_best(const RatioReporter& reporter, const char* label, const std::string& name) {
    const std::vector<double>& times = reporter.repetitions_of(name);
    if (times.empty())
        return;
    const double best = reporter.seconds_of(name);
    const double slowest = *std::max_element(times.begin(), times.end());
    std::printf("%-48s %12.3f us  [slowest %.3f times the best%s]\n", label, best * 1e6,
                best > 0 ? slowest / best : 0.0,
                static_cast<int>(times.size()) < minimum_repetitions ? ", few repetitions" : "");
}

// The command line with `minimum_repetitions` repetitions, interleaved at random with those
// of the other benchmarks, in front of the given options (which come later and so take
// precedence): each ratio then compares the best repetition of each side, which a busy
// machine disturbs least.
inline std::vector<char*> with_interleaved_repetitions(int argc, char** argv) {
    static std::string repetitions =
        "--benchmark_repetitions=" + std::to_string(minimum_repetitions);
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments = {argv[0], repetitions.data(), interleaving};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    return arguments;
}
