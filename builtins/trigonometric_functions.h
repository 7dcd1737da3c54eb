// The trigonometric functions of the expression language, on angles in radians.
#pragma once

struct CMathValue;

// PI(): 4 times the arc tangent of 1.
void BuiltinPi(CMathValue* result, int argument_count, CMathValue** arguments);
// TAN(x): a tangent just below 0 (above -1e-10) is given as 0.0.
void BuiltinTan(CMathValue* result, int argument_count, CMathValue** arguments);
// COT(x): 1 / tangent; 0.0 with quality 0 where the tangent is exactly 0.
void BuiltinCot(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSin(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinCos(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinAtan(CMathValue* result, int argument_count, CMathValue** arguments);
// ASIN(x), ACOS(x): an x outside -1..1 is taken as 0 (no failure).
void BuiltinAsin(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinAcos(CMathValue* result, int argument_count, CMathValue** arguments);
