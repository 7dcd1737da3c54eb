// The layout of the value record the expression exports hand out (CMathValue, opaque
// in exports/types.h): the type (1 integer, 2 real, 3 text, -1 no value, 0 cleared),
// the payload, the FOR state and the quality. The engine reads results through it.
#pragma once

#include "exports/types.h"

#include <cstdint>

struct CMathValueLayout {
    int32_t type;
    union {
        int32_t integer;
        double real;
        char16_t text[1026];
    } payload;
    int32_t first_pass;
    int32_t loop_ended;
    CVar loop_variable;
    uint16_t quality;
};

static_assert(sizeof(CMathValueLayout) == 2088, "the value record is 2088 bytes");
