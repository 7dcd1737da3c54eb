// The logic, arithmetic and trigonometric functions through whole expressions: the type
// each gives for each kind of argument, the domain errors (0 or 0.0 with quality 0), the
// edges of 32-bit integers, RAND's shared generator and the FOR step's loop rules.
#include "builtins/builtin_seams.h"
#include "builtins/builtins_runtime.h"
#include "builtins/random_generator.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/value_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::CValueCase;
using test_support::expect_value;
using test_support::to_utf8;

// Its magnitude is one more than most_positive, so negating it has no 32-bit result. The rows with
// 0x80000000 below pin down what each function gives instead.
constexpr int32_t most_negative = std::numeric_limits<int32_t>::min();
constexpr int32_t most_positive = std::numeric_limits<int32_t>::max();
// NaN equals nothing, itself included, so rows expecting it need expect_value's comparison and not
// a plain ==.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

class MathFunctionsTest : public BuiltinFixture {};

TEST_F(MathFunctionsTest, TruthTestsReadRealsButToggleReadsTruncatedIntegers) {
    // A row holds the expression, the result type (1 integer, 2 real), the value and, where it
    // matters, the quality. TRUE(0.7) is 1 because the fraction counts, while TOGGLE(0.7) is 1
    // because 0.7 truncates to 0 first and is then inverted. TOGGLE(2) gives 0, so it is a logical
    // inversion and not a bitwise one.
    const CValueCase cases[] = {
        {u"TRUE(0.7)", 1, 1},      {u"TRUE(0)", 1, 0},        {u"TRUE(-3)", 1, 1},
        {u"TRUE(\"2x\")", 1, 1},   {u"TRUE(\"x\")", 1, 0},    {u"FALSE(0)", 1, 1},
        {u"FALSE(0.7)", 1, 0},     {u"FALSE(\"0\")", 1, 1},   {u"TOGGLE(0.7)", 1, 1},
        {u"TOGGLE(2)", 1, 0},      {u"TOGGLE(0)", 1, 1},      {u"TOGGLE(-0.9)", 1, 1},
        {u"TOGGLE(\"12\")", 1, 0}, {u"TOGGLE(Bad)", 1, 1, 0},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(MathFunctionsTest, AbsKeepsIntegersAndGivesRealsForEverythingElse) {
    set_real(u"R", 5.0);
    // The result type follows the argument's type and not its value. A text is read up to its
    // first unusable character, so "-4abc" counts as -4 and gives the real 4.0.
    const CValueCase cases[] = {
        {u"ABS(-3)", 1, 3},
        {u"ABS(4)", 1, 4},
        {u"ABS(-2.5)", 2, 2.5},
        {u"ABS(R)", 2, 5.0}, // a whole real stays a real
        {u"ABS(\"-4abc\")", 2, 4.0},
        {u"ABS(0x80000000)", 1, most_negative}, // has no positive counterpart
        {u"ABS(-2147483647)", 1, most_positive},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(MathFunctionsTest, ModAndDivTruncateTowardZero) {
    set_real(u"R", 2.0);
    // MOD takes the sign of the dividend, as C's % does: 7 = -3 * -2 + 1, and -2147483648 = 3 *
    // -715827882 - 2. The pair 0x80000000 and -1 needs care in the handler, since plain C++
    // integer division and remainder are undefined there. DIV truncates both operands before
    // dividing, so -7.9 becomes -7 and -7 / 2 gives -3, where rounding down would give -4.
    const CValueCase cases[] = {
        {u"MOD(7, -3)", 1, 1},
        {u"MOD(-7, 3)", 1, -1},
        {u"MOD(7.5, 2)", 2, 1.5},
        {u"MOD(7, R)", 2, 1.0}, // a real divisor makes a real remainder
        {u"MOD(\"7\", 4)", 2, 3.0},
        {u"MOD(5, 0)", 1, 0, 0},
        {u"MOD(5.5, 0)", 2, 0.0, 0},
        {u"MOD(5, 0.0001)", 2, std::fmod(5.0, 0.0001)},
        {u"MOD(0x80000000, -1)", 1, 0},
        {u"MOD(0x80000000, 3)", 1, -2},
        {u"DIV(7.9, 2)", 1, 3},
        {u"DIV(-7.9, 2)", 1, -3},
        {u"DIV(7, -2)", 1, -3},
        {u"DIV(1, 0.5)", 1, 0, 0}, // the divisor truncates to 0
        {u"DIV(1, 0)", 1, 0, 0},
        {u"DIV(\"9x\", \"2\")", 1, 4},
        {u"DIV(0x80000000, -1)", 1, most_negative}, // the quotient wraps around
        {u"DIV(0x80000000, 1)", 1, most_negative},
        {u"DIV(1e20, -1)", 1, -most_positive}, // the dividend saturates first
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(MathFunctionsTest, RoundAndTruncGiveIntegersWithinThirtyTwoBits) {
    // Halves round upward, as floor(x + 0.5) does: 2.5 gives 3 but -2.5 gives -2. The functions
    // part ways outside the range: ROUND gives most_negative on either side, while TRUNC stops at
    // the nearer limit, so 1e20 gives most_positive.
    const CValueCase cases[] = {
        {u"ROUND(2.5)", 1, 3},
        {u"ROUND(-2.5)", 1, -2},
        {u"ROUND(-2.6)", 1, -3},
        {u"ROUND(2.4)", 1, 2},
        {u"ROUND(-0.4)", 1, 0},
        {u"ROUND(7)", 1, 7},
        {u"ROUND(\"3.5abc\")", 1, 4},
        {u"ROUND(2147483647.4)", 1, most_positive},
        {u"ROUND(2147483647.5)", 1, most_negative}, // rounds to 2^31, beyond the range
        {u"ROUND(-2147483648.4)", 1, most_negative},
        {u"ROUND(-2147483649.5)", 1, most_negative},
        {u"ROUND(1e300)", 1, most_negative},
        {u"ROUND(-1e300)", 1, most_negative},
        {u"TRUNC(7.9)", 1, 7},
        {u"TRUNC(-7.9)", 1, -7},
        {u"TRUNC(1e20)", 1, most_positive},
        {u"TRUNC(-1e20)", 1, most_negative},
        {u"TRUNC(\"12.9abc\")", 1, 12},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
    // Nor has NaN an integer: it counts as beyond the range.
    const CBuiltinOutcome outcome = call(6, {real(nan_value)});
    // The first string only labels the case, because the outcome came from calling function 6
    // directly with a NaN argument.
    expect_value(outcome, {u"ROUND(NaN)", 1, most_negative}, "ROUND(NaN)");
}

TEST_F(MathFunctionsTest, RootsPowersAndLogarithmsFailOnlyWhereTheyAreUndefined) {
    // A domain error gives 0.0 with quality 0, as for LOG(0). Overflow is no such error: EXP(1000)
    // and POW(10, 400) give HUGE_VAL, and their rows carry no bad quality.
    const CValueCase cases[] = {
        {u"SQRT(16)", 2, 4.0},
        {u"SQRT(0)", 2, 0.0},
        {u"SQRT(-1)", 2, 0.0, 0},
        {u"SQRT(\"2\")", 2, std::sqrt(2.0)},
        {u"POW(2, 10)", 2, 1024.0},
        {u"POW(2, -1)", 2, 0.5},
        {u"POW(-1, 0.5)", 2, nan_value}, // no domain check: quality stays good
        {u"POW(10, 400)", 2, HUGE_VAL},
        {u"EXP(0)", 2, 1.0},
        {u"EXP(1)", 2, std::exp(1.0)},
        {u"EXP(1000)", 2, HUGE_VAL},
        {u"LOG(1)", 2, 0.0},
        {u"LOG(10)", 2, std::log(10.0)},
        {u"LOG(0)", 2, 0.0, 0},
        {u"LOG(-1)", 2, 0.0, 0},
        {u"LOG10(1000)", 2, 3.0},
        {u"LOG10(0.01)", 2, -2.0},
        {u"LOG10(0)", 2, 0.0, 0},
        {u"LOG10(-5)", 2, 0.0, 0},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(MathFunctionsTest, TrigonometricFunctionsOnRadians) {
    // atan(1) is a quarter of pi, so this needs no M_PI, which standard C++ does not define.
    const double pi = 4.0 * std::atan(1.0);
    // ASIN and ACOS replace an argument outside -1..1 by 0, so ASIN(2) is asin(0) = 0 and ACOS(2)
    // is acos(0) = pi / 2, neither marked bad. COT(0) does count as an error. The TAN rows place
    // the cut-off to 0 between -1e-9, which still gives its tangent, and -1e-12, which does not.
    const CValueCase cases[] = {
        {u"PI()", 2, pi},
        {u"SIN(0)", 2, 0.0},
        {u"SIN(1)", 2, std::sin(1.0)},
        {u"COS(0)", 2, 1.0},
        {u"COS(2.5)", 2, std::cos(2.5)},
        {u"TAN(1)", 2, std::tan(1.0)},
        {u"TAN(-1e-12)", 2, 0.0}, // a tangent just below 0 is given as 0
        {u"TAN(-1e-9)", 2, std::tan(-1e-9)},
        {u"TAN(-1)", 2, std::tan(-1.0)},
        {u"COT(1)", 2, 1.0 / std::tan(1.0)},
        {u"COT(0)", 2, 0.0, 0},
        {u"ATAN(1)", 2, std::atan(1.0)},
        {u"ASIN(1)", 2, std::asin(1.0)},
        {u"ASIN(2)", 2, 0.0}, // outside -1..1 the argument is taken as 0
        {u"ASIN(-1.5)", 2, 0.0},
        {u"ACOS(1)", 2, 0.0},
        {u"ACOS(2)", 2, std::acos(0.0)},
        {u"ACOS(-2)", 2, pi / 2},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(MathFunctionsTest, AnArgumentOfBadQualityStillComputesAndMarksTheResult) {
    // The last argument is the quality. The value -9 is still used, so MOD(Bad, 4) gives -1, and
    // SQRT(ABS(Bad)) shows the bad quality passing through a nested call.
    set_integer(u"Bad", -9, 0);
    const CValueCase cases[] = {
        {u"ABS(Bad)", 1, 9, 0},
        {u"MOD(Bad, 4)", 1, -1, 0},
        {u"SQRT(ABS(Bad))", 2, 3.0, 0},
    };
    for (const CValueCase& c : cases)
        expect_value(evaluate(c.expression), c);
}

TEST_F(MathFunctionsTest, RandDrawsFromTheRoomsGeneratorInSteps) {
    // The room's generator, seeded at start-up, is the one sequence behind every call.
    BuiltinsRuntime().m_random.seed(1);
    // A second generator with the same seed predicts the room's sequence. The two stay in step
    // only while each RAND() draws exactly one number.
    CRandomGenerator same(1);
    for (int i = 0; i < 3; ++i) {
        const CBuiltinOutcome outcome = evaluate(u"RAND()");
        EXPECT_EQ(outcome.type(), 2);
        // Exact equality holds because both sides divide the same drawn number by the same
        // constant.
        EXPECT_EQ(outcome.real(), same.next() / 32767.0) << i;
        EXPECT_EQ(outcome.quality(), 192);
    }
    for (int i = 0; i < 1000; ++i) {
        const double drawn = evaluate(u"RAND()").real();
        // ASSERT ends the test at the first bad draw instead of reporting up to a thousand.
        ASSERT_GE(drawn, 0.0);
        ASSERT_LE(drawn, 1.0);
    }
}

// The FOR step as the worksheet executor calls it: the record carries the first-pass
// flag and the loop tag in, and the loop's end out.
TEST_F(MathFunctionsTest, TheForStepWrapsIntegersAndEndsOnlyPastTheEnd) {
    struct Case {
        const char* label;
        CMathValue start, end, step;
        int first_pass;
        double current; // the loop tag's value before the step
        int32_t type;
        double value;
        int ended;
    };
    // The step is added to the tag's current value and the sum is then compared with the end: 6 -
    // 2 = 4 is past 5 when counting down, so the loop ends, while 3 + 2 = 5 only reaches the end
    // and goes on. On the first pass the start value is given and the tag's 7.0 is ignored.
    const Case cases[] = {
        {"integers wrap around", integer(0), integer(most_positive), integer(1), 0, most_positive,
         1, most_negative, 0},
        {"a value equal to the end goes on", integer(0), integer(5), integer(2), 0, 3, 1, 5, 0},
        {"a step of 0 never ends", integer(0), integer(5), integer(0), 0, 5, 1, 5, 0},
        {"counting down", integer(9), integer(5), integer(-2), 0, 6, 1, 4, 1},
        {"one real makes a real loop", integer(0), integer(2), real(0.5), 0, 1.0, 2, 1.5, 0},
        {"real first pass", real(0.25), integer(2), integer(1), 1, 7.0, 2, 0.25, 0},
        {"a text start makes a real loop", text(u"1.5"), integer(2), integer(1), 1, 0.0, 2, 1.5, 0},
        {"a real loop counting down", real(2.0), real(0.0), real(-1.5), 0, 1.0, 2, -0.5, 1},
    };
    for (const Case& c : cases) {
        // The cast loses nothing, since a double holds every 32-bit integer exactly.
        if (c.type == 1)
            set_integer(u"I", static_cast<int32_t>(c.current));
        const CVar loop_tag = var(c.type == 1 ? u"I" : u"R");
        if (c.type == 2)
            set_real(u"R", c.current);
        // The record is filled with values the handler has to replace: 12345 is no expected
        // result, and the 7 in loop_ended is neither 0 nor 1, so a field left unwritten fails the
        // checks.
        CMathValue result = integer(12345);
        result.first_pass = c.first_pass;
        result.loop_variable = loop_tag;
        result.loop_ended = 7;
        CMathValue arguments[] = {c.start, c.end, c.step};
        CMathValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2]};
        // Entry 0 is called directly because the test must set input fields of the result record
        // itself, which the arguments do not carry.
        BuiltinHandlerTable[0](&result, 3, pointers);
        EXPECT_EQ(result.type, c.type) << c.label;
        // MTGetReal lets one comparison serve both types, with integer results compared as
        // doubles.
        EXPECT_EQ(MTGetReal(&result), c.value) << c.label;
        EXPECT_EQ(result.loop_ended, c.ended) << c.label;
        EXPECT_EQ(result.quality, 192) << c.label;
    }
}

} // namespace
