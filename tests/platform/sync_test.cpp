// CCriticalSection: its holder and recursion depth, exclusion among contending threads,
// wakes that a leave owes to a thread arriving at that instant, and, in builds with the
// lock checks,
// the end of the process at an enter against the lock order and at a missing hold.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sections named and ranked as the runtime's own, so the messages read as they would.
struct RankedSections {
    CCriticalSection trend{"TrendDatabaseLock", LockRank::trend_database};
    CCriticalSection runtime{"RuntimeLock", LockRank::runtime};
    CCriticalSection security{"SecurityContextLock", LockRank::security_context};
    CCriticalSection allocator{"CHalvetAlloc lock", LockRank::leaf};
    CCriticalSection contexts{"thread-context list lock", LockRank::leaf};
    CCriticalSection pool{"pool lock", LockRank::pool};
};

bool held_elsewhere(CCriticalSection& section) {
    bool held = false;
    std::thread([&] { held = section.IsHeldByCurrentThread(); }).join();
    return held;
}

// Ends the process with a message when the counter it watches stands still for a whole
// period. A lost wake leaves a thread asleep for good; the test then fails with that message
// instead of hanging. The period is far beyond any pause a busy machine makes.
class ProgressWatchdog {
public:
    ProgressWatchdog(const std::atomic<long>& progress, const char* what)
        : progress_(progress), what_(what), thread_([this] { watch(); }) {}
    ProgressWatchdog(const ProgressWatchdog&) = delete;
    ProgressWatchdog& operator=(const ProgressWatchdog&) = delete;
    ~ProgressWatchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    static constexpr std::chrono::seconds period{60};

    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        long last = progress_.load();
        while (!changed_.wait_for(lock, period, [this] { return stopped_; })) {
            const long now = progress_.load();
            if (now == last) {
                std::fprintf(stderr,
                             "%s: no progress for %lld s after %ld steps: a thread sleeps on the "
                             "section and no leave woke it\n",
                             what_, static_cast<long long>(period.count()), now);
                std::abort();
            }
            last = now;
        }
    }

    const std::atomic<long>& progress_;
    const char* what_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    std::thread thread_;
};

// Spins first, so that a waiter sees the change at once, then lets others run.
void wait_until_at_least(const std::atomic<long>& value, long target) {
    for (int spins = 0; value.load(std::memory_order_acquire) < target; ++spins) {
        if (spins > 2000)
            std::this_thread::yield();
    }
}

// Keeps the processor busy for a while (a number of steps, not a time).
void spin(long steps) {
    volatile long done = 0;
    while (done < steps)
        done = done + 1;
}

// A child that ends by the check must not share threads with the test program.
class LockOrderDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::lock_checks_enabled)
            GTEST_SKIP() << "built without VOXTANE_LOCK_CHECKS";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    RankedSections sections_;
};

} // namespace

TEST(CriticalSectionTest, KnowsItsHolderAndDepth) {
    CCriticalSection section;
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    EXPECT_EQ(section.RecursionDepth(), 0);
    section.Lock();
    section.Lock();
    EXPECT_TRUE(section.IsHeldByCurrentThread());
    EXPECT_EQ(section.RecursionDepth(), 2);
    EXPECT_FALSE(held_elsewhere(section)) << "another thread does not hold it";
    bool taken_elsewhere = true;
    std::thread([&] { taken_elsewhere = section.TryLock(); }).join();
    EXPECT_FALSE(taken_elsewhere);
    section.Unlock();
    EXPECT_EQ(section.RecursionDepth(), 1);
    section.Unlock();
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    EXPECT_EQ(section.RecursionDepth(), 0);
}

TEST(CriticalSectionTest, TryLockAndStandardHoldersRecordTheHolder) {
    CCriticalSection section{"RuntimeLock", LockRank::runtime};
    ASSERT_TRUE(section.TryLock());
    EXPECT_TRUE(section.IsHeldByCurrentThread());
    ASSERT_TRUE(section.TryLock()) << "the holder may enter again";
    EXPECT_EQ(section.RecursionDepth(), 2);
    section.Unlock();
    section.Unlock();
    {
        std::lock_guard hold(section);
        EXPECT_TRUE(section.IsHeldByCurrentThread());
        std::thread([&] {
            std::unique_lock other(section, std::try_to_lock);
            EXPECT_FALSE(other.owns_lock());
        }).join();
    }
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    EXPECT_STREQ(section.Name(), "RuntimeLock");
    EXPECT_EQ(section.Rank(), LockRank::runtime);
}

