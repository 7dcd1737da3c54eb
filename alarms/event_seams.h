// What earlier subsystems may call in the event logger: the event record, the two
// switches of its settings and the generation of one event. The event history (files
// and database) is built with the alarm subsystem's history; until then a generated
// event is kept in the room's list of recent events (CAlarmsRuntime::m_recentEvents,
// the last `recent_event_count`), which nothing else reads yet.
//
//   CEventInformation event;
//   event.Type = 1;  event.Message = u"LogOn";
//   EVGenerateEvent(&event);
#pragma once

#include "exports/types.h"
#include "foundation/pel_string.h"

#include <climits>
#include <cstdint>
#include <string_view>

// One event. Texts start empty, time 0 (the logger fills the current time), bias unset.
struct CEventInformation {
    int16_t Type = 0; // 1 Security System, 6 System Warning, 7 Tags Change
    FILETIME Time = {0, 0};
    int32_t Bias = INT_MAX;
    CPelString<64> Info;
    CPelString<64> User;
    CPelString<64> User_Full;
    CPelString<64> Message;
    CPelString<64> Value;
    CPelString<64> Prev_Value;
    CPelString<64> Station;
    CPelString<64> Comment;
    CPelString<64> Source;
    CPelString<64> CustomText;
};

inline constexpr int event_type_security_system = 1;
inline constexpr int event_type_system_warning = 6;
inline constexpr int event_type_tags_change = 7;

// Puts the record back to the state of a new one.
void ResetEventInformation(CEventInformation& event);

// The logger switch of the event settings (under RuntimeLock): 1 on, 0 off.
int EVIsEnabledEventLogger();
// The switch of event type 1..7 (under RuntimeLock); 0 for any other number.
int EVIsEnabledEventType(int type);

// Under RuntimeLock: nothing when the logger or the event's type is off; otherwise fills
// a zero time with the current UTC time and an unset bias with the zone's bias, an empty
// User and User_Full with the logged-on user and the full name, an empty Station with
// the station name (all from the core library; the host name when it gives no station),
// and keeps the event. The caller keeps its record.
void EVGenerateEvent(const CEventInformation* event);
// EVGenerateEvent of an event of that type whose Message is the text (a "System Warning"
// of the expression engine, for one).
void EVGenerateGeneralEvent(int type, std::u16string_view message);

// The text of security message `number` into the buffer of `length` characters (cut to
// fit, always terminated): 0 "LogOn", 1 "LogOff", 2 "User blocked:", 3 "User unblocked:",
// 4 "Security Settings changed", 5 "Password changed [User: %s]", 6 "Password expired
// [User: %s]", 7 "User created:", 8 "User removed:", 9 "Invalid attempt to log:", other
// numbers "Unknow message". Always 1.
int EVGetMessage(int number, char16_t* buffer, int length);
// Message := the text of security message `number`, one blank and `text`, together at
// most 1023 characters (the message text is cut so that the blank and the text fit).
void EVSetEventMessage(CEventInformation* event, int number, const char16_t* text);
