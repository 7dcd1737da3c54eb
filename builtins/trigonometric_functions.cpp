// The trigonometric functions: each reads its argument as a real and gives a real.
#include "builtins/trigonometric_functions.h"

#include "builtins/builtin_helpers.h"

#include <cmath>

namespace {

// The functions' own edges, applied to the argument or the value computed.
double tangent(double angle) {
    // Rounding makes the tangent of pi about -1.2e-16, which becomes 0.0 here. A tiny positive
    // value is kept, and so is -1e-10 itself, since the comparison is strict.
    const double value = std::tan(angle);
    return value > -1e-10 && value < 0.0 ? 0.0 : value;
}
// An argument outside the functions' domain is replaced by 0 rather than failing.
double within_unit_range(double value) {
    // ACOS(2) thus gives acos(0), about 1.5708. A NaN fails both comparisons and passes through
    // unchanged.
    return value < -1.0 || value > 1.0 ? 0.0 : value;
}
double arc_sine(double value) {
    return std::asin(within_unit_range(value));
}
double arc_cosine(double value) {
    return std::acos(within_unit_range(value));
}
double sine(double angle) {
    return std::sin(angle);
}
double cosine(double angle) {
    return std::cos(angle);
}
double arc_tangent(double value) {
    return std::atan(value);
}

// The shared body of the one-argument functions. The computation is a template argument, so each
// handler is its own instance with the plain handler signature.
template <double (*Compute)(double)>
void real_function(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero_real(result);
    set_real_result(result, Compute(argument_real(*arguments[0])));
}

} // namespace

void BuiltinPi(CMathValue* result, int, CMathValue**) {
    // The arc tangent of 1 is pi / 4. Arguments are ignored, not refused.
    set_real_result(result, 4.0 * std::atan(1.0));
}

void BuiltinTan(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<tangent>(result, argument_count, arguments);
}

void BuiltinCot(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero_real(result);
    // Uses the plain tangent, not tangent() above, so a tiny negative value is not turned into 0:
    // at pi the result is a huge negative number, not a failure.
    const double value = std::tan(argument_real(*arguments[0]));
    // Keeps the division below from dividing by zero, as for COT(0).
    if (value == 0.0)
        return fail_with_zero_real(result);
    set_real_result(result, 1.0 / value);
}

void BuiltinSin(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<sine>(result, argument_count, arguments);
}

void BuiltinCos(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<cosine>(result, argument_count, arguments);
}

void BuiltinAtan(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<arc_tangent>(result, argument_count, arguments);
}

void BuiltinAsin(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<arc_sine>(result, argument_count, arguments);
}

void BuiltinAcos(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<arc_cosine>(result, argument_count, arguments);
}
