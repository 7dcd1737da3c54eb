// The contended paths of CFutexMutex (see futex_mutex.h).
#include "platform/futex_mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));

void futex_wait(std::atomic<int32_t>& word, int32_t expected) {
    // Returns at once when the word no longer holds `expected`, and may wake spuriously:
    // the caller looks at the word again either way.
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
            nullptr, 0);
}

} // namespace

void CFutexMutex::lock_contended(int32_t seen) {
    // Mark the word as waited on before sleeping, so that the holder's unlock wakes us;
    // whoever takes it through this path leaves the mark, which costs at most one
    // needless wake.
    if (seen != locked_with_waiters)
        seen = state_.exchange(locked_with_waiters, std::memory_order_acquire);
    while (seen != unlocked) {
        futex_wait(state_, locked_with_waiters);
        seen = state_.exchange(locked_with_waiters, std::memory_order_acquire);
    }
}

void CFutexMutex::wake_one() {
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
            0);
}

} // namespace platform
