// The contended paths of CFutexMutex (see futex_mutex.h).
#include "platform/futex_mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

// The kernel's futex calls take the address of a plain 32-bit word.
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));
static_assert(std::atomic<int32_t>::is_always_lock_free);

namespace {

int32_t* futex_word(std::atomic<int32_t>& state) {
    return reinterpret_cast<int32_t*>(&state);
}

} // namespace

void CFutexMutex::lock_contended(int32_t seen) {
    // Taking the mutex here always leaves 2 in the word: this thread cannot tell whether
    // another sleeps, so its leave wakes one (at worst a wake with nobody to wake).
    if (seen != locked_with_sleepers)
        seen = state_.exchange(locked_with_sleepers, std::memory_order_acquire);
    while (seen != unlocked) {
        // Sleeps only while the word is still 2; returns at once when it changed (EAGAIN),
        // on a signal (EINTR) or for no reason. Each return swaps again, so none of these
        // is an error to act on.
        syscall(SYS_futex, futex_word(state_), FUTEX_WAIT_PRIVATE, locked_with_sleepers, nullptr,
                nullptr, 0);
        seen = state_.exchange(locked_with_sleepers, std::memory_order_acquire);
    }
}

void CFutexMutex::wake_one() {
    syscall(SYS_futex, futex_word(state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace platform
