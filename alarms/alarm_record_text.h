// AlarmRecordText: the bar-separated text form of an alarm record, one line of the daily
// alarm history files. Written as version 5; read in versions 0 to 5. Dates and times
// are local times written with the one bias the record carries as field 23, so a record
// reads back to the same UTC times in any zone; records without a bias (below version
// 3) are converted by the reading zone's rules at their own dates.
//
//   std::u16string text = AlarmRecordText(item, false);
//   ReadAlarmRecordText(text, item);
#pragma once

#include "alarms/alarm_item.h"

#include <string>
#include <string_view>

// The record text of `item`; with `configured_dates` the dates take the configured date
// form, else day/month/year.
std::u16string AlarmRecordText(const CAlarmItem& item, bool configured_dates);
// Reads a record text into `item`, a record of version 5 with `custom_field_count`
// custom fields (ALSplitAlarmMessage in exports/al.h says what a short record leaves).
void ReadAlarmRecordText(std::u16string_view text, CAlarmItem& item, int custom_field_count);
// A date "dd/mm/yyyy" and a time "hh:mm:ss[.fff]" as a FILETIME of the same calendar
// fields, no zone applied. `out` is 0 when the date has not exactly 10 characters, the
// time fewer than 8, or the fields name no calendar instant; false for the first two.
bool ParseRecordDateTime(FILETIME& out, std::u16string_view date, std::u16string_view time);
// The local date (configured form) and time ("hh:mm:ss.fff") of the UTC `time`; 10 and
// 12 blanks for a null or 0 time.
void MakeLocalDateTime(std::u16string& date, std::u16string& time, const FILETIME* utc);
