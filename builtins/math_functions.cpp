// The logic and arithmetic functions. Integer arithmetic that could leave 32 bits (the
// most negative value negated or divided by -1) is done in unsigned 32-bit arithmetic,
// and a real is converted to an integer only after its range has been checked.
#include "builtins/math_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/builtins_runtime.h"
#include "builtins/random_generator.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Evaluates arithmetic on script values, choosing integer or real results by the types of the
// arguments where a function supports both. Each function checks its argument count first, and
// those with a restricted domain then test it before computing. The one-argument real functions
// share a template that takes the computation as a parameter and turns its failure flag into a
// zero result. Apart from the random numbers, which advance a generator held by the runtime,
// nothing here keeps state between calls.
constexpr int32_t most_negative = std::numeric_limits<int32_t>::min();

// -value in 32-bit arithmetic: the most negative value stays as it is.
int32_t wrapping_negation(int32_t value) {
    // For -2147483648 the unsigned subtraction gives 2147483648, whose bits are those of the same
    // negative number; a signed negation would overflow, which is undefined.
    return static_cast<int32_t>(0u - static_cast<uint32_t>(value));
}

// A function of one real argument giving a real: the shape of most of this file.
template <double (*Compute)(double, bool& failed)>
void real_function(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero_real(result);
    // Starts as false because a computation without a restricted domain never touches it.
    bool failed = false;
    const double value = Compute(argument_real(*arguments[0]), failed);
    if (failed)
        return fail_with_zero_real(result);
    set_real_result(result, value);
}

double square_root(double value, bool& failed) {
    // NaN is not below 0.0, so it passes the test and comes out as NaN rather than as a failure.
    failed = value < 0.0;
    return failed ? 0.0 : std::sqrt(value);
}
double natural_logarithm(double value, bool& failed) {
    // Zero is refused as well as negatives, since its logarithm would be minus infinity.
    failed = value <= 0.0;
    return failed ? 0.0 : std::log(value);
}
double decimal_logarithm(double value, bool& failed) {
    failed = value <= 0.0;
    return failed ? 0.0 : std::log10(value);
}
// The unused flag keeps the signature that the template parameter requires. A large argument such
// as 1000 overflows to infinity and is returned as a normal result.
double exponential(double value, bool&) {
    return std::exp(value);
}

} // namespace

void BuiltinTrue(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero(result);
    // Compared as a real, so 0.5 counts as true. NaN differs from 0.0 and gives 1 here and 0 in
    // BuiltinFalse.
    set_integer_result(result, argument_real(*arguments[0]) != 0.0 ? 1 : 0);
}

void BuiltinFalse(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero(result);
    set_integer_result(result, argument_real(*arguments[0]) == 0.0 ? 1 : 0);
}

void BuiltinToggle(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero(result);
    // Works on the truncated integer: 0.5 becomes 0 and toggles to 1, although BuiltinTrue also
    // gives 1 for it.
    set_integer_result(result, argument_integer(*arguments[0]) == 0 ? 1 : 0);
}

void BuiltinAbs(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero(result);
    const CMathValue& value = *arguments[0];
    if (is_integer(value)) {
        const int32_t integer = value.payload.integer;
        // An integer stays an integer: -5 gives 5 without passing through a real.
        return set_integer_result(result, integer < 0 ? wrapping_negation(integer) : integer);
    }
    set_real_result(result, std::fabs(argument_real(value)));
}

void BuiltinMod(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2))
        return fail_with_zero(result);
    const CMathValue& dividend = *arguments[0];
    const CMathValue& divisor = *arguments[1];
    // One real argument is enough to send both through the fmod branch below.
    if (is_integer(dividend) && is_integer(divisor)) {
        const int32_t a = dividend.payload.integer;
        const int32_t b = divisor.payload.integer;
        if (b == 0)
            return fail_with_zero(result);
        // The most negative value divided by -1 leaves nothing over, but the machine's
        // division traps on it.
        if (b == -1)
            return set_integer_result(result, 0);
        // The sign follows the dividend: -7 and 3 give -1, while 7 and -3 give 1.
        return set_integer_result(result, a % b);
    }
    const double b = argument_real(divisor);
    // Tested because fmod by zero gives NaN; here the result is a real zero, unlike the integer
    // branch above.
    if (b == 0.0)
        return fail_with_zero_real(result);
    set_real_result(result, std::fmod(argument_real(dividend), b));
}

void BuiltinDiv(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2))
        return fail_with_zero(result);
    // Both arguments are truncated before dividing, so 7.9 and 2.9 give 7 / 2 = 3, and a divisor
    // of 0.5 counts as zero.
    const int32_t a = argument_integer(*arguments[0]);
    const int32_t b = argument_integer(*arguments[1]);
    if (b == 0)
        return fail_with_zero(result);
    // -2147483648 / -1 wraps around to itself, as 32-bit negation does.
    if (b == -1)
        return set_integer_result(result, wrapping_negation(a));
    set_integer_result(result, a / b);
}

void BuiltinRound(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero(result);
    const CMathValue& value = *arguments[0];
    if (is_integer(value))
        return set_integer_result(result, value.payload.integer);
    const double real = argument_real(value);
    // 2.5 becomes 3.0 and gives 3; -2.5 becomes -2.999999 and gives -2; -2.6 becomes -3.099999 and
    // gives -3. The unequal offsets are what send negative halves toward zero.
    const double rounded = std::trunc(real >= 0.0 ? real + 0.5 : real - 0.499999);
    // NaN fails both tests and counts as out of range.
    const bool fits = rounded >= static_cast<double>(most_negative) &&
                      rounded <= static_cast<double>(std::numeric_limits<int32_t>::max());
    // The range test must come before the cast, since converting a real outside the 32-bit range
    // is undefined.
    set_integer_result(result, fits ? static_cast<int32_t>(rounded) : most_negative);
}

void BuiltinTrunc(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero(result);
    set_integer_result(result, argument_integer(*arguments[0]));
}

void BuiltinSqrt(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<square_root>(result, argument_count, arguments);
}

void BuiltinPow(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2))
        return fail_with_zero_real(result);
    // Nothing is filtered: a negative base with a fractional exponent gives NaN, and 0 with a
    // negative exponent gives infinity.
    set_real_result(result, std::pow(argument_real(*arguments[0]), argument_real(*arguments[1])));
}

void BuiltinExp(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<exponential>(result, argument_count, arguments);
}

void BuiltinLog(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<natural_logarithm>(result, argument_count, arguments);
}

void BuiltinLog10(CMathValue* result, int argument_count, CMathValue** arguments) {
    real_function<decimal_logarithm>(result, argument_count, arguments);
}

void BuiltinRand(CMathValue* result, int, CMathValue**) {
    const int number = BuiltinsRuntime().m_random.next();
    // The conversion to double makes this a real division; both ends can occur, 0 giving 0.0 and
    // 32767 giving 1.0.
    set_real_result(result, static_cast<double>(number) / CRandomGenerator::largest);
}
