// What earlier subsystems may call in the event logger: the event record, the switches
// of its settings and the generation of one event, which the logger stores by the
// history format (alarms/event_logger.cpp) and also keeps in the room's list of recent
// events (CAlarmsRuntime::m_recentEvents, the last `recent_event_count`). The exports
// themselves are declared in exports/ev.h.
//
//   CEventInformation event;
//   event.Type = 1;  event.Message = u"LogOn";
//   EVGenerateEvent(&event);
#pragma once

#include "exports/ev.h"
#include "foundation/pel_string.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

// One event. Texts start empty, time 0 (the logger fills the current time), bias unset.
// Its bytes are VXEventInformationLayout of exports/ev.h (the table pointer first, then
// the fields in this order at their natural alignment): hosts read and fill records in
// place, so every reader of a record passed in goes through that layout.
struct CEventInformation {
    CEventInformation() = default;
    // Copies every field; the source is read through its bytes (ReadEventBytes).
    CEventInformation(const CEventInformation& other) { *this = other; }
    CEventInformation& operator=(const CEventInformation& other);
    // Copies every field of a record given by address: the runtime's own or a host's
    // layout (the host's table pointer is never used).
    void ReadEventBytes(const void* record);
    virtual ~CEventInformation() = default;

    int16_t Type = 0; // 1 Security System .. 8 Database
    uint16_t Aux = 0; // carried by the binary form only
    FILETIME Time = {0, 0};
    int32_t Bias = INT_MAX; // minutes, UTC = local + bias; INT_MAX not set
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

static_assert(sizeof(CEventInformation) == 1544, "natural 64-bit layout of the event record");
static_assert(sizeof(CEventInformation) == sizeof(VXEventInformationLayout),
              "host layout of exports/ev.h");

inline constexpr int event_type_security_system = 1;
inline constexpr int event_type_system_warning = 6;
inline constexpr int event_type_tags_change = 7;
inline constexpr int event_bias_not_set = INT_MAX;

// Puts the record back to the state of a new one.
void ResetEventInformation(CEventInformation& event);

// The text of a field in its byte layout (VXPelTextLayout): the heap text when set,
// else the inline one. Read through bytes, never through the object.
const char16_t* EventTextInPlace(const void* field);

// EVGenerateGeneralEvent for the runtime's own callers, which hold the text as a view.
inline void EVGenerateGeneralEvent(int type, std::u16string_view message) {
    const std::u16string text(message);
    EVGenerateGeneralEvent(type, text.c_str());
}
