// What earlier subsystems may call in the alarm subsystem: the life cycle of its runtime
// object, the start-up and shut-down steps that touch the alarm list and the alarm and
// event history, and the field reader of the bar-separated list lines.
//
//   CreateFirstAlarmGroup();                 // start-up: group 0 with its defaults
//   CloseAlarmAndEventHistoryConnections();  // VXTerminatingMainProcess
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
// The save-alarm-file request that ALIsSaveAlrFile reports, set under RuntimeLock (the
// path cut to 255 characters).
void SetSaveAlarmFileRequest(int mode, std::u16string_view path);

// Field reading of the bar-separated lines of the tag lists, the class lists and the KTR
// table. The caller splits off a line's first field itself; these functions take the
// fields after it one by one. Fields end at TAB, LF, FF or "|", a run of separators
// counting as one; a field that ends in 0x02 stands for a "|" inside the text and is
// joined with the field that follows (unless another "|" follows the separator).
//
//   size_t position = line.find(u'|') + 1;
//   std::u16string name;
//   ReadBarFieldToString(line, position, name);

// The next field of the line from `position` into `field`, which is empty when no field
// is left. `position` moves behind the separator that ended the field. True when a field
// was found.
bool ReadBarFieldToString(std::u16string_view line, size_t& position, std::u16string& field);

// The same into a buffer of `n` characters plus the terminator: at most n characters
// remain (the joined parts included) and the buffer is always terminated.
bool ReadBarFieldToBuffer(std::u16string_view line, size_t& position, char16_t* buffer, int n);
// The next field as an integer (leading digits, as _wtoi) or a real (as wcstod); 0 when
// no field is left.
int ReadIntBarField(std::u16string_view line, size_t& position);
double ReadRealBarField(std::u16string_view line, size_t& position);

// Field writing of the same lines: each appends the field and "|". A text is written
// with one blank for an empty text, 0x02 before each "|", and each TAB, LF, FF, CR or
// 0x02 of the text as a blank (they would split or join fields when read back).
void AppendIntBarField(std::u16string& text, int number);
void AppendRealBarField(std::u16string& text, double number);
void AppendTextBarField(std::u16string& text, std::u16string_view field);
// The characters of `field` as a text field holds them, without the blank for an empty
// text and without the closing "|".
void AppendEscapedBarText(std::u16string& text, std::u16string_view field);
