// The order check behind CCriticalSection (platform/sync.h): the ranks of the runtime's
// named locks and, in builds with VOXTANE_LOCK_CHECKS, the calling thread's stack of
// held sections against which each first enter is checked. A violation is a fault in
// the code, never a run-time condition: it ends the process at once with a message on
// standard error that names the locks.
//
//   CCriticalSection lock{"RuntimeLock", LockRank::runtime};
//   VX_ASSERT_HELD(lock);   // ends a checked build when this thread does not hold it
#pragma once

class CCriticalSection;

// Where a named lock stands in the order; a thread takes locks of rising rank only. A
// section without a rank (those of hosts and tests) is outside the order and unchecked.
enum class LockRank : int {
    unranked = 0,
    // Start-up's own lock, held around the whole start-up (and so around everything).
    startup = 1,
    trend_database = 2,
    runtime = 3,
    security_context = 4,
    // AsyncProcedureLock, the list of asynchronous procedure runs: taken by threads that
    // may hold RuntimeLock; nothing that takes RuntimeLock runs while it is held.
    async_procedures = 5,
    // The leaves (the allocator, the thread-context list, the translation data, the SQL
    // cursor table's CursorTableLock): taken last, so nothing ranked is taken while one is
    // held.
    leaf = 6,
    // A pool's own lock: the innermost leaf, since the allocator and the other leaf
    // owners hold theirs while their pools run.
    pool = 7,
};

namespace platform {

#ifdef VOXTANE_LOCK_CHECKS
inline constexpr bool lock_checks_enabled = true;
#else
inline constexpr bool lock_checks_enabled = false;
#endif

// Ends the process with "lock order: <lock> taken while holding <held>" when the
// calling thread holds a ranked section of the same or a later rank than `lock`. Called
// before a first enter (a thread re-entering a section it holds is always let in).
void check_lock_order(const CCriticalSection& lock);
// Pushes and removes a section on the calling thread's stack of held sections. The
// removal finds the section wherever it stands, since a section may be left out of
// order (LeaveRuntimeLock).
void note_lock_acquired(const CCriticalSection& lock);
void note_lock_released(const CCriticalSection& lock);
// Ends the process with "lock not held: <lock> (in <where>)".
[[noreturn]] void fail_lock_not_held(const CCriticalSection& lock, const char* where);

} // namespace platform

// Ends a checked build at once when the calling thread does not hold `lock`; in other
// builds it evaluates nothing.
#ifdef VOXTANE_LOCK_CHECKS
#define VX_ASSERT_HELD(lock)                                                                       \
    do {                                                                                           \
        if (!(lock).IsHeldByCurrentThread())                                                       \
            ::platform::fail_lock_not_held((lock), __func__);                                      \
    } while (false)
#else
#define VX_ASSERT_HELD(lock) static_cast<void>(sizeof(&(lock)))
#endif
