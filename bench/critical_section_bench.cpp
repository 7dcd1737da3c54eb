// The runtime's critical section against std::mutex, in the same run:
// - an enter and a leave with no other thread about (1,000,000 of them per iteration);
// - the hand-off: the holder leaves just as another thread arrives, then stays away until
//   that thread has entered. The figure is the time from the start of the leave to the
//   arriving thread's entry, as the median, the 99.9th percentile and the worst of 300,000
//   hand-offs. An arrival that found the section held sleeps, and only that leave wakes
//   it, so a slow or missed wake shows in the tail. The holder holds for a short while
//   (up to 64 steps of a count, as most holds are) and for a long one (up to 8192 steps,
//   several microseconds, so that arrivals on either lock mostly sleep).
//
// The run ends with the ratios, section / std::mutex (targets: the enter and leave no
// slower, the hand-off's 99.9th percentile no worse). Each case is repeated; the ratios use
// the best repetition of each, the one a busy machine disturbed least.
#include "bench/ratio_reporter.h"

#include "platform/sync.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int enters_per_iteration = 1'000'000;
constexpr long hand_offs_per_run = 300'000;

template <class Lock> void uncontended(benchmark::State& state) {
    Lock lock;
    for (auto _ : state) {
        for (int i = 0; i < enters_per_iteration; ++i) {
            lock.lock();
            lock.unlock();
        }
        benchmark::ClobberMemory();
    }
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Spins first, so that a waiter sees the change at once, then lets others run.
void wait_until_at_least(const std::atomic<long>& value, long target) {
    for (int spins = 0; value.load(std::memory_order_acquire) < target; ++spins) {
        if (spins > 2000)
            std::this_thread::yield();
    }
}

// Keeps the processor busy for a number of steps, so that arrivals fall before, during and
// after the leave.
void spin(long steps) {
    volatile long done = 0;
    while (done < steps)
        done = done + 1;
}

struct HandOffFigures {
    double median_us = 0;
    double p999_us = 0;
    double worst_us = 0;
};

template <class Lock> HandOffFigures hand_offs(long longest_hold) {
    Lock lock;
    std::atomic<long> round{0};
    std::atomic<long> entered{0};
    // Written by the holder under the lock just before it leaves, read by the arriving
    // thread once it has entered.
    int64_t leave_started = 0;
    std::vector<int64_t> latencies(hand_offs_per_run);
    std::thread arrival([&] {
        for (long r = 1; r <= hand_offs_per_run; ++r) {
            wait_until_at_least(round, r);
            lock.lock();
            latencies[r - 1] = now_ns() - leave_started;
            entered.store(r, std::memory_order_release);
            lock.unlock();
        }
    });
    for (long r = 1; r <= hand_offs_per_run; ++r) {
        lock.lock();
        round.store(r, std::memory_order_release);
        spin(r % longest_hold);
        leave_started = now_ns();
        lock.unlock();
        wait_until_at_least(entered, r);
    }
    arrival.join();
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        const auto index =
            static_cast<size_t>(fraction * static_cast<double>(latencies.size() - 1));
        return static_cast<double>(latencies[index]) / 1e3;
    };
    return {at(0.5), at(0.999), static_cast<double>(latencies.back()) / 1e3};
}

// The figures of each repetition of each hand-off case, in the order they ran.
std::map<std::string, std::vector<HandOffFigures>> hand_off_runs;

template <class Lock>
void hand_off(benchmark::State& state, const std::string& name, long longest_hold) {
    for (auto _ : state) {
        const HandOffFigures figures = hand_offs<Lock>(longest_hold);
        state.counters["median_us"] = figures.median_us;
        state.counters["p99.9_us"] = figures.p999_us;
        state.counters["worst_us"] = figures.worst_us;
        hand_off_runs[name].push_back(figures);
    }
}

const char uncontended_section[] = "uncontended/CCriticalSection";
const char uncontended_std[] = "uncontended/std::mutex";

struct HandOffCase {
    const char* label;
    const char* section_name;
    const char* std_name;
    long longest_hold;
};
const HandOffCase hand_off_cases[] = {
    {"hand-off, short holds", "hand-off short/CCriticalSection", "hand-off short/std::mutex", 64},
    {"hand-off, long holds", "hand-off long/CCriticalSection", "hand-off long/std::mutex", 8192},
};

// Prints the ratio of the best figure of each side, with the lowest and highest ratio of
// their repetitions taken pairwise.
void print_figure_ratio(const char* label, const std::vector<HandOffFigures>& ours,
                        const std::vector<HandOffFigures>& other, double HandOffFigures::*figure) {
    const auto best = [figure](const std::vector<HandOffFigures>& runs) {
        double least = runs.front().*figure;
        for (const HandOffFigures& run : runs)
            least = std::min(least, run.*figure);
        return least;
    };
    const double a = best(ours);
    const double b = best(other);
    if (a <= 0 || b <= 0)
        return;
    RatioSpread spread{a / b, 0, 0, static_cast<int>(std::min(ours.size(), other.size()))};
    for (int i = 0; i < spread.pairs; ++i) {
        const double ratio = ours[i].*figure / std::max(other[i].*figure, 1e-9);
        spread.lowest = i == 0 ? ratio : std::min(spread.lowest, ratio);
        spread.highest = i == 0 ? ratio : std::max(spread.highest, ratio);
    }
    std::printf("%-48s %8.3f %-17s  (%.2f us / %.2f us)\n", label, spread.best,
                spread_text(spread).c_str(), a, b);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    // The C library takes its mutexes without atomic instructions while a process has only
    // ever had one thread; the runtime always runs among other threads, so the figures are
    // taken as there.
    std::thread([] {}).join();
    benchmark::RegisterBenchmark(uncontended_section, uncontended<CCriticalSection>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(uncontended_std, uncontended<std::mutex>)
        ->Unit(benchmark::kMillisecond);
    for (const HandOffCase& c : hand_off_cases) {
        benchmark::RegisterBenchmark(c.section_name, hand_off<CCriticalSection>, c.section_name,
                                     c.longest_hold)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        benchmark::RegisterBenchmark(c.std_name, hand_off<std::mutex>, c.std_name, c.longest_hold)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratio(reporter, "1,000,000 enters and leaves, section / std::mutex", uncontended_section,
                uncontended_std);
    for (const HandOffCase& c : hand_off_cases) {
        const auto ours = hand_off_runs.find(c.section_name);
        const auto other = hand_off_runs.find(c.std_name);
        if (ours == hand_off_runs.end() || other == hand_off_runs.end())
            continue;
        const std::string label = c.label;
        print_figure_ratio((label + ", median").c_str(), ours->second, other->second,
                           &HandOffFigures::median_us);
        print_figure_ratio((label + ", 99.9th percentile").c_str(), ours->second, other->second,
                           &HandOffFigures::p999_us);
        print_figure_ratio((label + ", worst").c_str(), ours->second, other->second,
                           &HandOffFigures::worst_us);
    }
    return 0;
}
