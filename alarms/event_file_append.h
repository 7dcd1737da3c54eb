// Appending one event line to a daily event file that several threads and processes
// write: the file is held denying other writers for the one write of a line, a writer
// that finds it held waits a little and tries again, and a line left unfinished by a
// writer that died is completed first, so every line starts at a character boundary.
//
//   const EventFileAppend result = AppendEventFileLine(path, line, /*scrambled=*/false);
//   if (result == EventFileAppend::not_opened) RuntimeTrace(u"...");
#pragma once

#include <chrono>
#include <string_view>

enum class EventFileAppend { appended, not_opened, write_failed };

// How long an append waits in all for another writer's hold before it gives up.
inline constexpr std::chrono::milliseconds event_file_hold_wait_limit{500};

// Appends `line` and its line end to the file at `path`, making the file (UTF-16 with
// the mark FF FE) when there is none. Plain files get UTF-16LE units and CR LF; in
// scrambled mode the units and a LF pass through the scrambled-file transform
// (ScrambleTextBytes), behind the plain mark. A file that does not end with a whole line
// end (an odd length, or no LF last) is completed in the same write: the missing byte,
// then a line end. The line and its repairs go in one write.
EventFileAppend AppendEventFileLine(std::u16string_view path, std::u16string_view line,
                                    bool scrambled);
