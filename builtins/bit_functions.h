// The bit functions of the expression language on tag values and numbers.
#pragma once

struct CMathValue;

// SETBIT("name", bit): sets bit (bit modulo 32) of the integer value of the named tag.
// 0 when written; 1 when the name is not a text or the bit not an integer (type 1);
// 2 when the name does not resolve. Nothing is written but on 0.
void BuiltinSetBit(CMathValue* result, int argument_count, CMathValue** arguments);
// RESETBIT("name", bit): as SETBIT, clearing the bit.
void BuiltinResetBit(CMathValue* result, int argument_count, CMathValue** arguments);
// GETBIT(number or "name", bit): bit (bit modulo 32) of the number, or of the integer
// value of the named tag; -2 when the name does not resolve.
void BuiltinGetBit(CMathValue* result, int argument_count, CMathValue** arguments);
// SWAP16(x): the two bytes of the low 16 bits exchanged, the high 16 bits 0.
void BuiltinSwap16(CMathValue* result, int argument_count, CMathValue** arguments);
// SWAP32(x): the two 16-bit halves exchanged.
void BuiltinSwap32(CMathValue* result, int argument_count, CMathValue** arguments);
