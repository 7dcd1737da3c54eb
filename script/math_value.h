// CMathValue: the value record of the expression engine (stack values, call arguments
// and results). 2088 bytes; pooled records are raw memory, so whoever makes a value sets
// its type, payload and quality.
//
//   CMathValue* value = VXMallocMathValue();
//   value->type = 2; value->payload.real = 1.5; value->quality = 192;
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <type_traits>

struct CMathValue {
    int32_t type; // 1 integer, 2 real, 3 text, -1 no value, 0 cleared
    union {
        int32_t integer;
        double real;
        char16_t text[1026]; // at most 1025 characters and the terminator
    } payload;
    // State of a FOR step, kept in the value by the FOR step and the worksheet runner.
    int32_t first_pass;
    int32_t loop_ended;
    CVar loop_variable;
    uint16_t quality; // 192 good; only the class bits 6-7 are judged
};

static_assert(sizeof(CMathValue) == 2088, "CMathValue is 2088 bytes");
static_assert(std::is_trivial_v<CMathValue>, "CMathValue is a plain record");
