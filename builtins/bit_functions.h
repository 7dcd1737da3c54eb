// The bit functions of the expression language on tag values and numbers.
#pragma once

struct CMathValue;

// SETBIT("name", bit): sets bit (bit modulo 32) of the integer value of the named tag.
// 0 when written; 1 when the name is not a text or the bit not an integer (type 1);
// 2 when the name does not resolve. Nothing is written but on 0.
void BuiltinSetBit(CMathValue* result, int argument_count, CMathValue** arguments);
