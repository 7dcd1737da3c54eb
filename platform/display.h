// The display the runtime runs beside: the screen's size in pixels and the mouse
// cursor's position. This system draws nothing and has no screen of its own, so both
// are unknown until a host (or a test) installs a provider that knows them.
//
//   platform::set_display_provider({[] { return platform::CDisplaySize{1024, 768}; }, {}});
//   std::optional<platform::CDisplaySize> size = platform::display_size();
#pragma once

#include <functional>
#include <optional>

namespace platform {

struct CDisplaySize {
    int width;
    int height;
};
struct CScreenPoint {
    int x;
    int y;
};

// Either function may be empty (that figure stays unknown); a function may also answer
// nothing when it cannot read its figure at that moment.
struct CDisplayProvider {
    std::function<std::optional<CDisplaySize>()> screen_size;
    std::function<std::optional<CScreenPoint>()> cursor_position;
};

// Replaces the provider (an empty one removes it) and gives back the one in force before.
CDisplayProvider set_display_provider(CDisplayProvider provider);

// The figures of the provider in force; nothing without one. The provider runs on the
// calling thread, outside any lock of this layer.
std::optional<CDisplaySize> display_size();
std::optional<CScreenPoint> cursor_position();

} // namespace platform
