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

bool all_integers(int argument_count, CMathValue** arguments) {
    for (int i = 0; i < argument_count; ++i)
        if (!is_integer(*arguments[i]))
            return false;
    return true;
}

// The running result over the values taken so far, integers or reals.
template <class Number> class CRunningAggregate {
public:
    explicit CRunningAggregate(CAggregate kind) : kind_(kind) {}

    void take(Number value) {
        if (taken_ == 0)
            value_ = value;
        else if (kind_ == CAggregate::least)
            value_ = std::min(value_, value);
        else if (kind_ == CAggregate::greatest)
            value_ = std::max(value_, value);
        else
            value_ = add(value_, value);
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

    CAggregate kind_;
    Number value_{};
    int taken_ = 0;
};

void list_form(CAggregate kind, CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 1 || arguments == nullptr)
        return kind == CAggregate::average ? fail_with_zero_real(result) : fail_with_zero(result);
    if (all_integers(argument_count, arguments)) {
        CRunningAggregate<int32_t> aggregate(kind);
        for (int i = 0; i < argument_count; ++i)
            aggregate.take(arguments[i]->payload.integer);
        if (kind == CAggregate::average)
            return set_real_result(result, aggregate.mean());
        return set_integer_result(result, aggregate.value());
    }
    CRunningAggregate<double> aggregate(kind);
    for (int i = 0; i < argument_count; ++i)
        aggregate.take(MTGetReal(arguments[i]));
    set_real_result(result, kind == CAggregate::average ? aggregate.mean() : aggregate.value());
}

void array_form(CAggregate kind, CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 2)
        return fail_with_zero_real(result);
    CTagArrayWalk walk;
    if (!walk.open(*arguments[0]))
        return fail_with_zero_real(result);
    const int count = std::max(MTGetInteger(arguments[1]), 1);
    // count() is 0 when the start element lies outside the array.
    if (count > walk.count() || !walk.holds(walk.start() + count - 1))
        return fail_with_zero_real(result);
    const CMathValue* skip_argument = optional_argument(argument_count, arguments, 2);
    const double skip = skip_argument != nullptr ? MTGetReal(skip_argument) : 0.0;
    CRunningAggregate<double> aggregate(kind);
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
    set_real_result(result, kind == CAggregate::average ? aggregate.mean() : aggregate.value());
}

void aggregate(CAggregate kind, CMathValue* result, int argument_count, CMathValue** arguments) {
    if (is_array_form(argument_count, arguments))
        return array_form(kind, result, argument_count, arguments);
    list_form(kind, result, argument_count, arguments);
}

} // namespace

void BuiltinAvg(CMathValue* result, int argument_count, CMathValue** arguments) {
    aggregate(CAggregate::average, result, argument_count, arguments);
}

void BuiltinMin(CMathValue* result, int argument_count, CMathValue** arguments) {
    aggregate(CAggregate::least, result, argument_count, arguments);
}

void BuiltinMax(CMathValue* result, int argument_count, CMathValue** arguments) {
    aggregate(CAggregate::greatest, result, argument_count, arguments);
}
