// The window finder of the window functions (APPISRUNNING, APPPOSTMESSAGE, APPACTIVATE):
// a worker thread looks the top-level window up by title while the caller waits in
// steps of 10 ms, keeping its own message queue moving, one message a step. A quit or
// close message first in the caller's queue ends the wait at once and stays queued.
//
//   platform::WindowHandle window = FindWindowWithTimeout(u"Line 3", 5000);
#pragma once

#include "platform/window_table.h"

#include <cstdint>
#include <functional>
#include <string_view>

// The time-out callers pass when the script gives none.
inline constexpr int32_t window_finder_default_timeout = 5000;

// The window whose title is `title`, or 0 when the worker found none or did not end
// within the time-out. A time-out below 100 ms (a negative one too) is 500 ms. A worker
// still running at the end is abandoned: it owns its copy of the title and its result,
// and touches nothing of its caller.
platform::WindowHandle FindWindowWithTimeout(std::u16string_view title, int32_t timeout_ms);

// The worker's look-up: the window table's search by title alone.
platform::WindowHandle FindWindowThread(std::u16string_view title);

// Replaces the worker's look-up (a test's slow look-up); an empty function restores
// FindWindowThread.
void set_window_lookup_for_testing(
    std::function<platform::WindowHandle(std::u16string_view)> lookup);
