// The display provider in force, behind a plain mutex of its own; a call copies the
// provider's function out and runs it after letting go, so a provider may take its time
// or call back here.
#include "platform/display.h"

#include <mutex>
#include <utility>

namespace platform {
namespace {

struct DisplayState {
    std::mutex mutex;
    CDisplayProvider provider;
};

DisplayState& state() {
    static DisplayState* const instance = new DisplayState; // reachable to the very end
    return *instance;
}

} // namespace

CDisplayProvider set_display_provider(CDisplayProvider provider) {
    DisplayState& display = state();
    std::lock_guard hold(display.mutex);
    std::swap(display.provider, provider);
    return provider;
}

std::optional<CDisplaySize> display_size() {
    std::function<std::optional<CDisplaySize>()> screen_size;
    {
        DisplayState& display = state();
        std::lock_guard hold(display.mutex);
        screen_size = display.provider.screen_size;
    }
    return screen_size ? screen_size() : std::nullopt;
}

std::optional<CScreenPoint> cursor_position() {
    std::function<std::optional<CScreenPoint>()> position;
    {
        DisplayState& display = state();
        std::lock_guard hold(display.mutex);
        position = display.provider.cursor_position;
    }
    return position ? position() : std::nullopt;
}

} // namespace platform
