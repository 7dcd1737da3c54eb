// The event history table: its 22 columns as [EventLogger] of the application file
// names them, the connections to it (a thread's query connection in its CThreadContext,
// the one save connection in the alarm room, used under RuntimeLock), and the mapping
// between an event record and a row. The library works on the first 12 columns; the
// custom columns are named but take no part in a row.
//
//   CSingleLock hold(GetVoxtaneApp().RuntimeLock);
//   const int added = SaveEventRow(event);
#pragma once

#include "alarms/event_seams.h"
#include "platform/database_library_forms.h"

#include <cstdint>

// Column numbers of the event table.
enum EventColumn : int32_t {
    event_column_type = 0,
    event_column_time = 1,
    event_column_info = 2,
    event_column_message = 5,
    event_column_deleted = 11,
};

inline constexpr int event_column_table_size = 22;
inline constexpr int event_row_column_count = 12;
inline constexpr int event_key_count = 4;

// The configured names of the 22 columns, read from [EventLogger] at the first use
// since the start (under RuntimeLock); the array stays where it is for the process's
// life.
const char16_t* const* EventColumnNames();
// The value types and ordinals of the 22 columns, and the key columns {0, 1, 2, 5}.
const int32_t* EventColumnTypes();
const int32_t* EventColumnOrdinals();
const int32_t* EventKeyColumns();

// The calling thread's query connection, opened from "EventHistory.xml" on first use;
// null unless the format is 1 or when the library gives no handle.
void* OpenEventQueryConnection();
// The save connection (caller holds RuntimeLock), opened on first use; null unless the
// format is 1 or when the library gives no handle.
void* OpenEventSaveConnection();
// Closes the calling thread's query connection.
void CloseEventQueryConnection();

// Adds the event as a row through the save connection (caller holds RuntimeLock) and
// stamps the database tick: the library's result, 0 without a connection.
int SaveEventRow(const CEventInformation& event);
// Fills `event` (reset first) from the values of a row the library delivered (12
// columns and the row's bias): time back in UTC, bias 0.
void ReadEventRow(const _CHvADOValue* values, CEventInformation& event);
