// The two handlers the expression engine itself relies on: the FOR step (handler entry
// 0) and IF (catalogue function 0, handler entry 1).
#pragma once

struct CMathValue;

// Three arguments start, end, step; the caller copies the first-pass flag and the loop
// variable into the result before the call.
void BuiltinForStep(CMathValue* result, int argument_count, CMathValue** arguments);
// The second argument when the first is not 0, else the third (the whole record, quality
// included); else, also without any argument, no value with quality 192.
void BuiltinIf(CMathValue* result, int argument_count, CMathValue** arguments);
