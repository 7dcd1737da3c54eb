// The entry-point forms of the history library "PelHst.dll", which converts trend
// history into text files; the runtime looks it up in the module table by that name.
//
//   auto* convert = platform::from_entry_point<Hst2TxtEntry>(
//       platform::get_entry_point(library, "Hst2Txt"));
#pragma once

#include <cstdint>

// "Hst2Txt": starts writing the samples of a trend group (1-based) from the local start
// (year since 1900, month 0-based, day, hours, minutes, seconds) over `duration` hours
// into `target_file`, values separated by `separator`, reading the day files of
// `history_folder`. The answer is the library's own.
using Hst2TxtEntry = int32_t(int32_t group, int32_t year, int32_t month, int32_t day, int32_t hours,
                             int32_t minutes, int32_t seconds, float duration,
                             const char16_t* target_file, char16_t separator,
                             const char16_t* history_folder, int32_t milliseconds,
                             const char16_t* format, int32_t interval);
// "HstIsRunning": whether a conversion still runs (the library's own answer).
using HstIsRunningEntry = int32_t();
