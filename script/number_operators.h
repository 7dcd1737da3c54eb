// The operators of the expression language on numbers (values that are no text), as the
// executor's walk and its plans apply them: integers wrap to 32 bits, an operator on an
// integer and a real works on reals, comparisons of reals round both to six decimals.
//
//   CNumberSlot left{1, 192, 7, 7.0}, right{1, 192, 2, 2.0};
//   apply_arithmetic<OpSubtract>(left, right);        // left is the integer 5
//   CNumberResult out;
//   apply_number_operator(OpLess, number_of(left), number_of(right), out);
#pragma once

#include "platform/text.h"
#include "script/expression_executor.h"
#include "script/expression_tokens.h"
#include "script/math_conversions.h"

#include <cstdint>

inline constexpr uint16_t good_quality = 192;

// The operation of each operator token code below 256, 0 for a code that is none.
struct COperatorTable {
    int operation[256] = {};
    constexpr COperatorTable() {
        const int pairs[][2] = {
            {TokNegate, OpNegate},
            {TokGreaterOrEqual, OpGreaterOrEqual},
            {TokLessOrEqual, OpLessOrEqual},
            {TokNotEqual, OpNotEqual},
            {TokNot, OpNot},
            {TokAnd, OpAnd},
            {TokOr, OpOr},
            {TokXor, OpXor},
            {TokMultiply, OpMultiply},
            {TokDivide, OpDivide},
            {TokAdd, OpAdd},
            {TokSubtract, OpSubtract},
            {TokBitAnd, OpBitAnd},
            {TokBitOr, OpBitOr},
            {TokBitXor, OpBitXor},
            {TokGreater, OpGreater},
            {TokLess, OpLess},
            {TokEqual, OpEqual},
            {TokShiftRight, OpShiftRight},
            {TokShiftLeft, OpShiftLeft},
            {TokComplement, OpComplement},
        };
        for (const auto& pair : pairs)
            operation[pair[0]] = pair[1];
    }
};
inline constexpr COperatorTable operator_table;

// The operation of an operator token, 0 for a code that is none.
inline int operation_of_token(int code) {
    return code >= 0 && code < 256 ? operator_table.operation[code] : 0;
}

inline bool is_unary(int operation) {
    return operation == OpNegate || operation == OpNot || operation == OpComplement;
}

// A number of the executor's stack: type 1 (an integer, which carries its real as well,
// so that mixed arithmetic needs no conversion) or 2 (a real), and its quality.
struct CNumberSlot {
    int32_t type;
    uint16_t quality;
    int32_t integer;
    double real;
};

// The numeric view of a value that is no text: kind 1 an integer (types 0 and 1), 2 a
// real, 0 any other type (no value), which reads as 0 and 0.0.
struct CNumber {
    int kind;
    int32_t integer;
    double real;
};

[[gnu::always_inline]] inline CNumber number_of(const CNumberSlot& slot) {
    return CNumber{slot.type, slot.integer, slot.real};
}

// A stack number as a whole value: its type and payload, no FOR state, the quality given.
[[gnu::always_inline]] inline void store_number(CMathValue& result, const CNumberSlot& value,
                                                uint16_t quality) {
    result.type = value.type;
    if (value.type == 2)
        result.payload.real = value.real;
    else
        result.payload.integer = value.integer;
    result.first_pass = 0;
    result.loop_ended = 0;
    result.loop_variable = CVar{};
    result.quality = quality;
}

// MathInteger and MathReal of the value.
[[gnu::always_inline]] inline int32_t integer_of(const CNumber& number) {
    return number.kind == 1 ? number.integer
                            : (number.kind == 2 ? platform::real_to_int32(number.real) : 0);
}
[[gnu::always_inline]] inline double real_of(const CNumber& number) {
    return number.kind == 1 ? static_cast<double>(number.integer)
                            : (number.kind == 2 ? number.real : 0.0);
}

inline int32_t wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// A real as "%f" writes it (six decimals) and wcstod reads it back.
double six_decimals(double value);

// Whether a comparison operator holds for an order of -1 (less), 0 (equal) or 1; an
// order of 2 (unordered, NaN) holds for none but "<>".
bool comparison_holds(int operation, int order);

// The order of two numbers: as integers when both are, else as reals rounded to six
// decimals; 2 when unordered.
int compare_numbers(const CNumber& left, const CNumber& right);

// An operator on numbers; the result is a number. False for a division by zero (the
// result then the real 0.0), which the caller reports.
struct CNumberResult {
    bool integer;
    int32_t integer_value;
    double real_value;
};
bool apply_number_operator(int operation, const CNumber& left, const CNumber& right,
                           CNumberResult& out);

// One of the four arithmetic operators on two stack numbers, the result's type and value
// in place of the left one (its quality left as it is). The caller has made sure that a
// division does not divide by zero.
template <int Operation>
[[gnu::always_inline]] inline void apply_arithmetic_value(CNumberSlot& left,
                                                          const CNumberSlot& right) {
    static_assert(Operation == OpAdd || Operation == OpSubtract || Operation == OpMultiply ||
                  Operation == OpDivide);
    if (Operation != OpDivide && left.type == 1 && right.type == 1) {
        const int64_t a = left.integer;
        const int64_t b = right.integer;
        left.integer = wrap(Operation == OpAdd ? a + b : Operation == OpSubtract ? a - b : a * b);
        left.real = static_cast<double>(left.integer);
    } else {
        const double a = left.real;
        const double b = right.real;
        left.real = Operation == OpAdd        ? a + b
                    : Operation == OpSubtract ? a - b
                    : Operation == OpMultiply ? a * b
                                              : a / b;
        left.type = 2;
    }
}

// The same with the result's quality: 192 when both are good, else 0.
template <int Operation>
[[gnu::always_inline]] inline void apply_arithmetic(CNumberSlot& left, const CNumberSlot& right) {
    apply_arithmetic_value<Operation>(left, right);
    left.quality = IsGoodQuality(left.quality & right.quality) ? good_quality : 0;
}

// Negation of a stack number in place: an integer wraps (-INT_MIN is INT_MIN).
[[gnu::always_inline]] inline void apply_negation(CNumberSlot& value) {
    if (value.type == 1) {
        value.integer = wrap(-int64_t{value.integer});
        value.real = static_cast<double>(value.integer);
    } else {
        value.real = -value.real;
    }
    value.quality = IsGoodQuality(value.quality) ? good_quality : 0;
}

// An operator other than the four, or one of them in general, on stack numbers, the
// result in place of the left one (the only one for a unary operator). False for a
// division by zero, whose result is the real 0.0 of quality 0.
[[gnu::always_inline]] inline bool apply_operator_in_place(int operation, CNumberSlot& left,
                                                           const CNumberSlot& right) {
    CNumberResult number{};
    const bool divided =
        apply_number_operator(operation, number_of(left), number_of(right), number);
    const uint16_t quality =
        divided && IsGoodQuality(left.quality) && IsGoodQuality(right.quality) ? good_quality : 0;
    left.type = number.integer ? 1 : 2;
    left.integer = number.integer_value;
    left.real = number.integer ? static_cast<double>(number.integer_value) : number.real_value;
    left.quality = quality;
    return divided;
}
