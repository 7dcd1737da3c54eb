// The conversions of expression values (MTGetInteger, MTGetReal, MTGetString) and the
// small value helpers the executor and the handlers share. They read only the value
// given, so they take no lock; the exports wrap them in RuntimeLock.
//
//   int32_t n = MathInteger(value);          // the real 2.9 gives 2, the text "12abc" 12
//   char16_t text[math_text_capacity];
//   MathText(value, text);                   // the real 0.1 gives "0.1"
#pragma once

#include "script/math_value.h"

#include <cstdint>
#include <string_view>

// Characters of a value text buffer, the terminator included.
inline constexpr int math_text_capacity = 1026;
// Characters a value text holds at most.
inline constexpr int math_text_max = 1025;

// Type 1 (and 0): the integer; 2: the real saturated at the 32-bit ends, NaN 0, else
// truncated toward zero; 3: the leading integer of the text (0 when none); other 0.
int32_t MathInteger(const CMathValue& value);
// Type 1 (and 0): the integer; 2: the real; 3: the leading number of the text; other 0.0.
double MathReal(const CMathValue& value);
// The value as text into `out` (math_text_capacity characters); returns the length.
// Integers "%ld"; reals the shortest fixed-point text that reads back to the same
// double, without trailing zeros or a trailing "."; texts copied; other types empty.
int MathText(const CMathValue& value, char16_t* out);

// The shortest fixed-point text of a real that reads back to the same double
// ("0.1", "100", "2.5", "-0", "nan", "inf"), cut to max_chars; returns the length.
int FormatRealRoundTrip(double value, char16_t* out, int max_chars);

// Setting a value's type and payload (quality is left alone).
inline void SetMathInteger(CMathValue& value, int32_t integer) {
    value.type = 1;
    value.payload.integer = integer;
}
inline void SetMathReal(CMathValue& value, double real) {
    value.type = 2;
    value.payload.real = real;
}
// Copies at most math_text_max characters and terminates.
void SetMathText(CMathValue& value, std::u16string_view text);
// No value (type -1).
inline void SetMathNoValue(CMathValue& value) {
    value.type = -1;
    value.payload.integer = 0;
}
// A cleared record: every byte zero (type 0, quality 0).
void ClearMathValue(CMathValue& value);
// Type, payload (a text up to its terminator), FOR state and quality of `from`.
void CopyMathValue(CMathValue& to, const CMathValue& from);
// The length of a value's text, bounded by its buffer.
int MathTextLength(const CMathValue& value);

// Whether the quality's class (bits 6-7) is good.
inline bool IsGoodQuality(uint16_t quality) {
    return (quality & 0xC0) == 0xC0;
}
