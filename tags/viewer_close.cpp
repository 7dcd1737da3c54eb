// The handshake that asks the viewer to close before every program is told to end: a
// probe until the viewer answers, then close requests every few seconds until it lets
// itself be closed or the handshake gives up.
#include "tags/task_registry.h"

#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace {

constexpr uint32_t message_viewer_probe = 1628;
constexpr uint32_t message_viewer_may_close = 1624;
constexpr uint32_t message_viewer_prepare_close = 1625;
constexpr uint32_t message_close = 0x0010;

void sleep_ms(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

platform::WindowHandle viewer_window() {
    platform::WindowHandle window = platform::find_window(u"WCE_PGViewerClass", std::nullopt);
    return window ? window : platform::find_window(u"PGViewerClass", std::nullopt);
}

// Milliseconds from `since` to now; a counter that wrapped below `since` moves it.
uint32_t elapsed_since(uint32_t& since) {
    const uint32_t now = platform::tick_count();
    if (now < since)
        since = now;
    return now - since;
}

// 1624/1625 until the viewer answers 1624 with 0 or the exchange limit passes.
void ask_viewer_to_close(platform::WindowHandle viewer, const CViewerCloseTimes& times) {
    uint32_t start = platform::tick_count();
    for (;;) {
        intptr_t may_close = 1;
        if (platform::send_message(viewer, message_viewer_may_close, 0, 0,
                                   platform::infinite_timeout, &may_close) &&
            may_close == 0)
            return;
        if (!platform::is_window(viewer))
            return;
        platform::send_message(viewer, message_viewer_prepare_close, 0, 0,
                               platform::infinite_timeout);
        sleep_ms(times.exchange_sleep);
        if (elapsed_since(start) > times.exchange_limit)
            return;
    }
}

} // namespace

CViewerCloseTimes& ViewerCloseTimes() {
    static CViewerCloseTimes times;
    return times;
}

bool RunViewerCloseHandshake() {
    const CViewerCloseTimes times = ViewerCloseTimes();
    uint32_t start = platform::tick_count();
    // The first request goes out at once: a tick counter that started less than the
    // interval ago must not hold it back.
    bool requested = false;
    uint32_t last_request = 0;
    bool probe_pending = true;
    for (;;) {
        const platform::WindowHandle viewer = viewer_window();
        if (viewer == 0)
            return true;
        while (probe_pending && platform::is_window(viewer)) {
            if (platform::send_message(viewer, message_viewer_probe, 0, 0, times.probe_timeout))
                probe_pending = false;
            else
                platform::pump_messages_of_this_thread();
        }
        const uint32_t now = platform::tick_count();
        if (!requested || now < last_request ||
            now - last_request >= times.close_request_interval) {
            ask_viewer_to_close(viewer, times);
            platform::post_message(viewer, message_close, 0, 0);
            last_request = platform::tick_count();
            requested = true;
        }
        if (elapsed_since(start) > times.give_up_after)
            return false;
        sleep_ms(times.loop_sleep);
    }
}
