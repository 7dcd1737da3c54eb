// The two forms in which events leave the process: the line of the daily event files
// (version 3, TAB-separated, see event_line.cpp for its fields) and the binary form of
// byte streams. Both read a record passed in through its byte layout.
//
//   std::u16string line = EventLine(event);
//   CEventInformation back;  ParseEventLine(line, back);
#pragma once

#include "alarms/event_seams.h"

#include <string>
#include <string_view>

class CMyBuffer;

// The whole version-3 line of the record at the address (read through its bytes: the
// runtime's own or a host's), without line end; TAB, CR and LF inside a text are blanks
// (CR and LF inside the custom fields too, whose TABs separate them).
std::u16string EventLine(const void* record);
// Sets every field of the record from the line (what the line lacks is cleared); the
// time comes back in UTC, Bias 0.
void ParseEventLine(std::u16string_view line, CEventInformation& event);
// Appends the binary form (version 3). Throws my_buffer_out_of_memory when the stream
// cannot grow.
void WriteEventBinary(const CEventInformation& event, CMyBuffer& stream);
// Resets the record and reads the binary form. Throws my_buffer_out_of_memory when the
// stream ends early (the fields read so far stay).
void ReadEventBinary(CMyBuffer& stream, CEventInformation& event);
