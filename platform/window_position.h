// Where windows stand on the screen, for the conversion of client coordinates to screen
// coordinates. This library draws nothing: a host (or a test) that shows windows sets
// the screen position of a window's client area; a window without one stands at 0, 0.
//
//   platform::set_client_origin(window, 100, 50);
//   platform::client_to_screen(window, x, y);   // 10, 10 becomes 110, 60
#pragma once

#include "platform/window_table.h"

namespace platform {

// Sets the screen position of the window's client area (its top-left corner).
void set_client_origin(WindowHandle window, int x, int y);

// Converts a point of the window's client area to screen coordinates.
void client_to_screen(WindowHandle window, int& x, int& y);

} // namespace platform
