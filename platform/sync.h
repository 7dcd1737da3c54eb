// Lock types of the runtime: the recursive critical section and its scoped holder.
//
//   CCriticalSection lock;
//   { CSingleLock hold(lock); ... }   // entered here, left at the brace
#pragma once

#include <mutex>

class CCriticalSection {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }
    // BasicLockable, so std::lock_guard and std::unique_lock take it too.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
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
