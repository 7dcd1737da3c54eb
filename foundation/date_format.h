// Dates and times as the runtime writes and reads them in texts: the configured date
// order (the letters D, M and Y in the order the parts are written, e.g. "DMY") and
// separator (e.g. "/") of the application object, and the forms built on them:
// "05/03/2024", "05/03/2024 08:15:00.007", a time alone "08:15", and the lossless
// "high#low" form of a FILETIME. The exports of exports/vx.h wrap these functions.
//
//   std::u16string text;
//   format_date(CurrentDateSettings(), 5, 3, 2024, text);   // "05/03/2024" with DMY, "/"
#pragma once

#include "exports/types.h"
#include "platform/system_time.h"

#include <string>
#include <string_view>

// The date order and separator, copied from the application object under RuntimeLock
// so that a text is formatted or read with one consistent pair.
struct DateSettings {
    std::u16string order;
    std::u16string separator;
    // Usable when the order has at least 3 characters and the separator at least 1.
    bool usable() const { return order.size() >= 3 && !separator.empty(); }
};
DateSettings CurrentDateSettings();

// The longest order and separator texts kept; longer texts are cut.
inline constexpr size_t date_setting_limit = 15;

// The date text of a local time in the configured order and separator: what trace
// lines and other time stamps of the runtime show. `fields`, when given, receives the
// broken-down time (all 0 when the time has no calendar date, which gives the text of
// day, month and year 0: "").
std::u16string FormatDateOfLocalTime(const FILETIME& local, platform::SystemTime* fields = nullptr);

// The date by the order and separator: each of the first three letters of the order
// writes its part (D the day and M the month as "%02d", Y the year as "%04d"), parts
// joined by the separator's first character; a part of 0 or less writes nothing.
// Returns 1. Returns 0 with the text "01/01/1970" when the settings are not usable or
// the order holds a letter other than D, M and Y (upper case only).
int format_date(const DateSettings& settings, int day, int month, int year, std::u16string& text);

// The mask of the date form ("DD/MM/YYYY"), with the parts that are asked for; the
// order's letters are taken in either case (the stored order is not changed). At most
// 10 characters. Returns 1; 0 with "DD/MM/YYYY" when the settings are not usable.
int format_date_mask(const DateSettings& settings, bool with_day, bool with_month, bool with_year,
                     std::u16string& text);

// Reads a date written by the order and separator: three parts split at the separator's
// first character, each read as a leading integer ("5/3/24" gives 5, 3, 24; no range
// test). White space around the text is ignored. Returns 1, or 0 with day, month and
// year 0 when the settings are not usable, a part is missing, the order holds another
// letter or the text (trimmed) is longer than 123 characters.
int parse_date(const DateSettings& settings, std::u16string_view text, int& day, int& month,
               int& year);

// Text kinds of local times.
inline constexpr int time_text_kind = 0;      // "08:15:00" or "08:15:00.007"
inline constexpr int date_text_kind = 1;      // the date alone
inline constexpr int date_time_text_kind = 2; // the date, a blank and the time

// Reads a local date and/or time of the given kind into `out` (no zone conversion; a
// time alone lies on 1 January 1602). The time is hh:mm[:ss[.mmm]] with at most three
// digits of milliseconds; a date has a year of at most 9999. Returns 1, or 0 when the
// text does not read or names no real date and time: `out` is left unchanged when the
// text holds a character the kind does not allow, and is 0 after any later failure.
int parse_local_file_time(const DateSettings& settings, std::u16string_view text, int kind,
                          FILETIME& out);

// Reads "high#low" (the two halves, as VXGetStrFromTime writes them) or else a local
// date and/or time text: a time alone when the text begins with hours and ":" and
// holds no blank (so "08:05:03.007" is a time whatever the separator), otherwise a
// date when it holds the separator, with its time when it also holds ":", and a time
// when it holds ":" only. Returns 1, or 0 with `out` 0 (or unchanged, for a text with
// a character that no date or time has).
int parse_time_text(const DateSettings& settings, std::u16string_view text, FILETIME& out);

// "high#low" of the two halves, "%u#%u".
std::u16string format_time_halves(const FILETIME& time);

// Writes a local time of the given kind (any kind but 0 and 1 writes the date and the
// time) into `out` of `size` characters, cut and always terminated. The time is
// "%02u:%02u:%02u", with ".%03u" when the milliseconds are not 0. Returns 1; 0 for a
// time without a calendar date (`out` empty), and for a date that cannot be formatted
// (`out` then holds the fallback date).
int format_local_file_time(const DateSettings& settings, const FILETIME& time, int kind,
                           char16_t* out, int size);

// Copies a text into `out` of `size` characters, cut and terminated; nothing for a
// null buffer or a size below 1.
void copy_cut_text(std::u16string_view text, char16_t* out, int size);
