// The window finder and its worker (see window_finder.h).
#include "builtins/window_finder.h"

#include "platform/retry_wait.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// What the caller and the worker share; each holds it, so an abandoned worker ends on
// a state that is still there.
struct CWindowSearch {
    std::u16string title;
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
    platform::WindowHandle found = 0;
};

std::mutex lookup_mutex;
std::function<platform::WindowHandle(std::u16string_view)> lookup_for_testing;

platform::WindowHandle look_up(std::u16string_view title) {
    std::function<platform::WindowHandle(std::u16string_view)> lookup;
    {
        std::lock_guard<std::mutex> hold(lookup_mutex);
        lookup = lookup_for_testing;
    }
    return lookup ? lookup(title) : FindWindowThread(title);
}

void run_search(const std::shared_ptr<CWindowSearch>& search) {
    const platform::WindowHandle found = look_up(search->title);
    std::lock_guard<std::mutex> hold(search->mutex);
    search->found = found;
    search->ended = true;
    search->ended_signal.notify_all();
}

// Waits one step for the worker; true when it has ended (its result in `found`).
bool worker_ended_within_step(CWindowSearch& search, platform::WindowHandle& found) {
    constexpr std::chrono::milliseconds step{10};
    std::unique_lock<std::mutex> hold(search.mutex);
    if (!search.ended) {
        hold.unlock();
        const bool observed = platform::observe_wait(step);
        hold.lock();
        if (!observed)
            search.ended_signal.wait_for(hold, step, [&search] { return search.ended; });
    }
    found = search.found;
    return search.ended;
}

// Keeps the caller's queue moving; false when a quit or close message waits first.
bool serve_callers_queue() {
    const auto first = platform::peek_message_of_this_thread();
    if (!first)
        return true;
    if (first->message == platform::WM_QUIT || first->message == platform::WM_CLOSE)
        return false;
    platform::dispatch_next_message_of_this_thread();
    return true;
}

} // namespace

platform::WindowHandle FindWindowThread(std::u16string_view title) {
    if (title.empty())
        return 0;
    return platform::find_window(std::nullopt, title);
}

platform::WindowHandle FindWindowWithTimeout(std::u16string_view title, int32_t timeout_ms) {
    const int32_t timeout = timeout_ms < 100 ? 500 : timeout_ms;
    const int32_t steps = timeout / 10;
    auto search = std::make_shared<CWindowSearch>();
    search->title.assign(title);
    try {
        std::thread([search] { run_search(search); }).detach();
    } catch (const std::system_error&) {
        return 0;
    }
    for (int32_t step = 0; step < steps; ++step) {
        platform::WindowHandle found = 0;
        if (worker_ended_within_step(*search, found))
            return found;
        if (!serve_callers_queue())
            return 0;
    }
    return 0;
}

void set_window_lookup_for_testing(
    std::function<platform::WindowHandle(std::u16string_view)> lookup) {
    std::lock_guard<std::mutex> hold(lookup_mutex);
    lookup_for_testing = std::move(lookup);
}
