// The connections to the alarm history table and the mapping between an alarm record
// and a row. A thread's query connection lives in its CThreadContext; the one save
// connection lives in the alarm room and is used under RuntimeLock only.
//
//   CSingleLock hold(GetVoxtaneApp().RuntimeLock);
//   if (void* table = OpenAlarmSaveConnection()) HvADOAdd(table, values.data());
#pragma once

#include "alarms/alarm_item.h"
#include "platform/database_library_forms.h"

#include <vector>

// The calling thread's query connection, opened from "AlarmHistory.xml" on first use;
// null unless the format is 1 or when the library gives no handle.
void* OpenAlarmQueryConnection();
// The save connection (caller holds RuntimeLock), opened on first use; each opening
// rebuilds the column set from the application file.
void* OpenAlarmSaveConnection();
// Closes the calling thread's query connection.
void CloseAlarmQueryConnection();

// The values of one row of the built column set for `item`.
std::vector<_CHvADOValue> AlarmRowValues(const CAlarmItem& item);
// Fills `item` (first cleared) from the row values of the built column set.
void ReadAlarmRow(const _CHvADOValue* values, CAlarmItem& item);
