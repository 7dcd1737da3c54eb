// The calling thread's stack of held ranked sections and the checks against it. Only
// builds with VOXTANE_LOCK_CHECKS call these; sections without a rank never enter the
// stack.
#include "platform/lock_order.h"

#include "platform/sync.h"

#include <cstdio>
#include <cstdlib>

namespace {

// More ranked sections than a thread could hold in any correct order, with room for
// re-taken instances of one rank to be reported rather than overflow.
constexpr int max_held_locks = 32;

// Trivial, so it needs no construction and stays usable while a thread ends (the
// thread-exit callbacks of the thread-local slots take sections too).
struct HeldLocks {
    const CCriticalSection* locks[max_held_locks];
    int count;
};

thread_local HeldLocks held_locks;

[[noreturn]] void fail(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    std::abort();
}

} // namespace

namespace platform {

void check_lock_order(const CCriticalSection& lock) {
    if (lock.Rank() == LockRank::unranked)
        return;
    const CCriticalSection* latest = nullptr;
    for (int i = 0; i < held_locks.count; ++i) {
        const CCriticalSection* held = held_locks.locks[i];
        if (latest == nullptr || held->Rank() > latest->Rank())
            latest = held;
    }
    if (latest == nullptr || latest->Rank() < lock.Rank())
        return;
    char text[256];
    std::snprintf(text, sizeof text, "lock order: %s taken while holding %s", lock.Name(),
                  latest->Name());
    fail(text);
}

void note_lock_acquired(const CCriticalSection& lock) {
    if (lock.Rank() == LockRank::unranked)
        return;
    if (held_locks.count == max_held_locks)
        fail("lock order: more than 32 ranked locks held by one thread");
    held_locks.locks[held_locks.count++] = &lock;
}

void note_lock_released(const CCriticalSection& lock) {
    if (lock.Rank() == LockRank::unranked)
        return;
    for (int i = held_locks.count - 1; i >= 0; --i) {
        if (held_locks.locks[i] != &lock)
            continue;
        for (int j = i + 1; j < held_locks.count; ++j)
            held_locks.locks[j - 1] = held_locks.locks[j];
        --held_locks.count;
        return;
    }
}

void fail_lock_not_held(const CCriticalSection& lock, const char* where) {
    char text[256];
    std::snprintf(text, sizeof text, "lock not held: %s (in %s)", lock.Name(), where);
    fail(text);
}

} // namespace platform
