// The FOR step and IF, the two handlers the expression engine itself relies on.
#include "builtins/builtin_control.h"

#include "exports/vx.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

namespace {

void no_value(CMathValue* result, uint16_t quality) {
    SetMathNoValue(*result);
    result->loop_ended = 0;
    result->quality = quality;
}

} // namespace

void BuiltinForStep(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count != 3 || arguments == nullptr) {
        no_value(result, 0);
        return;
    }
    const CMathValue& start = *arguments[0];
    const CMathValue& end = *arguments[1];
    const CMathValue& step = *arguments[2];
    if (start.type == 1 && end.type == 1 && step.type == 1) {
        int32_t value = start.payload.integer;
        if (result->first_pass == 0) {
            const int32_t current = VXReadIntExt(&result->loop_variable, nullptr, nullptr);
            value = static_cast<int32_t>(static_cast<uint32_t>(current) +
                                         static_cast<uint32_t>(step.payload.integer));
        }
        SetMathInteger(*result, value);
        result->loop_ended =
            step.payload.integer < 0 ? value < end.payload.integer : value > end.payload.integer;
        return;
    }
    const double step_value = MathReal(step);
    const double end_value = MathReal(end);
    double value = MathReal(start);
    if (result->first_pass == 0) {
        double current = 0.0;
        VXReadDoubleExt(&result->loop_variable, &current, nullptr, nullptr);
        value = current + step_value;
    }
    SetMathReal(*result, value);
    // A step that is not 0 or more (NaN included) counts down.
    result->loop_ended = !(step_value >= 0.0) ? value < end_value : value > end_value;
}

void BuiltinIf(CMathValue* result, int argument_count, CMathValue** arguments) {
    // Without a condition, or without the branch it takes, the call has no value; it is
    // no failure, so the quality stays good.
    const bool has_condition = argument_count >= 1 && arguments != nullptr;
    const bool condition = has_condition && MathReal(*arguments[0]) != 0.0;
    if (has_condition && condition && argument_count >= 2) {
        CopyMathValue(*result, *arguments[1]);
    } else if (has_condition && !condition && argument_count >= 3) {
        CopyMathValue(*result, *arguments[2]);
    } else {
        no_value(result, 192);
        result->first_pass = 0;
        result->loop_variable = CVar{};
    }
}
