// The conversion of one trend group's day files into a text file, run by the history
// library on its worker thread. The text is UTF-8 with a byte-order mark, lines end with
// CR LF; the first line names the columns, "Date", "Time" and the tag names of the first
// day file found, and each sample of the window gives one line:
//   Date<sep>Time<sep>FLOW<sep>PUMP
//   2026-12-20<sep>10:00:00<sep>12.5<sep>1
// Dates and times are local ("YYYY-MM-DD", "hh:mm:ss", with ".fff" when milliseconds
// are asked for); values are the shortest decimal text that reads back as the stored
// number ("." as decimal point). The text is written to "<target>.<pid>.tmp" beside the
// target and renamed over it once complete, so a reader sees the old file or the whole
// new one; a failure removes the temporary file and leaves the target as it was.
//
//   CConversionRequest request{1, start, end, u"/app/out.txt", u'\t', u"/app/hst/"};
//   bool written = ConvertHistoryToText(request);
#pragma once

#include <cstdint>
#include <string>

struct CConversionRequest {
    int group = 1;         // 1-based; names the day files in hex
    int64_t start = 0;     // UTC FILETIME count of the window's first instant
    int64_t end = 0;       // UTC FILETIME count just after the window
    std::u16string target; // the text file to write (a runtime path)
    char16_t separator = u'\t';
    std::u16string folder;     // the history folder, ending with a separator
    bool milliseconds = false; // times with ".fff"
    int interval = 0;          // seconds; > 0 keeps a sample only when at least this long
                               // after the last one written
};

// Writes the samples of the window [start, end) of the group's day files, one local
// day file after the other (a missing or unreadable day is passed over; a later day
// file with fewer columns than the first one found is not read, one with more gives
// only the first one's columns). Without any day file the text holds the header line
// "Date<sep>Time" alone. False when the text could not be written.
bool ConvertHistoryToText(const CConversionRequest& request);
