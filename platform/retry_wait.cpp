// The wait between attempts and its test hook (see retry_wait.h).
#include "platform/retry_wait.h"

#include <mutex>
#include <thread>

namespace platform {

namespace {

// Lets a test stand in for the sleep between attempts. Live observers form a stack linked through
// previous_, with current_observer on top and observer_mutex guarding it.
std::mutex observer_mutex;
scoped_wait_observer* current_observer = nullptr;

} // namespace

scoped_wait_observer::scoped_wait_observer(std::function<void(std::chrono::milliseconds)> observer)
    : observer_(std::move(observer)) {
    const std::lock_guard<std::mutex> hold(observer_mutex);
    previous_ = current_observer;
    current_observer = this;
}

scoped_wait_observer::~scoped_wait_observer() {
    const std::lock_guard<std::mutex> hold(observer_mutex);
    // Observers must end in reverse order of creation, or this would restore the wrong one.
    current_observer = previous_;
}

bool observe_wait(std::chrono::milliseconds wait) {
    // Copied under the lock but called after its release, so the callback may itself wait or
    // create an observer without deadlock.
    std::function<void(std::chrono::milliseconds)> observer;
    {
        const std::lock_guard<std::mutex> hold(observer_mutex);
        if (current_observer != nullptr)
            observer = current_observer->observer_;
    }
    if (!observer)
        return false;
    observer(wait);
    return true;
}

void wait_before_next_attempt(std::chrono::milliseconds wait) {
    if (!observe_wait(wait))
        std::this_thread::sleep_for(wait);
}

} // namespace platform
