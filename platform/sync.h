// Lock types of the runtime: the recursive critical section and its scoped holder.
//
//   CCriticalSection lock{"RuntimeLock", LockRank::runtime};
//   { CSingleLock hold(lock); ... }   // entered here, left at the brace
//   VX_ASSERT_HELD(lock);             // for functions whose caller must hold it
//
// A section knows the thread that holds it and how often that thread entered it, so
// code can ask IsHeldByCurrentThread(); that costs one atomic store on the first enter
// and on the last leave, in every build.
//
// Lock order (platform/lock_order.h): start-up's lock, TrendDatabaseLock, RuntimeLock,
// SecurityContextLock, then the leaves (CHalvetAlloc, the thread-context list, the
// translation data), then the pools' own locks. A thread takes locks in that order
// only; re-entering a section it holds is always allowed. Since the trace takes
// RuntimeLock, nothing traces while holding SecurityContextLock or a leaf. Builds with
// VOXTANE_LOCK_CHECKS (the test build) keep each thread's held sections in a
// thread-local stack and end the process at once, naming both locks, when a first
// enter breaks the order; VX_ASSERT_HELD ends it naming the lock a caller should hold.
// A try-enter is not checked against the order (it cannot wait), but is recorded.
#pragma once

#include "platform/futex_mutex.h"
#include "platform/lock_order.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#if !__has_builtin(__builtin_thread_pointer)
#include <pthread.h>
#endif

namespace platform {

// A number that tells the calling thread from every other running thread: the address
// of its thread control block, which the thread pointer register holds (one instruction
// where the compiler reads it; glibc's pthread_self gives the same address). Never 0.
[[gnu::always_inline]] inline uintptr_t current_thread_token() {
#if __has_builtin(__builtin_thread_pointer)
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
    return static_cast<uintptr_t>(pthread_self());
#endif
}

} // namespace platform

class CCriticalSection {
public:
    // A section outside the lock order (those of hosts and tests).
    CCriticalSection() = default;
    // A named section at its place in the lock order; `name` must outlive the section.
    CCriticalSection(const char* name, LockRank rank) : name_(name), rank_(rank) {}
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // A thread that holds the section only counts its re-entries: the mutex below is
    // taken on the first enter and given back on the last leave.
    [[gnu::always_inline]] void Lock() {
        const uintptr_t self = platform::current_thread_token();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        if constexpr (platform::lock_checks_enabled)
            platform::check_lock_order(*this);
        mutex_.lock();
        note_first_enter(self);
    }
    [[gnu::always_inline]] void Unlock() {
        if constexpr (platform::lock_checks_enabled) {
            if (!IsHeldByCurrentThread())
                platform::fail_lock_not_held(*this, "Unlock");
        }
        if (--depth_ != 0)
            return;
        owner_.store(0, std::memory_order_relaxed);
        if constexpr (platform::lock_checks_enabled)
            platform::note_lock_released(*this);
        mutex_.unlock();
    }
    bool TryLock() {
        const uintptr_t self = platform::current_thread_token();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return true;
        }
        if (!mutex_.try_lock())
            return false;
        note_first_enter(self);
        return true;
    }
    // BasicLockable, so std::lock_guard and std::unique_lock take it too.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

    // Only the holder stores its own identifier here, and clears it before it leaves, so
    // a thread sees its own identifier exactly while it holds the section.
    bool IsHeldByCurrentThread() const {
        return owner_.load(std::memory_order_relaxed) == platform::current_thread_token();
    }
    // How many times the calling thread has entered the section without leaving it; 0
    // when it does not hold it.
    int RecursionDepth() const { return IsHeldByCurrentThread() ? depth_ : 0; }

    const char* Name() const { return name_; }
    LockRank Rank() const { return rank_; }

private:
    // Called with the mutex just taken.
    void note_first_enter(uintptr_t self) {
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
        if constexpr (platform::lock_checks_enabled)
            platform::note_lock_acquired(*this);
    }

    platform::CFutexMutex mutex_;
    // The holder's thread token, 0 when none holds it.
    std::atomic<uintptr_t> owner_{0};
    // Changed and read only by the holder.
    int depth_ = 0;
    const char* name_ = "unnamed section";
    LockRank rank_ = LockRank::unranked;
};

// Enters the critical section for the life of the holder. A null section is
// allowed and locks nothing (for pools whose lock is off).
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection& section) : section_(&section) { section_->Lock(); }
    explicit CSingleLock(CCriticalSection* section) : section_(section) {
        if (section_ != nullptr)
            section_->Lock();
    }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    ~CSingleLock() {
        if (section_ != nullptr)
            section_->Unlock();
    }

private:
    CCriticalSection* section_;
};
