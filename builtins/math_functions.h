// The logic and arithmetic functions of the expression language: truth tests, absolute
// value, remainder and quotient, rounding, roots, powers and logarithms, RAND and PI.
// Domain errors give the neutral value (0 or 0.0) with quality 0 and trace nothing.
#pragma once

struct CMathValue;

// TRUE(x): 1 when the real value of x is not 0, else 0. FALSE(x): the opposite.
void BuiltinTrue(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinFalse(CMathValue* result, int argument_count, CMathValue** arguments);
// Toggle(x): 1 when the integer value of x (truncated toward zero) is 0, else 0.
void BuiltinToggle(CMathValue* result, int argument_count, CMathValue** arguments);

// ABS(x): an integer for an integer (whose most negative value stays as it is), else the
// real absolute value.
void BuiltinAbs(CMathValue* result, int argument_count, CMathValue** arguments);
// MOD(a, b): the remainder with the sign of the dividend, an integer when both are
// integers, else real; 0 (0.0) with quality 0 for a divisor of 0.
void BuiltinMod(CMathValue* result, int argument_count, CMathValue** arguments);
// DIV(a, b): the integer quotient of the truncated arguments, truncated toward zero; 0
// with quality 0 when the divisor truncates to 0.
void BuiltinDiv(CMathValue* result, int argument_count, CMathValue** arguments);
// ROUND(x): an integer unchanged; else half away from zero upwards, a little less than
// half downwards (-2.5 gives -2); -2147483648 when the result leaves 32 bits.
void BuiltinRound(CMathValue* result, int argument_count, CMathValue** arguments);
// TRUNC(x): the integer value of x, toward zero and clamped to 32 bits.
void BuiltinTrunc(CMathValue* result, int argument_count, CMathValue** arguments);
// SQRT(x): 0.0 with quality 0 for a negative x.
void BuiltinSqrt(CMathValue* result, int argument_count, CMathValue** arguments);
// POW(base, exponent) and EXP(x), unchecked; LOG(x), LOG10(x): 0.0 with quality 0 for an
// x of 0 or less.
void BuiltinPow(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinExp(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinLog(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinLog10(CMathValue* result, int argument_count, CMathValue** arguments);

// RAND(): a number of the shared sequence 0..32767 divided by 32767.
void BuiltinRand(CMathValue* result, int argument_count, CMathValue** arguments);
