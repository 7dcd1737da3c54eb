// What the foundation may call in the alarm subsystem: the life cycle of its runtime
// object and the start-up and shut-down steps that touch the alarm list and the alarm
// and event history.
//
//   CreateFirstAlarmGroup();                 // start-up: group 0 with its defaults
//   CloseAlarmAndEventHistoryConnections();  // VXTerminatingMainProcess
#pragma once

class CAlarmsRuntime;
void CreateRoom(CAlarmsRuntime*& room);
// Removes every alarm item (last to first) and every pending OPC alarm event, then
// deletes the alarm groups.
void ShutDownRoom(CAlarmsRuntime& room);
void DeleteRoom(CAlarmsRuntime* room) noexcept;

// Start-up: the group table holds group 0 with its defaults.
void CreateFirstAlarmGroup();
// [Alarm] AlwaysUpdateMessage of the application file (1 exactly when the value is 1).
void SetAlwaysUpdateMessage(int value);
// [Alarm] Format and FileLifeTime; neither history connection is open afterwards.
void SetAlarmHistorySettings(int format, int file_life_time);
// Closes the runtime's alarm-history connection, then its event-history connection.
void CloseAlarmAndEventHistoryConnections();
