// What the tag-field reader and writer share: the value as bits and as a real, the
// alarm-type record of a limit field, the display scaling of a header and the macros
// of communication references. Callers hold RuntimeLock.
//
//   std::u16string url = u"PLC1:DB1.DBW%%i%%";
//   ExpandIndexMacro(url, 4);      // "PLC1:DB1.DBW4"
//   ExpandRangeMacros(url);
#pragma once

#include "exports/types.h"

#include <string>

class CTagValue;
class TAGBASE;
struct CAlrTypeRecord;

// Bit k (0..31) of the value: of the 32-bit value of an integer or boolean, of the low
// 32 bits of a real truncated toward zero, 0 for a text.
int GetValueBit(const CTagValue& cell, int bit);
// The value as a real: a text read as a decimal number.
double GetValueAsReal(const CTagValue& cell);
// The value as an integer for a bit write: a real truncated, a text 0.
int32_t GetValueAsBitWord(const CTagValue& cell);
// The alarm-type record of limit field 3..9 (type bit 1 << (code - 3)), null when the
// cell has no alarm info or no such record.
CAlrTypeRecord* LimitRecord(const CTagValue& cell, int code);
// The divisor (0 counted as 1) and addend of the header's display record.
void DisplayScaling(const TAGBASE& header, double& divisor, double& addend);
// Replaces every "%%i%%" by the element number.
void ExpandIndexMacro(std::u16string& text, int element);
// Replaces every "%%a:b%%" macro by b.
void ExpandRangeMacros(std::u16string& text);
// "%f" of the value, as the fields write reals.
std::u16string FieldReal(double value);
