// The alarm list and the watchers: adding, finding and removing alarms by key in random
// order for 1,000, 10,000 and 100,000 alarms, and one alarm enqueued to 1, 8 and 64
// watchers. The baseline in the same run does the same with plain containers under the
// same locks and with the same record copies: a vector of owned records with a std::map
// from key to record, and a std::map from name to a deque per watcher.
//
// The run ends with the ratios (target: within 2 times the baseline).
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "alarms/alarm_item.h"
#include "exports/al.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A reported iteration is 1,000 enqueues, each of them going to all the watchers.
constexpr int enqueues_per_iteration = 1000;
// Nothing takes alarms out, so the baseline's queues are exactly full after the first iteration's
// 1,000 enqueues. In the other 19 iterations each push also drops the oldest record.
constexpr int watcher_maximum = 1000;

// Gives Tank0.Hi up to the last number in an order fixed by the seed. The same count and seed
// repeat the same order, so the library and the baseline work through identical sequences.
std::vector<std::u16string> shuffled_keys(int count, unsigned seed) {
    std::vector<std::u16string> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n)
        keys.push_back(u"Tank" + bench_product::text(std::to_string(n)) + u".Hi");
    std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
    return keys;
}

CAlarmItem sample_alarm() {
    CAlarmItem item;
    item.Message = u"Tank level above the high limit";
    item.Flags.AckRequired = 1;
    item.Flags.Type = 2;
    return item;
}

void list_by_key(benchmark::State& state, int count) {
    // Three seeds give three orders of the same keys, so finding and removing do not follow the
    // order of adding. The keys are made before timing starts.
    const std::vector<std::u16string> added = shuffled_keys(count, 1);
    const std::vector<std::u16string> found = shuffled_keys(count, 2);
    const std::vector<std::u16string> removed = shuffled_keys(count, 3);
    const CAlarmItem item = sample_alarm();
    for (auto _ : state) {
        for (const std::u16string& key : added)
            ALAddAlarmItem(key.c_str(), &item);
        for (const std::u16string& key : found)
            benchmark::DoNotOptimize(ALGetAlarmItemByKey(key.c_str(), 0));
        // Removes every key that was added, so each iteration begins without the alarms of the one
        // before.
        for (const std::u16string& key : removed)
            ALRemoveAlarmItemByKey(key.c_str());
    }
}

// The baseline list: owned records in order and a map from key to record, each step
// under RuntimeLock as the exports take it.
struct CBaselineList {
    // The vector owns the records and the map only points at them. Growing or erasing moves the
    // unique_ptrs but not the records, so the map's pointers stay valid.
    std::vector<std::unique_ptr<CAlarmItem>> items;
    std::map<std::u16string, CAlarmItem*, std::less<>> by_key;

    void add(const std::u16string& key, const CAlarmItem& item) {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        // A key already present leaves the list unchanged. The test and the insertion share one
        // hold of the lock.
        if (by_key.find(key) != by_key.end())
            return;
        auto copy = std::make_unique<CAlarmItem>(item);
        copy->Key = key;
        // The pointer is taken before the move below, which leaves `copy` empty.
        by_key.emplace(key, copy.get());
        items.push_back(std::move(copy));
    }
    // Null for an unknown key. The lock ends with the call, so the pointer is good only until the
    // record is removed.
    CAlarmItem* find(const std::u16string& key) {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        const auto found = by_key.find(key);
        return found == by_key.end() ? nullptr : found->second;
    }
    void remove(const std::u16string& key) {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        const auto found = by_key.find(key);
        if (found == by_key.end())
            return;
        const CAlarmItem* record = found->second;
        // Finds the owner by address, walking the vector from the front. In random order that is
        // about half of the remaining records per removal, so emptying a list of 100,000 takes
        // some 2.5 billion comparisons.
        const auto listed = std::find_if(items.begin(), items.end(), [record](const auto& item) {
            return item.get() == record;
        });
        // The map entry goes first, so no entry is left pointing at a record that the next line
        // destroys.
        by_key.erase(found);
        items.erase(listed);
    }
};

void baseline_list_by_key(benchmark::State& state, int count) {
    const std::vector<std::u16string> added = shuffled_keys(count, 1);
    const std::vector<std::u16string> found = shuffled_keys(count, 2);
    const std::vector<std::u16string> removed = shuffled_keys(count, 3);
    const CAlarmItem item = sample_alarm();
    // Lives through all iterations: every round empties it, but the vector keeps the capacity it
    // has grown to.
    CBaselineList list;
    for (auto _ : state) {
        for (const std::u16string& key : added)
            list.add(key, item);
        for (const std::u16string& key : found)
            benchmark::DoNotOptimize(list.find(key));
        for (const std::u16string& key : removed)
            list.remove(key);
    }
}

