// The operators of the expression language on numbers (see number_operators.h).
#include "script/number_operators.h"

#include <charconv>
#include <cmath>

// Evaluates one operator on numbers that are integers (kind 1) or reals. apply_number_operator
// computes sums, differences and products in integers when both operands are integers, otherwise
// in reals; division gives a real in either case. Comparisons are its default case:
// compare_numbers reduces the operands to an order of -1, 0, 1 or 2, and comparison_holds tests
// that order. Reals that lie close together are compared after six_decimals has written them with
// six places and read them back, so 0.0000004 equals 0.
double six_decimals(double value) {
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc())
        return value;
    double read = 0.0;
    const auto parsed = std::from_chars(text, written.ptr, read);
    return parsed.ec == std::errc() ? read : value;
}

// Order 2 means that the operands have no order, as with NaN; then only OpNotEqual holds. An
// operation outside these six gives false.
bool comparison_holds(int operation, int order) {
    switch (operation) {
    case OpEqual:
        return order == 0;
    case OpNotEqual:
        return order != 0;
    case OpLess:
        return order == -1;
    case OpGreater:
        return order == 1;
    case OpLessOrEqual:
        return order == -1 || order == 0;
    case OpGreaterOrEqual:
        return order == 1 || order == 0;
    default:
        return false;
    }
}

// Rounding keeps the order, so equal reals are equal and reals far enough
// apart (more than two millionths, where a double still tells millionths apart) keep
// their order without the rounding's text round trip.
int compare_numbers(const CNumber& left, const CNumber& right) {
    if (left.kind == 1 && right.kind == 1)
        return left.integer < right.integer ? -1 : (left.integer > right.integer ? 1 : 0);
    const double a = real_of(left);
    const double b = real_of(right);
    if (a == b)
        return 0;
    constexpr double exact_range = 1e9;
    constexpr double apart = 2e-6;
    // Closer pairs need the rounding: 0.0000006 and 0.0000004 become 0.000001 and 0, so the order
    // is 1. NaN and infinity fail the range test and go there as well.
    if (std::fabs(a) < exact_range && std::fabs(b) < exact_range) {
        if (b - a > apart)
            return -1;
        if (a - b > apart)
            return 1;
    }
    const double rounded_a = six_decimals(a);
    const double rounded_b = six_decimals(b);
    if (rounded_a < rounded_b)
        return -1;
    if (rounded_a > rounded_b)
        return 1;
    // NaN is the value that reaches the 2, because it is neither less than, greater than nor equal
    // to anything.
    return rounded_a == rounded_b ? 0 : 2;
}

bool apply_number_operator(int operation, const CNumber& left, const CNumber& right,
                           CNumberResult& out) {
    const bool integers = left.kind == 1 && right.kind == 1;
    // Only the member that matches the flag is written; the other keeps its former content, so a
    // reader has to look at out.integer first.
    const auto set_integer = [&out](int32_t value) {
        out.integer = true;
        out.integer_value = value;
    };
    const auto set_real = [&out](double value) {
        out.integer = false;
        out.real_value = value;
    };
    switch (operation) {
    case OpNegate:
        // 64 bits hold the negation of -2147483648, which 32 bits cannot. The sums, differences
        // and products below are widened before wrap for the same reason.
        if (left.kind == 1)
            set_integer(wrap(-int64_t{left.integer}));
        else
            set_real(-real_of(left));
        return true;
    case OpNot:
        set_integer(left.kind == 1 ? left.integer == 0 : real_of(left) == 0.0);
        return true;
    case OpComplement:
        set_integer(~integer_of(left));
        return true;
    case OpAdd:
        if (integers)
            set_integer(wrap(int64_t{left.integer} + right.integer));
        else
            set_real(real_of(left) + real_of(right));
        return true;
    case OpSubtract:
        if (integers)
            set_integer(wrap(int64_t{left.integer} - right.integer));
        else
            set_real(real_of(left) - real_of(right));
        return true;
    case OpMultiply:
        if (integers)
            set_integer(wrap(int64_t{left.integer} * right.integer));
        else
            set_real(real_of(left) * real_of(right));
        return true;
    case OpDivide: {
        const double divisor = real_of(right);
        // The one case that returns false, though `out` still gets a real 0.0. Negative zero
        // counts as zero here too.
        if (divisor == 0.0) {
            set_real(0.0);
            return false;
        }
        set_real(real_of(left) / divisor);
        return true;
    }
    case OpBitAnd:
        set_integer(integer_of(left) & integer_of(right));
        return true;
    case OpBitOr:
        set_integer(integer_of(left) | integer_of(right));
        return true;
    case OpBitXor:
        set_integer(integer_of(left) ^ integer_of(right));
        return true;
    case OpShiftRight:
        // The unsigned shift fills with zeros, so -1 shifted right by 28 gives 15. The mask keeps
        // the count within 0 to 31, where the shift is defined; a count of 33 shifts by 1.
        set_integer(static_cast<int32_t>(static_cast<uint32_t>(integer_of(left)) >>
                                         (integer_of(right) & 31)));
        return true;
    case OpShiftLeft:
        set_integer(static_cast<int32_t>(static_cast<uint32_t>(integer_of(left))
                                         << (integer_of(right) & 31)));
        return true;
    case OpAnd:
    case OpOr:
    case OpXor: {
        // Reals are tested without truncation, so 0.5 counts as true.
        const bool a = integers ? left.integer != 0 : real_of(left) != 0.0;
        const bool b = integers ? right.integer != 0 : real_of(right) != 0.0;
        set_integer(operation == OpAnd ? (a && b) : (operation == OpOr ? (a || b) : a != b));
        return true;
    }
    // An operation that is no comparison either also ends here and gives the integer 0 with a true
    // return.
    default: {
        const int order = compare_numbers(left, right);
        set_integer(comparison_holds(operation, order) ? 1 : 0);
        return true;
    }
    }
}
