// CMneumonicValue, the value of one screen mnemonic, and CTagOrConstant, the operand
// that VXGetVarCte fills from a number, a mnemonic reference or a tag reference.
//
//   CMneumonicValue value;               // the number 0
//   if (value.kind == CMneumonicValue::kind_tag) { ... value.var ... }
#pragma once

#include "exports/types.h"
#include "foundation/pel_string.h"

#include <cstdint>

class CMneumonicValue {
public:
    static constexpr int16_t kind_tag = 0;
    static constexpr int16_t kind_number = 1;
    static constexpr int16_t kind_text = 2;

    int16_t kind = kind_number;
    CVar var = {};
    // The value text of a tag held an index of its own ("[").
    uint8_t array_flag = 0;
    double number = 0.0;
    CPelString<64> text;
};

class CTagOrConstant {
public:
    static constexpr int32_t kind_number = 1;
    static constexpr int32_t kind_tag = 3;
    static constexpr int32_t kind_mnemonic_text = 5;

    int32_t kind = kind_number;
    double number = 0.0;
    CVar var = {};
    CPelString<64> text;
};
