// A thread-local slot: one pointer per thread under one process-wide key, with a
// callback that receives the value a thread left in the slot when that thread ends.
// The main thread's value is not passed to the callback at process exit, and deleting
// the slot runs no callback for values still set: their owner frees those itself.
//
//   platform::ThreadLocalSlot slot([](void* value) { delete static_cast<Context*>(value); });
//   if (slot.get() == nullptr) slot.set(new Context());
#pragma once

#include <pthread.h>

namespace platform {

class ThreadLocalSlot {
public:
    using ThreadExitCallback = void (*)(void* value);

    // Reserves the slot; `valid` tells whether the system had one to give.
    explicit ThreadLocalSlot(ThreadExitCallback on_thread_exit = nullptr)
        : valid_(pthread_key_create(&key_, on_thread_exit) == 0) {}
    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;
    ~ThreadLocalSlot() {
        if (valid_)
            pthread_key_delete(key_);
    }

    bool valid() const { return valid_; }
    // The calling thread's value; null when it set none or the slot is not valid.
    void* get() const { return valid_ ? pthread_getspecific(key_) : nullptr; }
    // Sets the calling thread's value; false when the slot is not valid or out of memory.
    bool set(void* value) { return valid_ && pthread_setspecific(key_, value) == 0; }

private:
    pthread_key_t key_{};
    bool valid_;
};

} // namespace platform
