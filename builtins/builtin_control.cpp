// The FOR step and IF join with the executor; until then they give no value.
#include "builtins/builtin_control.h"

#include "script/math_value.h"

void BuiltinForStep(CMathValue* result, int, CMathValue**) {
    result->type = -1;
    result->quality = 0;
}

void BuiltinIf(CMathValue* result, int, CMathValue**) {
    result->type = -1;
    result->quality = 0;
}
