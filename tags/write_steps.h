// The pure steps of the tag write road: the conversion of a written value to the
// element's type and the stores into a value cell with their range limits, caps, dead
// band, smoothing and change detection. They touch only the cell they are given, so the
// road (tag_write.cpp) and the tests run them alike. Callers hold RuntimeLock when the
// cell belongs to the database.
//
//   CWriteOptions options{.true_above_zero = 1};
//   CStoreResult result = StoreInt(cell, settings, 150, 192, now, options);
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <string>

class CTagSettings;
class CTagValue;

// Input types of a write.
inline constexpr int write_input_boolean = 0;
inline constexpr int write_input_integer = 1;
inline constexpr int write_input_real = 2;
inline constexpr int write_input_text = 3;

// Longest text stored into a text tag by a write.
inline constexpr size_t write_text_limit = 1025;
// Quality of a value refused (or capped) for lying outside the range.
inline constexpr uint16_t quality_out_of_range = 64;

// The [Options] switches the stores follow.
struct CWriteOptions {
    int true_above_zero = 1;    // BooleanTrueAboveZero
    int write_out_of_range = 0; // WriteOutOfRange
    int cap_out_of_range = 0;   // CapOutOfRange
};

// What a store did: changed (value or quality differs), value_changed (the value moved)
// and refused (out of range, not stored). Bit fields, so that the result travels in a
// register: three separate flags are packed through the stack on every return.
struct CStoreResult {
    bool changed : 1 = false;
    bool value_changed : 1 = false;
    bool refused : 1 = false;
};

// A real as a 32-bit integer: truncated toward zero, saturated at the 32-bit limits,
// and NaN gives 0.
int32_t RealToInteger(double value);
// The value a real keeps at 7 significant digits ("%e" read back).
double ReduceToSevenDigits(double value);

// The written value converted to the type of a boolean, integer or real element, or
// to the text of a text element (cut to write_text_limit). An unknown input type or a
// null value gives 0, 0.0 or the empty text.
int32_t ConvertToBoolean(int input_type, const void* value, int true_above_zero);
int32_t ConvertToInteger(int input_type, const void* value);
double ConvertToReal(int input_type, const void* value);
std::u16string ConvertToText(int input_type, const void* value);
// The written value as the writer passed it, for the trace line: "%d", "%ld", "%f" or
// the text.
std::u16string WrittenValueText(int input_type, const void* value);

CStoreResult StoreBool(CTagValue& cell, int32_t value, uint16_t quality, const FILETIME& time);
CStoreResult StoreText(CTagValue& cell, std::u16string_view value, uint16_t quality,
                       const FILETIME& time);
CStoreResult StoreInt(CTagValue& cell, const CTagSettings& settings, int32_t value,
                      uint16_t quality, const FILETIME& time, const CWriteOptions& options);
CStoreResult StoreReal(CTagValue& cell, const CTagSettings& settings, double value,
                       uint16_t quality, const FILETIME& time, const CWriteOptions& options);
