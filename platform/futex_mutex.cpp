// The contended paths of CFutexMutex (see futex_mutex.h).
#include "platform/futex_mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform {

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));

void CFutexMutex::lock_contended() {
    const timespec backstop{0, sleep_backstop_ns};
    for (;;) {
        // The mark before the try, with a full barrier: a leave after the try sees it.
        waiters_.store(1, std::memory_order_seq_cst);
        if (try_lock())
            return;
        // Sleeps while the mark is set, at most the backstop; returns at once when a
        // leave cleared it since, and may wake for no reason: the loop tries again.
        syscall(SYS_futex, reinterpret_cast<int32_t*>(&waiters_), FUTEX_WAIT_PRIVATE, 1, &backstop,
                nullptr, 0);
    }
}

void CFutexMutex::wake_one() {
    // Of leaves that meet at the mark, one wakes.
    if (waiters_.exchange(0, std::memory_order_relaxed) != 0)
        syscall(SYS_futex, reinterpret_cast<int32_t*>(&waiters_), FUTEX_WAKE_PRIVATE, 1, nullptr,
                nullptr, 0);
}

} // namespace platform