// Many threads entering (and re-entering) one section: every enter excludes the others and
// every waiter is woken, so the plain counter ends exact and every thread ends. A lost
// wake-up would leave a thread asleep and the test would never end.
TEST(CriticalSectionTest, ContendingThreadsEachEnterAloneAndAllGetThrough) {
    CCriticalSection section;
    constexpr int threads = 16;
    constexpr int rounds = 20000;
    long counter = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                CSingleLock hold(section);
                if ((i + t) % 7 == 0) {
                    CSingleLock again(section);
                    ++counter;
                } else {
                    ++counter;
                }
                // Now and then the holder lets go of the processor, so that others sleep.
                if (i % 500 == 0)
                    std::this_thread::yield();
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(counter, long{threads} * rounds);
}

// The hand-off: the holder leaves just as the other threads arrive, then stays away until
// each of them has entered. An arriving thread may find the section still held and go to
// sleep at the very instant of the leave; nothing but that leave will wake it, so a wake
// the leave misses hangs the test (the watchdog then ends it). With several arrivals the
// first woken must leave the sleepers' mark behind, or the next sleeper is never woken. The
// holder's wait before leaving sweeps from nothing to several microseconds, longer than an
// arriving thread polls before it sleeps, so that the arrivals' polls, their going to sleep
// and their sleeps all fall at the leave in some rounds.
TEST(CriticalSectionTest, ALeaveWakesEveryThreadArrivingAsItLeaves) {
    struct Case {
        const char* name;
        int arrivals;
        long rounds;
    };
    const Case cases[] = {
        {"one thread arriving", 1, 300000},
        {"three threads arriving", 3, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCriticalSection section;
        std::atomic<long> round{0};
        std::atomic<long> entered{0};
        ProgressWatchdog watchdog(entered, c.name);
        std::vector<std::thread> arrivals;
        for (int a = 0; a < c.arrivals; ++a)
            arrivals.emplace_back([&] {
                for (long r = 1; r <= c.rounds; ++r) {
                    wait_until_at_least(round, r);
                    CSingleLock hold(section);
                    entered.fetch_add(1, std::memory_order_release);
                }
            });
        for (long r = 1; r <= c.rounds; ++r) {
            section.Lock();
            round.store(r, std::memory_order_release);
            spin(r % 8192);
            section.Unlock();
            wait_until_at_least(entered, r * c.arrivals);
        }
        for (std::thread& arrival : arrivals)
            arrival.join();
        EXPECT_EQ(entered.load(), c.rounds * c.arrivals);
    }
}

TEST(CriticalSectionTest, TryLockFailsWhileAnotherThreadHoldsIt) {
    CCriticalSection section;
    std::mutex gate;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    std::thread holder([&] {
        CSingleLock hold(section);
        std::unique_lock<std::mutex> lock(gate);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        changed.wait(lock, [&] { return holding; });
    }
    EXPECT_FALSE(section.TryLock());
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    changed.notify_all();
    holder.join();
    ASSERT_TRUE(section.TryLock());
    EXPECT_EQ(section.RecursionDepth(), 1);
    section.Unlock();
}

TEST(CriticalSectionTest, TheDocumentedOrderAndReentryPass) {
    RankedSections sections;
    {
        CSingleLock trend(sections.trend);
        CSingleLock runtime(sections.runtime);
        CSingleLock security(sections.security);
        CSingleLock allocator(sections.allocator);
        CSingleLock pool(sections.pool);
        // Entering again what the thread holds is never against the order.
        CSingleLock runtime_again(sections.runtime);
        CSingleLock trend_again(sections.trend);
        EXPECT_EQ(sections.runtime.RecursionDepth(), 2);
    }
    // Each one alone, in any sequence, after the others are left.
    for (CCriticalSection* section : {&sections.pool, &sections.security, &sections.trend}) {
        CSingleLock hold(*section);
        EXPECT_TRUE(section->IsHeldByCurrentThread());
    }
}

TEST(CriticalSectionTest, UnrankedSectionsAreOutsideTheOrder) {
    RankedSections sections;
    CCriticalSection host_section;
    {
        CSingleLock pool(sections.pool);
        CSingleLock host(host_section);
        EXPECT_TRUE(host_section.IsHeldByCurrentThread());
    }
    CSingleLock host(host_section);
    CSingleLock trend(sections.trend);
    EXPECT_TRUE(sections.trend.IsHeldByCurrentThread());
}

TEST(CriticalSectionTest, AssertHeldPassesForTheHolder) {
    CCriticalSection section{"RuntimeLock", LockRank::runtime};
    CSingleLock hold(section);
    VX_ASSERT_HELD(section);
    EXPECT_TRUE(section.IsHeldByCurrentThread());
}

TEST_F(LockOrderDeathTest, AnEnterAgainstTheOrderEndsTheProcessNamingBothLocks) {
    struct Case {
        CCriticalSection RankedSections::*held;
        CCriticalSection RankedSections::*taken;
        const char* message;
    };
    const Case cases[] = {
        {&RankedSections::security, &RankedSections::runtime,
         "lock order: RuntimeLock taken while holding SecurityContextLock"},
        {&RankedSections::runtime, &RankedSections::trend,
         "lock order: TrendDatabaseLock taken while holding RuntimeLock"},
        {&RankedSections::security, &RankedSections::trend,
         "lock order: TrendDatabaseLock taken while holding SecurityContextLock"},
        {&RankedSections::allocator, &RankedSections::runtime,
         "lock order: RuntimeLock taken while holding CHalvetAlloc lock"},
        {&RankedSections::contexts, &RankedSections::allocator,
         "lock order: CHalvetAlloc lock taken while holding thread-context list lock"},
        {&RankedSections::pool, &RankedSections::allocator,
         "lock order: CHalvetAlloc lock taken while holding pool lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_DEATH(
            {
                CSingleLock held(sections_.*c.held);
                CSingleLock taken(sections_.*c.taken);
            },
            c.message);
    }
}

TEST_F(LockOrderDeathTest, TheLatestLockHeldIsNamed) {
    CSingleLock runtime(sections_.runtime);
    CSingleLock security(sections_.security);
    EXPECT_DEATH(sections_.trend.Lock(),
                 "lock order: TrendDatabaseLock taken while holding SecurityContextLock");
}

TEST_F(LockOrderDeathTest, ALockLeftOutOfOrderLeavesTheOrderOfTheRest) {
    sections_.trend.Lock();
    sections_.runtime.Lock();
    // As LeaveRuntimeLock may: the earlier section is left first.
    sections_.trend.Unlock();
    EXPECT_DEATH(sections_.trend.Lock(),
                 "lock order: TrendDatabaseLock taken while holding RuntimeLock");
    sections_.runtime.Unlock();
    CSingleLock trend(sections_.trend);
    CSingleLock runtime(sections_.runtime);
    EXPECT_TRUE(sections_.runtime.IsHeldByCurrentThread());
}

TEST_F(LockOrderDeathTest, ATryEnterIsNotCheckedButCounts) {
    {
        CSingleLock runtime(sections_.runtime);
        ASSERT_TRUE(sections_.trend.TryLock()) << "a try cannot wait, so it cannot deadlock";
        sections_.trend.Unlock();
    }
    ASSERT_TRUE(sections_.security.TryLock());
    EXPECT_DEATH(sections_.runtime.Lock(),
                 "lock order: RuntimeLock taken while holding SecurityContextLock");
    sections_.security.Unlock();
}

TEST_F(LockOrderDeathTest, AMissingHoldEndsTheProcessNamingTheLock) {
    EXPECT_DEATH(VX_ASSERT_HELD(sections_.runtime), "lock not held: RuntimeLock \\(in ");
    EXPECT_DEATH(sections_.pool.Unlock(), "lock not held: pool lock \\(in Unlock\\)");
}
