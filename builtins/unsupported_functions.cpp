// The answers of the functions this runtime does not carry out (the table is in the
// header, so that the handler table's entries are checked against it when compiled).
#include "builtins/unsupported_functions.h"

#include "builtins/builtin_helpers.h"
#include "foundation/trace.h"
#include "script/math_value.h"

#include <string>

void answer_unsupported_function(const CUnsupportedFunction& function, CMathValue* result) {
    switch (function.answer) {
    case UnsupportedAnswer::unsupported:
        return answer_unsupported(result, function.name);
    case UnsupportedAnswer::unsupported_real:
        RuntimeTrace(std::u16string(function.name) + u" function: unsupported.");
        return fail_with_zero_real(result);
    case UnsupportedAnswer::not_available:
        return answer_not_available_for_ce(result, function.name);
    case UnsupportedAnswer::not_available_text:
        RuntimeTrace(std::u16string(function.name));
        return set_text_result(result, function.name);
    case UnsupportedAnswer::silent_integer:
        set_integer_result(result, function.value);
        if (function.clears_quality)
            result->quality = 0;
        return;
    case UnsupportedAnswer::silent_real:
        return set_real_result(result, 0.0);
    }
}
