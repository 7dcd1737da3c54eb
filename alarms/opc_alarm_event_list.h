// COpcAlarmEventList: the stored OPC alarm events, in the order they were added, each at
// a position that stays its own while it is stored (an opaque handle that is never given
// to another event, so a stale position finds nothing). Guarded by RuntimeLock: the
// callers hold it.
//
//   void* position = events.add(event);
//   COpcAlarmEvent* stored = events.at(position);
#pragma once

#include "exports/al.h"

#include <cstdint>
#include <map>

class COpcAlarmEventList {
public:
    COpcAlarmEventList() = default;
    COpcAlarmEventList(const COpcAlarmEventList&) = delete;
    COpcAlarmEventList& operator=(const COpcAlarmEventList&) = delete;
    ~COpcAlarmEventList() { clear(); }

    // Stores a copy of `event` (texts copied, block null, the three state words set) and
    // returns its position: the first stored event of the same identity is replaced in
    // place and keeps its position. Null when memory runs out (nothing changed then).
    void* add(const COpcAlarmEvent& event);
    // Releases the event at the position; a position without an event does nothing.
    void remove(void* position);
    // Takes the stored record out of the list without releasing it; false when it is
    // not stored.
    bool take_out(const COpcAlarmEvent* record);
    void clear();

    int count() const { return static_cast<int>(events_.size()); }
    void* head() const;
    // The event at the position, null for a position without one.
    COpcAlarmEvent* at(void* position) const;
    // The position after the given one, null after the last (or for an unknown one).
    void* next(void* position) const;

private:
    using CEvents = std::map<uintptr_t, COpcAlarmEvent*>;
    // Positions are numbers counted up from 1 and never reused; the map's order is the
    // order of adding.
    CEvents events_;
    uintptr_t last_position_ = 0;
};

// Releases a record of the C heap with its six texts and its block.
void ReleaseOpcAlarmEvent(COpcAlarmEvent* record);
