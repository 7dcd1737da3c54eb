// CAlrInfo: the alarm configuration of one tag element, a record of the application
// object's alarm-information pool pointed to by the element's value cell. Pool records
// are constructed once with their chunk and handed out again with the content their
// last user left, so a new user clears them first.
//
//   CAlrInfo* info = VXMallocAlrInfo();
//   info->Clear();
#pragma once

#include "foundation/pel_string.h"

#include <cstdint>

class CAlrInfo {
public:
    // Bits of `flags`: 0-7 the active alarm states (HiHi, Hi, Lo, LoLo, Rate, DevP, DevM
    // from bit 0), 9 alarm disabled, 10 acknowledged, 11-14 the count of alarm types.
    static constexpr uint16_t disabled_flag = 1u << 9;
    static constexpr uint16_t acknowledged_flag = 1u << 10;
    static constexpr int alarm_type_count_shift = 11;
    static constexpr uint16_t alarm_type_count_mask = 0xF << alarm_type_count_shift;
    // Characters of the off, on and acknowledge value texts, the terminator not counted.
    static constexpr int value_text_length = 32;

    // Empty texts and a cleared record.
    CAlrInfo() { Clear(); }

    // Clears every field: no alarm state, no alarm types (the array is not released:
    // callers give it back with VXFreeAlrType first), reals 0.0, empty texts.
    void Clear() {
        flags = 0;
        extra_flags = 0;
        alarm_types = nullptr;
        first_real = 0.0;
        second_real = 0.0;
        deviation_setpoint.Empty();
        third_real = 0.0;
        extra_word = 0;
        remote_ack.Empty();
        off_value[0] = 0;
        on_value[0] = 0;
        ack_value[0] = 0;
    }

    int AlarmTypeCount() const { return (flags & alarm_type_count_mask) >> alarm_type_count_shift; }

    uint16_t flags;
    uint16_t extra_flags;
    // AlarmTypeCount() records of 168 bytes from VXMallocAlrType, or null.
    void* alarm_types;
    double first_real;
    double second_real;
    CPelString<64> deviation_setpoint;
    double third_real;
    int32_t extra_word;
    CPelString<64> remote_ack;
    char16_t off_value[value_text_length + 1];
    char16_t on_value[value_text_length + 1];
    char16_t ack_value[value_text_length + 1];
};
