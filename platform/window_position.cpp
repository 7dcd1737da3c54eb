// The client origins of the windows, by handle (handles are never reused, so an entry of
// a destroyed window is only dead weight).
#include "platform/window_position.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex& origins_lock() {
    static std::mutex lock;
    return lock;
}

std::map<WindowHandle, std::pair<int, int>>& origins() {
    static std::map<WindowHandle, std::pair<int, int>> table;
    return table;
}

} // namespace

void set_client_origin(WindowHandle window, int x, int y) {
    std::lock_guard hold(origins_lock());
    origins()[window] = {x, y};
}

void client_to_screen(WindowHandle window, int& x, int& y) {
    std::lock_guard hold(origins_lock());
    const auto found = origins().find(window);
    if (found == origins().end())
        return;
    x = static_cast<int>(static_cast<unsigned>(x) + static_cast<unsigned>(found->second.first));
    y = static_cast<int>(static_cast<unsigned>(y) + static_cast<unsigned>(found->second.second));
}

} // namespace platform
