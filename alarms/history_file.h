// The day files of the alarm and event history in the application's alarm folder:
// "alYYMMDD.alh" (two header lines, then one alarm record text per line, written by the
// alarm program) and "evYYMMDD.evt" (one event line per line, written by the event
// logger). Files are UTF-16 with FF FE, ANSI (Windows-1252), or scrambled UTF-16 in
// history format 3. Other programs read them here in chunks of whole lines, and single
// records are deleted in place by overwriting their first characters ("xxx" for an
// alarm, "x" for an event).
//
//   CPELBinaryFile* day = OpenHistoryDay(HistoryKind::event, local_day);
//   for (int length = 32768; ReadHistoryChunk(day, buffer, &length) == 1; length = 32768)
//       ...;  // whole lines, the last ending in LF unless the file ends without one
//   delete day;
#pragma once

#include "exports/types.h"
#include "foundation/pel_binary_file.h"

#include <string>

enum class HistoryKind { alarm, event };

// The day's file name ("al" or "ev", the last two digits of the year, month and day) of
// the calendar fields of `day` taken as they are (no zone conversion).
std::u16string HistoryDayFileName(HistoryKind kind, const FILETIME& day);

// The day's file opened for reading, shared with every reader and writer, scrambled in
// history format 3; an alarm file is positioned behind its two header lines. Null in
// format 2, for a null day, or when the file cannot be opened. The caller deletes it.
CPELBinaryFile* OpenHistoryDay(HistoryKind kind, const FILETIME* day);

// The next chunk of whole lines into `buffer` (*length + 1 characters): `*length` gives
// the characters the buffer may take and becomes the number delivered. A full chunk is
// cut after its last LF and the position moved back to the start of the next line; at
// the end of the file what is left comes whole. Format 3 delivers one line per call.
// 1 when characters were delivered, else 0. A 0 with the position still below the
// file's length means the next line does not fit: pass a larger buffer. A null file,
// buffer or length, or a length below 1 gives 0 and writes nothing.
int ReadHistoryChunk(CPELBinaryFile* file, char16_t* buffer, int* length);

// Marks deleted the first matching record of the named file of the alarm folder, under
// RuntimeLock with the file open for nobody else, by one write of "xxx" (alarm) or "x"
// (event) over the first characters of its line. An alarm matches by its three times,
// its type bit and its message (ignoring case), an event by its UTC time, type and
// message. 1 when a record was marked (the deletion tick is then set), else 0. Format 1
// deletes in the databases instead, format 2 deletes nothing.
int DeleteAlarmHistoryRecord(const char16_t* file_name, const FILETIME* start,
                             const FILETIME* acknowledged, const FILETIME* normalised, int type,
                             const char16_t* message);
int DeleteEventHistoryRecord(const char16_t* file_name, const FILETIME* time, int type,
                             const char16_t* message);
