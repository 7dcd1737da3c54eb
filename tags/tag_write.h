// The tag write road: every change of a tag value goes through WriteTag, which
// resolves the reference, enforces who may write protected and blocked elements,
// converts and stores the value (write_steps.h) and then, in this order, queues the
// retentive save, writes the trace line, generates the "Tags Change" event, marks the
// element changed, fans the change out to the subscribed tasks, runs the event scripts
// and marks the tag used. The quality and time-stamp setters share its resolution and
// checks. Callers hold RuntimeLock.
//
//   CTagWrite write{var, write_input_integer, &value, 192, now, false, false, sender};
//   WriteTag(write);
#pragma once

#include "exports/types.h"

#include <cstdint>

struct CTagWrite {
    CVar var = {};
    int input_type = 0;
    const void* value = nullptr;
    uint16_t quality = 192;
    FILETIME time = {};
    bool silent = false;
    bool force = false;
    // Low 16 bits: the writing task's number (0..63), or -1 for none.
    int sender = -1;
};

// VXWriteExtEx: the whole write; no result (a refused write changes nothing).
void WriteTag(const CTagWrite& write);
// VXSetQualityExt and VXSetTimeStampExt: 1 when the element was found and may be set
// by the sender (also when nothing changed), else 0.
int SetElementQuality(const CVar& var, uint16_t quality, bool silent, bool force, int sender);
int SetElementTimeStamp(const CVar& var, const FILETIME& time, bool silent, bool force, int sender);
