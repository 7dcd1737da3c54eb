// AVG, MIN and MAX of the expression language, over a list of values or over the elements
// of an array tag.
//
// List form (at least one argument, the first not a text or a text beginning with a
// decimal digit): with integers (type 1) only, MIN and MAX give an integer and AVG sums
// in 32-bit arithmetic; with any other argument every value is read as a real. Without
// arguments: MIN and MAX 0, AVG 0.0, with quality 0.
//
// Array form ("name", count, optional skip value): count elements from the element the
// name gives (one for a count of 1 or less), read as reals, leaving out those equal to the
// skip value; the result is real. A name that does not resolve, a range beyond the array
// or a range of skipped elements only gives 0.0 with quality 0.
#pragma once

struct CMathValue;

void BuiltinAvg(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinMin(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinMax(CMathValue* result, int argument_count, CMathValue** arguments);
