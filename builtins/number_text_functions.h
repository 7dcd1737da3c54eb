// STR and NUM: numbers to texts and texts to numbers.
#pragma once

struct CMathValue;

// STR(x): an integer as "%ld", a text as it is, any other value as "%f" of its real value
// (six decimals: no value gives "0.000000").
void BuiltinStr(CMathValue* result, int argument_count, CMathValue** arguments);
// NUM(x): a text beginning with "0x" or "0X" read as hexadecimal into 32 signed bits (more
// than eight digits keep the low 32 bits; the prefix alone or any other character gives
// 0.0); anything else as its real value (a text's leading decimal number).
void BuiltinNum(CMathValue* result, int argument_count, CMathValue** arguments);
