// AVG, MIN and MAX: one walk over the values for all three, kept apart only by what they
// do with each value taken.
#include "builtins/aggregate_functions.h"

#include "builtins/builtin_helpers.h"
#include "exports/vx.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace {

enum class CAggregate { average, least, greatest };

// Whether the call names an array tag rather than listing values.
bool is_array_form(int argument_count, CMathValue** arguments) {
    if (argument_count < 1 || arguments == nullptr || !is_text(*arguments[0]))
        return false;
    const std::u16string_view name = text_argument(*arguments[0]);
    return name.empty() || name.front() < u'0' || name.front() > u'9';
}

// The running result over the values taken so far, integers or reals. The kind is a
// template argument so that the loops over the values carry no test of it.
template <CAggregate Kind, class Number> class CRunningAggregate {
public:
    void take(Number value) {
        if constexpr (Kind == CAggregate::average)
            value_ = add(value_, value); // a sum starts from 0
        else if (taken_ == 0)
            value_ = value;
        else if constexpr (Kind == CAggregate::least)
            value_ = std::min(value_, value);
        else
            value_ = std::max(value_, value);
        ++taken_;
    }

    int taken() const { return taken_; }
    Number value() const { return value_; }
    // The mean of the values taken (at least one).
    double mean() const { return static_cast<double>(value_) / taken_; }

private:
    // Integer sums wrap around in 32 bits.
    static Number add(Number a, Number b) {
        if constexpr (std::is_same_v<Number, int32_t>)
            return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
        else
            return a + b;
    }

    Number value_{};
    int taken_ = 0;
};

// AVG's mean, or the least or greatest value, as a real.
template <CAggregate Kind, class Number>
double real_outcome(const CRunningAggregate<Kind, Number>& aggregate) {
    if constexpr (Kind == CAggregate::average)
        return aggregate.mean();
    else
        return static_cast<double>(aggregate.value());
}

template <CAggregate Kind>
void list_form(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 1 || arguments == nullptr) {
        if constexpr (Kind == CAggregate::average)
            return fail_with_zero_real(result);
        else
            return fail_with_zero(result);
    }
    // Integers while every argument is one; at the first that is not, all over as reals.
    CRunningAggregate<Kind, int32_t> integers;
    while (integers.taken() < argument_count && is_integer(*arguments[integers.taken()]))
        integers.take(arguments[integers.taken()]->payload.integer);
    if (integers.taken() == argument_count) {
        if constexpr (Kind == CAggregate::average)
            return set_real_result(result, integers.mean());
        else
            return set_integer_result(result, integers.value());
    }
    CRunningAggregate<Kind, double> aggregate;
    for (int i = 0; i < argument_count; ++i)
        aggregate.take(argument_real(*arguments[i]));
    set_real_result(result, real_outcome(aggregate));
}

// Out of line, so that the list form, called once per evaluation of an expression, does
// not pay for the registers the walk over an array needs.
template <CAggregate Kind>
[[gnu::noinline]] void array_form(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 2)
        return fail_with_zero_real(result);
    CTagArrayWalk walk;
    if (!walk.open(*arguments[0]))
        return fail_with_zero_real(result);
    const int count = std::max(argument_integer(*arguments[1]), 1);
    // count() is 0 when the start element lies outside the array.
    if (count > walk.count() || !walk.holds(walk.start() + count - 1))
        return fail_with_zero_real(result);
    const CMathValue* skip_argument = optional_argument(argument_count, arguments, 2);
    const double skip = skip_argument != nullptr ? argument_real(*skip_argument) : 0.0;
    CRunningAggregate<Kind, double> aggregate;
    for (int i = 0; i < count; ++i) {
        const CVar element = walk.element(i);
        double value = 0.0;
        VXReadDoubleExt(&element, &value, nullptr, nullptr);
        if (skip_argument != nullptr && value == skip)
            continue;
        aggregate.take(value);
    }
    if (aggregate.taken() == 0)
        return fail_with_zero_real(result);
    set_real_result(result, real_outcome(aggregate));
}

template <CAggregate Kind>
void aggregate(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (is_array_form(argument_count, arguments))
        return array_form<Kind>(result, argument_count, arguments);
    list_form<Kind>(result, argument_count, arguments);
}

} // namespace

void BuiltinAvg(CMathValue* result, int argument_count, CMathValue** arguments) {
    aggregate<CAggregate::average>(result, argument_count, arguments);
}

void BuiltinMin(CMathValue* result, int argument_count, CMathValue** arguments) {
    aggregate<CAggregate::least>(result, argument_count, arguments);
}

void BuiltinMax(CMathValue* result, int argument_count, CMathValue** arguments) {
    aggregate<CAggregate::greatest>(result, argument_count, arguments);
}
