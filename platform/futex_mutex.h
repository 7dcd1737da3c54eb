// CFutexMutex: a plain (not recursive) mutex on one futex word, for the critical sections,
// which count their own re-entries. Taking it free costs one compare-exchange and giving it
// back one exchange; only contention makes system calls.
//
// The word holds the whole state: 0 free, 1 taken, 2 taken and a thread may be asleep on
// it. A thread that finds the mutex taken polls it briefly (see contended_polls), then swaps
// 2 into the word; if the word was free it now holds the mutex (with 2, so its own leave
// wakes whoever came since), else it sleeps for as long as the word is still 2. A leave
// swaps 0 in and wakes one sleeper when it took 2 out. Every change of the word is one
// atomic read-modify-write, so the changes fall in one order: a thread that marked the word
// before a leave's swap is seen by that swap and woken, and one that marked it after found
// it free and took it. The kernel compares the word with 2 and queues the sleeper in one
// step against wakes, so no wake falls between the look and the sleep. A woken thread swaps
// 2 in again whether it then takes the mutex or sleeps, so a poller that took the mutex
// with 1 in between hides no sleeper from the next leave. Nothing waits with a time-out: a
// sleeper ends its sleep only on a wake, a signal, or a word that changed, and then swaps
// again.
//
// A leave touches the mutex's memory only in its swap; the wake after it passes the address
// to the kernel and reads nothing, so the mutex may be destroyed as soon as no thread holds
// it or waits for it (a late wake on reused memory is only a spurious wake there).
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

    void lock() {
        int32_t seen = unlocked;
        if (!state_.compare_exchange_strong(seen, locked, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            lock_contended(seen);
    }
    bool try_lock() {
        int32_t expected = unlocked;
        return state_.compare_exchange_strong(expected, locked, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() {
        if (state_.exchange(unlocked, std::memory_order_release) == locked_with_sleepers)
            wake_one();
    }

private:
    static constexpr int32_t unlocked = 0;
    static constexpr int32_t locked = 1;
    static constexpr int32_t locked_with_sleepers = 2;

    // Sections are mostly held for well under a microsecond, so a thread that finds the
    // mutex taken (and nobody asleep) first polls the word this many times, and takes it
    // when it sees it free, sparing the sleep, the wake and their system calls. The number
    // bounds the polls; it is no time-out: a thread that has not taken the mutex by then
    // sleeps as below until a leave wakes it.
    static constexpr int contended_polls = 100;

    // `seen` is the value the failed compare-exchange of lock() found in the word.
    void lock_contended(int32_t seen);
    // Polls while the word says taken without sleepers; true when it took the mutex. Leaves
    // the last value seen in `seen`.
    bool poll_until_left(int32_t& seen);
    void wake_one();

    std::atomic<int32_t> state_{unlocked};
};

} // namespace platform