std::u16string watcher_name(int n) {
    return u"Watcher" + bench_product::text(std::to_string(n));
}

void enqueue_to_watchers(benchmark::State& state, int watchers) {
    // Registering and unregistering stay outside the timed loop. Watchers left behind would also
    // receive the alarms of later runs, which come in random order with other watcher counts.
    for (int n = 0; n < watchers; ++n)
        ALWatcherRegister(watcher_name(n).c_str(), 0, watcher_maximum);
    const CAlarmItem item = sample_alarm();
    for (auto _ : state) {
        for (int n = 0; n < enqueues_per_iteration; ++n)
            ALWatcherEnqueueAlarm(&item);
    }
    for (int n = 0; n < watchers; ++n)
        ALWatcherUnregister(watcher_name(n).c_str());
}

void baseline_enqueue_to_watchers(benchmark::State& state, int watchers) {
    CCriticalSection lock{"baseline watcher lock", LockRank::leaf};
    std::map<std::u16string, std::deque<CAlarmItem>, std::less<>> queues;
    for (int n = 0; n < watchers; ++n)
        queues.emplace(watcher_name(n), std::deque<CAlarmItem>());
    const CAlarmItem item = sample_alarm();
    for (auto _ : state) {
        for (int n = 0; n < enqueues_per_iteration; ++n) {
            // Held for one alarm across all queues, so with 64 watchers one hold covers 64 record
            // copies.
            CSingleLock hold(lock);
            for (auto& [name, queue] : queues) {
                queue.push_back(item);
                // A push onto a full queue makes 1,001 records for a moment, then the oldest goes.
                while (queue.size() > static_cast<size_t>(watcher_maximum))
                    queue.pop_front();
            }
        }
    }
}

// Gives 20 iterations for 1,000 alarms, 3 for 10,000 and 1 for 100,000. Registration and the ratio
// lookup both call it, since the count becomes part of the benchmark's name.
int iterations_for(int count) {
    return count >= 100000 ? 1 : count >= 10000 ? 3 : 20;
}

// Rebuilds the name under which Google Benchmark reports a run made by add(), for example "alarms
// by key 1000/iterations:20/real_time".
std::string registered(const std::string& name, int iterations) {
    return name + "/iterations:" + std::to_string(iterations) + "/real_time";
}

// The fixed iteration count and the real-time setting both show up in the reported name, so a
// change here must be matched in registered().
template <class Body> void add(const std::string& name, int iterations, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), body)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!bench_product::start(u"Application tags\r\n0|Level|0|1|-|Level\r\n")) {
        std::fprintf(stderr, "cannot write the sample product or start the runtime\n");
        return 1;
    }
    const int counts[] = {1000, 10000, 100000};
    const int watcher_counts[] = {1, 8, 64};
    for (const int count : counts) {
        const std::string size = std::to_string(count);
        // The lambdas run only in RunSpecifiedBenchmarks, after this loop has ended, so they
        // capture the count by value.
        add("alarms by key " + size, iterations_for(count),
            [count](benchmark::State& state) { list_by_key(state, count); });
        add("baseline alarms by key " + size, iterations_for(count),
            [count](benchmark::State& state) { baseline_list_by_key(state, count); });
    }
    for (const int watchers : watcher_counts) {
        const std::string size = std::to_string(watchers);
        // The 20 iterations must equal the number given to registered() when the watcher ratios
        // are printed.
        add("enqueue to watchers " + size, 20,
            [watchers](benchmark::State& state) { enqueue_to_watchers(state, watchers); });
        add("baseline enqueue to watchers " + size, 20,
            [watchers](benchmark::State& state) { baseline_enqueue_to_watchers(state, watchers); });
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Builds the names again exactly as they were registered, the library's side first and the
    // baseline second, as the label reads.
    for (const int count : counts) {
        const std::string size = std::to_string(count);
        print_ratio(reporter, ("alarms by key " + size + " / baseline").c_str(),
                    registered("alarms by key " + size, iterations_for(count)),
                    registered("baseline alarms by key " + size, iterations_for(count)));
    }
    for (const int watchers : watcher_counts) {
        const std::string size = std::to_string(watchers);
        print_ratio(reporter, ("enqueue to watchers " + size + " / baseline").c_str(),
                    registered("enqueue to watchers " + size, 20),
                    registered("baseline enqueue to watchers " + size, 20));
    }
    bench_product::stop();
    return 0;
}
