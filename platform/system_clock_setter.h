// Setting the system's clock: one setter (clock_settime of CLOCK_REALTIME) that tests
// replace, so that no test sets the machine's clock.
//
//   if (!platform::set_system_clock(utc)) { ... no privilege: nothing changed ... }
#pragma once

#include "exports/types.h"

#include <functional>

namespace platform {

// Sets the system clock to the UTC time `utc`; false, with nothing changed, when the
// process lacks the privilege or the time lies outside what the clock holds.
bool set_system_clock(FILETIME utc);
// Replaces the setter for every later call (a test records what it was handed); an
// empty function restores the system's.
void set_system_clock_setter_for_testing(std::function<bool(FILETIME)> setter);

} // namespace platform
