// The wait between two attempts at something that another program may hold for a
// moment (a file it is writing), and a hook through which a test sees each wait and
// acts in it instead of sleeping, so that no test depends on the time a wait takes.
//
//   platform::scoped_wait_observer observer([&](std::chrono::milliseconds) { ++waits; });
//   files.Load();   // each wait between its attempts calls the observer
#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Sleeps for `wait`; while a scoped_wait_observer lives, calls it with `wait` instead.
void wait_before_next_attempt(std::chrono::milliseconds wait);

// When a scoped_wait_observer lives, calls it with `wait` and returns true; else false,
// and the caller waits in its own way (for an event, up to `wait`).
bool observe_wait(std::chrono::milliseconds wait);

// Takes the place of the sleep of wait_before_next_attempt (and of the waits that ask
// observe_wait) for the life of the object,
// on every thread. Of observers in nested scopes the innermost is called.
class scoped_wait_observer {
public:
    explicit scoped_wait_observer(std::function<void(std::chrono::milliseconds)> observer);
    ~scoped_wait_observer();
    scoped_wait_observer(const scoped_wait_observer&) = delete;
    scoped_wait_observer& operator=(const scoped_wait_observer&) = delete;

private:
    friend void wait_before_next_attempt(std::chrono::milliseconds wait);
    friend bool observe_wait(std::chrono::milliseconds wait);

    std::function<void(std::chrono::milliseconds)> observer_;
    scoped_wait_observer* previous_;
};

} // namespace platform
