// Arithmetic on FILETIME values (64-bit counts of 100-ns units since 1601-01-01, as two
// 32-bit halves) and the two readings of the process's time zone that the runtime's
// tags and records use: the current bias and the day of the year.
//
//   FILETIME an_hour_earlier;
//   ShiftFileTime(now, -60, an_hour_earlier);
#pragma once

#include "exports/types.h"

#include <cstdint>

// a - b as a signed count of 100-ns units (two's complement of the 64-bit difference).
int64_t SubtractFileTimes(const FILETIME& a, const FILETIME& b);
// a + b as an unsigned count, modulo 2^64.
uint64_t AddFileTimes(const FILETIME& a, const FILETIME& b);
// out = time moved by `minutes` (negative: back); a move beyond the first or last
// count stops there. Always 1.
int ShiftFileTime(const FILETIME& time, int minutes, FILETIME& out);
// out = the count in whole milliseconds (truncated); returns the low 32 bits of out.
uint32_t FileTimeToMilliseconds(const FILETIME& time, uint64_t& out);
// out = the instant `unix_time` seconds after 1970-01-01 00:00:00 UTC, milliseconds 0;
// the count is 64-bit, so times after 2038 convert. A negative time, or one beyond
// the last FILETIME that has a calendar date (year 30828), leaves out unchanged and
// gives false.
bool TimeToFileTime(int64_t unix_time, FILETIME& out);
// The process zone's current bias in minutes (UTC = local + bias): -60 in central
// European winter, -120 in its summer, 0 under UTC.
int GetTimeZoneBias();
// Whole days from 1 January of the current local year to now: 0 on 1 January, 364 on
// 31 December of a common year.
int GetDayOfYear();
