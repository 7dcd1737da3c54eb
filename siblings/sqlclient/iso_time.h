// Time stamp texts of the engines ("YYYY-MM-DD", optionally " HH:MM[:SS[.fraction]]"
// or "T" in place of the blank) as FILETIME counts of that civil time.
#pragma once

#include "exports/types.h"

#include <string_view>

// The text's time with no zone applied; false when it is not such a text. `rest` (may be
// null) gets what follows the time (a zone offset, for instance) instead of refusing it.
bool parse_iso_time(std::string_view text, FILETIME& time, std::string_view* rest = nullptr);
