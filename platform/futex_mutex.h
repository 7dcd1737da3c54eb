// CFutexMutex: a plain (not recursive) mutex on futex words, for the critical sections,
// which count their own re-entries. Taking it free costs one compare-exchange, and
// giving it back a plain store and a look at the waiters' mark; only contention makes
// system calls.
//
// A thread about to sleep sets the mark, then tries the lock once more, then sleeps on
// the mark; a leave that finds the mark clears it and wakes one sleeper, which sets it
// again before it sleeps (or takes the lock leaving it set, so that its own leave wakes
// the next). The leave's look at the mark may be answered before its store is seen by
// the sleeper (a processor may let a load pass its own earlier store), so a wake can be
// missed in that instant: every sleep is therefore cut short after sleep_backstop_ns,
// when the sleeper tries again. A missed wake costs at most that much time, never a
// hang. Because the leave looks at the mark after letting go, a mutex must outlive
// every thread's unlock of it (all of the runtime's live as long as their owner).
//
//   platform::CFutexMutex mutex;
//   mutex.lock(); ... mutex.unlock();
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class CFutexMutex {
public:
    CFutexMutex() = default;
    CFutexMutex(const CFutexMutex&) = delete;
    CFutexMutex& operator=(const CFutexMutex&) = delete;

    static constexpr long sleep_backstop_ns = 10'000'000;

    void lock() {
        if (!try_lock())
            lock_contended();
    }
    bool try_lock() {
        int32_t expected = unlocked;
        return state_.compare_exchange_strong(expected, locked, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() {
        state_.store(unlocked, std::memory_order_release);
        // The look stays after the store in the code; see above for the processor.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (waiters_.load(std::memory_order_relaxed) != 0)
            wake_one();
    }

private:
    static constexpr int32_t unlocked = 0;
    static constexpr int32_t locked = 1;

    void lock_contended();
    void wake_one();

    std::atomic<int32_t> state_{unlocked};
    // 1 while a thread may sleep on it (the waiters' mark); the futex word of sleeps.
    std::atomic<int32_t> waiters_{0};
};

} // namespace platform
