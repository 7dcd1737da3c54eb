// CAlrTypeRecord: one alarm type of a tag element's alarm configuration (CAlrInfo), in
// an array taken with VXMallocAlrType. The records hold a CPelString, which is
// constructed in the pool memory and destroyed before the array goes back.
//
//   CAlrTypeRecord* types = AllocateAlarmTypeRecords(2);
//   FreeAlarmTypeRecords(types, 2);
#pragma once

#include "foundation/pel_string.h"

#include <cstdint>

struct CAlrTypeRecord {
    // Bits 0-7 the type bit (1 HiHi .. 64 DevM), 8-9, 10-21 and 22-29 three settings of
    // the type, as the tag list gives them.
    uint32_t flags = 0;
    CPelString<64> message;
    // At most 7 characters and the terminator.
    char16_t selection[8] = {};
    // The alarm limit.
    double limit = 0.0;
};

// `count` cleared records, or null when the count is not positive or the pool has none.
CAlrTypeRecord* AllocateAlarmTypeRecords(int count);
// Destroys the records and returns their array; null does nothing.
void FreeAlarmTypeRecords(CAlrTypeRecord* records, int count);
