// CAlarmGroup: one alarm group of the application object's group table. The runtime
// stores the settings for the programs that use groups and does not interpret them. Its
// bytes are the host layout VXAlarmGroupLayout of exports/al.h.
//
//   CAlarmGroup group;
//   ALInitAlarmGroup(&group);   // the defaults below
#pragma once

#include "exports/al.h"
#include "foundation/pel_string.h"

#include <cstdint>

struct CAlarmGroup {
    CPelString<64> name;
    int32_t first_setting = 0;
    uint32_t settings[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
};

static_assert(sizeof(CAlarmGroup) == sizeof(VXAlarmGroupLayout), "host layout of exports/al.h");
