// The road of a trace line: the date-time suffix when it is switched on, the window
// lists of both log objects, the local log "CELog.TXT" of the product folder, and the
// trace sink of a host or test. RuntimeTrace and the VXTrace export both end here.
//
//   WriteTraceLine(u"Error reading file retentiv.bin");
//   // CELog.TXT, local log on:  "Error reading file retentiv.bin\r\n"
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <string>
#include <string_view>

class CVoxtaneApp;

// Writes one trace line under RuntimeLock. Before the application object exists and
// after it is gone, the line reaches only the trace sink.
void WriteTraceLine(std::u16string_view line);

// " [<date>, hh:mm:ss.mmmms]" for a local time: the date in the application's date
// order and separator (as VXGetDateFormated writes it), then the time of day.
std::u16string TraceDateTimeSuffix(FILETIME local_time);

// Appends the text to the local log when it is on and the text is not empty: one byte
// per character (its low byte), CR LF at each line feed and after the text. A file
// longer than 512000 bytes is started anew first. A file that cannot be opened or
// created drops the text silently.
void WriteLocalLog(const CVoxtaneApp& app, std::u16string_view text);

// The local log restarts once it is longer than this.
inline constexpr uint64_t local_log_restart_size = 512000;

// Passes the line to the sink a host or test installed (foundation/trace.h); false
// when none is installed.
bool PassToTraceSink(std::u16string_view line);
// The default for lines that no log object and no sink takes: standard error.
void WriteTraceToStandardError(std::u16string_view line);
