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

// Tells the processor that this thread polls a word (it lets a sibling hardware thread run
// and saves power); nothing else.
void pause_polling() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

bool CFutexMutex::poll_until_left(int32_t& seen) {
    for (int poll = 0; poll < contended_polls && seen == locked; ++poll) {
        pause_polling();
        seen = state_.load(std::memory_order_relaxed);
        if (seen == unlocked &&
            state_.compare_exchange_strong(seen, locked, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return true;
    }
    return false;
}

void CFutexMutex::lock_contended(int32_t seen) {
    if (poll_until_left(seen))
        return;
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
