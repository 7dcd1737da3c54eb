// Our own history library, registered in the module table as "PelHst.dll" with its two
// entry points (platform/history_library_forms.h). Hst2Txt checks its arguments, starts
// the conversion of a trend group's day files into a text file (siblings/hst/
// text_conversion.h: the text's form) on the library's one worker thread and answers
// at once; HstIsRunning answers 1 while that conversion runs, else 0. The library never
// traces and never calls the runtime: it reads the day files of the history folder it
// is given.
//
// The arguments: the start is a local time (year since 1900, month 0-based, day, hours,
// minutes, seconds; a repeated local time is its earlier instant) and the window ends
// `duration` hours later; a relative target file is taken in the history folder, whose
// blanks around it are dropped. A non-zero `milliseconds` writes times with
// milliseconds; `interval` > 0 writes a sample only when it lies at least `interval`
// seconds after the last one written; `format` is accepted and not used.
//
//   RegisterHistoryLibrary();
#pragma once

// The answers of Hst2Txt. The refusals count down from -11, so that a script tells them
// from HST2TXT's own answers without the library (-1, -2, -3).
enum CHistoryConversionAnswer : int {
    hst_started = 1,
    hst_busy = 0,                // a conversion still runs; nothing started
    hst_bad_group = -11,         // group below 1
    hst_bad_start = -12,         // a field of the start out of range
    hst_bad_duration = -13,      // duration not above 0, not a number, or above 876600 (100 years)
    hst_no_target = -14,         // target file null or empty
    hst_no_history_folder = -15, // history folder null or blank
    hst_bad_separator = -16,     // separator NUL, CR or LF
    hst_no_thread = -17          // the system refused a thread
};

void RegisterHistoryLibrary();

// Returns once no conversion runs (the tests wait for their conversion so; at the end
// of the process the library waits the same way).
void WaitForHistoryConversion();
