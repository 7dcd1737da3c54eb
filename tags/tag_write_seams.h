// What the tag write road calls in parts of the runtime that are built later: the task
// registry (which task number is which task), the tag fields, the "Tags Change" event,
// the fan-out into the subscribed tasks' queues and the event scripts. The road calls
// each at its step; each keeps its contract with the least it allows and says so.
// Callers hold RuntimeLock.
//
//   if (IsTaskRegisteredAs(sender, u"TCPServer")) { ... }
//   FanOutTagChange(cell, var, sender, field_code, force, bit_mask);
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <string>
#include <string_view>

class CTagValue;
class CVoxDatabase;

// True when the task number (the sender word's low 16 bits) is registered under that
// name (ignoring case).
bool IsTaskRegisteredAs(int task, std::u16string_view name);
// The name of the task slot, empty when the slot has none.
std::u16string TaskSlotName(int task);

// WriteTagField (tag_field_write.cpp): writes the text into field `code` of the element
// the reference reaches; `changed` is set when the field's stored state changed (never
// cleared). The value, range, quality and time-stamp writes a field makes go as
// `sender`, the sender word of the field's writer. False when the reference does not
// resolve.
bool WriteTagField(const CVar& var, std::u16string_view text, CVoxDatabase& database, int code,
                   bool& changed, int sender);

// One change for the "Tags Change" event: the reference as written, the element's cell,
// the field code of the record that watches it (the reference's field, 24 quality, 25
// time stamp), the value as the writer passed it and the time of the change.
struct CTagsChangeEvent {
    const CVar* var = nullptr;
    CTagValue* cell = nullptr;
    int field_code = 0;
    int input_type = 0;
    const void* value = nullptr;
    const FILETIME* time = nullptr;
};
// Looks up the element's event record and, when the logger and the "Tags Change" type
// are on and the record's dead band lets it through, hands the event to the event
// logger (alarms/tags_change_event.cpp).
void GenerateTagsChangeEvent(const CTagsChangeEvent& change);

// Puts the change into the queue of every task that subscribed to the element
// (tags/subscriptions.cpp).
void FanOutTagChange(CTagValue& cell, const CVar& var, int sender, int field_code, int force,
                     uint32_t bit_mask);
// Runs the event scripts filed under the reference for the writing task, synchronously
// on this thread (script/event_scripts.cpp).
void RunEventScriptsForTag(const CVar& var, int task);
