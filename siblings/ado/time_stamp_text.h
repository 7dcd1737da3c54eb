// Time stamps written as text, as scripts give them to the database library: a local
// date and time of the machine's zone, "YYYY-MM-DD hh:mm[:ss[.fff]]" (a "T" may stand for
// the blank; the fraction has one to three digits), turned into a UTC FILETIME.
//
//   FILETIME utc;
//   if (parse_local_time_stamp(u"2026-03-01 08:30:15.250", utc)) { ... }
#pragma once

#include "exports/types.h"

#include <string>
#include <string_view>

// False (out unchanged) for any other text, a field out of range included; blanks around
// the text are allowed.
bool parse_local_time_stamp(std::u16string_view text, FILETIME& utc);

// The local text of a UTC time stamp in the form above, with seconds and milliseconds
// ("2026-03-01 08:30:15.250"), which parse_local_time_stamp reads back to the same
// millisecond; empty for a count that cannot be broken down.
std::u16string format_local_time_stamp(FILETIME utc);
