// CScriptValue: a value of the script engine: empty (the Empty of a variable not given a
// value yet, or of a function that gave none), a 32-bit integer, a real or a text. Variables,
// parameters and function results hold one; expressions produce one.
//
//   CScriptValue value = CScriptValue::from_text(u"abc");
#pragma once

#include <cstdint>
#include <string>

struct CScriptValue {
    enum class Kind { empty, integer, real, text };

    Kind kind = Kind::empty;
    int32_t integer = 0;
    double real = 0.0;
    std::u16string text;

    static CScriptValue from_integer(int32_t value) {
        CScriptValue result;
        result.kind = Kind::integer;
        result.integer = value;
        return result;
    }
    static CScriptValue from_real(double value) {
        CScriptValue result;
        result.kind = Kind::real;
        result.real = value;
        return result;
    }
    static CScriptValue from_text(std::u16string value) {
        CScriptValue result;
        result.kind = Kind::text;
        result.text = std::move(value);
        return result;
    }
    bool empty() const { return kind == Kind::empty; }
};
