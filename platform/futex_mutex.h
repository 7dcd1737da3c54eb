// CFutexMutex: a plain (not recursive) mutex on one futex word, for the critical
// sections, which count their own re-entries. Taking it free costs one compare-exchange
// and giving it back one exchange; only a contended lock makes a system call.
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
        int32_t expected = unlocked;
        if (!state_.compare_exchange_strong(expected, locked, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            lock_contended(expected);
    }
    bool try_lock() {
        int32_t expected = unlocked;
        return state_.compare_exchange_strong(expected, locked, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() {
        if (state_.exchange(unlocked, std::memory_order_release) == locked_with_waiters)
            wake_one();
    }

private:
    // The word's states: free, held, held with a thread that may be waiting.
    static constexpr int32_t unlocked = 0;
    static constexpr int32_t locked = 1;
    static constexpr int32_t locked_with_waiters = 2;

    void lock_contended(int32_t seen);
    void wake_one();

    std::atomic<int32_t> state_{unlocked};
};

} // namespace platform
