// The clock functions: clock values (seconds since 1970 UTC) made from date and time
// texts and presented in a chosen time zone, the system clock set from texts, the time
// zone list, and the runtime's date format. The zone argument, the optional last one,
// is read by SelectTimeZoneArgument.
#pragma once

#include "exports/types.h"

class CTimeZoneConverter;

// Selects the zone a zone argument names (null: the local zone): 1 UTC, 2 the local
// zone, -n zone n - 1 of the time-zone list, a non-text 0 the local zone, a text whose
// integer is 0 or above 2 the zone of that name. False when no zone is selected.
bool SelectTimeZoneArgument(const CMathValue* zone, CTimeZoneConverter& converter);
// Reads `local` as local time of the zone argument and stores its clock value as the
// integer result: 0 (quality 192) when the zone cannot be selected, -1 with quality 0
// when the conversion fails.
void LocalFileTimeToClock(CMathValue* result, const FILETIME& local, const CMathValue* zone);
// With 1 or 2 arguments: the clock value of argument 1 as local time of the zone of
// argument 2. False for another count, a clock value before 1970 or a zone not found.
bool ClockToLocalFileTime(int argument_count, CMathValue** arguments, FILETIME& local);
// DATETIME2UTC (to_utc) and UTC2DATETIME: a date-and-time text converted between local
// time of the zone argument and UTC; -2 for a count other than 1 or 2, -3 for a non-text,
// -4 for a text that does not parse, -5 for a zone not found.
void ConvertDateTimeTextZone(int argument_count, CMathValue** arguments, CMathValue* result,
                             bool to_utc);

void BuiltinHour2Clock(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSetSystemDate(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSetSystemTime(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetClock(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDateTime2Clock(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinClockGetDate(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinClockGetTime(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinClockGetDayOfWeek(CMathValue* result, int argument_count, CMathValue** arguments);
// STRFROMTIME(clock, type): 1 the user's short date, 2 the user's time, 3 the C library's
// form ("Thu Jan 01 00:00:00 1970"), 4 the three-letter day name, 5 the full day name.
void BuiltinStrFromTime(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetTimeZone(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetTimeZoneCount(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetUtc(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinUtc2DateTime(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDateTime2Utc(CMathValue* result, int argument_count, CMathValue** arguments);
// SETDATEFORMAT(separator, order): 1 (or the viewer's reply to the date-format request)
// once the runtime's separator and order are replaced; 0, with nothing changed, for an
// empty separator or an order not beginning with D, M or Y.
void BuiltinSetDateFormat(CMathValue* result, int argument_count, CMathValue** arguments);
