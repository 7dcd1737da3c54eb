// The alarm list and the watchers under threads: adders and removers by key, walkers
// that read the list under VXDatabaseLock, and watchers that poll while alarms are
// enqueued. Run under ThreadSanitizer (./dev tsan) it shows any race; every build sees
// the list end consistent, no record leak, and each watcher hold what its limits say.
#include "tests/alarms/alarms_fixture.h"

#include "exports/vx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::AlarmsFixture;
using test_support::make_alarm;
using test_support::text_of;

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with the macro tested above, Clang through __has_feature below,
// which is nested because a preprocessor without it could not parse the call. Instrumented code
// runs much slower, so the longer time leaves room for the threads to meet.
constexpr auto run_time = std::chrono::seconds(10);
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr auto run_time = std::chrono::seconds(10);
#else
constexpr auto run_time = std::chrono::seconds(2);
#endif
#else
constexpr auto run_time = std::chrono::seconds(2);
#endif

// Used for adders, walkers and watchers alike, so 12 threads run at once. It also sizes
// watcher_maximum, and watcher_name needs it to stay at 10 or below.
constexpr int thread_count = 4;
constexpr int keys_per_adder = 50;
// Watcher n keeps at most watcher_maximum[n] records.
constexpr int watcher_maximum[thread_count] = {1, 3, 16, -1};

std::u16string watcher_name(int n) {
    return u"Watcher" + std::u16string(1, static_cast<char16_t>(u'0' + n));
}

// Between the first thread start and the joins no ASSERT may be used: it would return from the
// test, and destroying a joinable std::thread ends the process. The threads therefore report with
// EXPECT.
TEST(AlarmThreads, ListAndWatchersStayConsistentUnderThreads) {
    AlarmsFixture fixture;
    for (int n = 0; n < thread_count; ++n)
        ASSERT_EQ(ALWatcherRegister(watcher_name(n).c_str(), 0, watcher_maximum[n]), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> walked{0};
    std::vector<std::thread> threads;

    for (int adder = 0; adder < thread_count; ++adder) {
        // The number is captured by value because the loop changes it while the thread runs; stop
        // is shared by reference and outlives the joins.
        threads.emplace_back([adder, &stop] {
            for (int round = 0; !stop.load(); ++round) {
                // The prefix gives each adder its own keys, so no other adder removes them. Adder
                // 2 in round 51 uses "A2-1", as 51 % 50 is 1.
                const std::u16string key = u"A" + std::u16string(1, u'0' + adder) + u"-" +
                                           std::u16string(1, u'0' + round % keys_per_adder);
                // The key doubles as the message, so a reader that sees the two differ has caught
                // a half-written or mixed record.
                const CAlarmItem item = make_alarm(key, key, 2, round % 1024);
                // As 3 and 50 share no factor, a key is not tied to one action: key index 2 is
                // removed in round 2, before it was ever added, added in rounds 52 and 102, and
                // removed again in round 152.
                if (round % 3 == 2)
                    ALRemoveAlarmItemByKey(key.c_str());
                else
                    ALAddAlarmItem(key.c_str(), &item);
                ALWatcherEnqueueAlarm(&item);
            }
        });
    }
    for (int walker = 0; walker < thread_count; ++walker) {
        threads.emplace_back([&stop, &walked] {
            while (!stop.load()) {
                // The lock spans the size and the reads by index. Without it a remover could
                // shorten the list in between, leaving n past the end or the returned pointer
                // stale.
                VXDatabaseLock();
                const int size = ALGetListAlarmSize();
                for (int n = 0; n < size; ++n) {
                    const CAlarmItem* item = ALGetAlarmItem(n);
                    EXPECT_NE(item, nullptr);
                    if (item != nullptr) {
                        EXPECT_EQ(text_of(item->Key), text_of(item->Message));
                    }
                }
                VXDatabaseUnlock();
                if (const CAlarmItem* copy = ALGetAlarmItemSafe(0)) {
                    EXPECT_EQ(text_of(copy->Key), text_of(copy->Message));
                }
                ++walked;
            }
        });
    }
    for (int watcher = 0; watcher < thread_count; ++watcher) {
        threads.emplace_back([watcher, &stop] {
            const std::u16string name = watcher_name(watcher);
            while (!stop.load()) {
                CAlarmItem out;
                const int result = ALWatcherDequeueAlarm(name.c_str(), &out);
                // 0 means a record was taken and -1 is a failure; other results mean there was
                // nothing to take, and the loop polls again.
                EXPECT_NE(result, -1);
                if (result == 0) {
                    EXPECT_EQ(text_of(out.Key), text_of(out.Message));
                }
            }
        });
    }
    std::this_thread::sleep_for(run_time);
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GT(walked.load(), 0);

    // Every listed key is found where the list says it is.
    const int size = ALGetListAlarmSize();
    EXPECT_LE(size, thread_count * keys_per_adder);
    for (int n = 0; n < size; ++n) {
        const std::u16string key = text_of(ALGetAlarmItem(n)->Key);
        // A key listed twice would fail here too, since the lookup gives one index per key.
        EXPECT_EQ(ALGetAlarmIndex(key.c_str()), n);
    }

    // Each watcher keeps the newest records up to its maximum.
    for (int n = 0; n < 20; ++n) {
        const std::u16string message =
            u"final" + std::u16string(1, static_cast<char16_t>(u'a' + n));
        const CAlarmItem item = make_alarm(u"F", message);
        ALWatcherEnqueueAlarm(&item);
    }
    for (int watcher = 0; watcher < thread_count; ++watcher) {
        const std::u16string name = watcher_name(watcher);
        std::vector<std::u16string> held;
        CAlarmItem out;
        while (ALWatcherDequeueAlarm(name.c_str(), &out) == 0)
            held.push_back(text_of(out.Message));
        // The maximum -1 becomes 4294967295 as unsigned, so the unlimited watcher takes the else
        // branch below.
        const size_t maximum = static_cast<uint32_t>(watcher_maximum[watcher]);
        if (maximum < 20) {
            ASSERT_EQ(held.size(), maximum) << watcher;
        } else {
            ASSERT_GE(held.size(), 20u) << watcher;
            // The unlimited watcher may still hold records from the threaded part, so just its
            // last 20 are compared. The check above keeps end() - 20 inside the vector.
            held.erase(held.begin(), held.end() - 20);
        }
        for (size_t i = 0; i < held.size(); ++i) {
            // Maps a position to its letter counted from the newest: with 3 records held, i = 0
            // gives 17, so the expected endings are r, s and t.
            const size_t letter = 20 - held.size() + i;
            EXPECT_EQ(held[i], u"final" + std::u16string(1, static_cast<char16_t>(u'a' + letter)))
                << watcher;
        }
    }
}

} // namespace
