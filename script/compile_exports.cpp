// The exports of the expression compiler and of the scanner's word recognition.
#include "exports/mt.h"
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "script/expression_compiler.h"
#include "script/math_lex.h"

#include <string_view>

extern "C" {

VX_EXPORT int MTCompile(const char16_t* text, void* buffer, int size, int allow, int* force) {
    return run_guarded(u"MTCompile", static_cast<int>(CompileErrorOperandExpected), [&] {
        return CompileExpression(text, static_cast<uint8_t*>(buffer), size, allow, force);
    });
}

// The unnamed trailing arguments are accepted and ignored; the result is that of MTCompile for the
// first five.
VX_EXPORT int MTCompileCommon(const char16_t* text, void* buffer, int size, int allow, int* force,
                              int, int) {
    return MTCompile(text, buffer, size, allow, force);
}

VX_EXPORT int MTCompile2(const char16_t* text, void* buffer, int size, int allow, int* force, int,
                         int, int, int, int, int, int, int, int) {
    return MTCompile(text, buffer, size, allow, force);
}

// Frees the values but not the array, which stays with the caller. Each slot is set to null after
// its value is freed, so the array keeps no pointer to a freed value. A null array or a count of
// zero or less does nothing.
VX_EXPORT void MTDestroyValues(CMathValue** values, int count) {
    run_locked_void(u"MTDestroyValues", [&] {
        for (int i = 0; values != nullptr && i < count; ++i) {
            VXFreeMathValue(values[i]);
            values[i] = nullptr;
        }
    });
}

VX_EXPORT int MTIsOperatorName(const char16_t* name, int* code) {
    return run_guarded(u"MTIsOperatorName", 0, [&] {
        // Cleared before the name is looked at, so each path that gives 0 also leaves 0 in the
        // code. The code pointer is optional.
        if (code != nullptr)
            *code = 0;
        if (name == nullptr)
            return 0;
        const int16_t word = OperatorWordCode(name);
        if (word == 0)
            return 0;
        if (code != nullptr)
            *code = word;
        return 1;
    });
}

VX_EXPORT int MTIsKeyword(const char16_t* name) {
    return run_locked(u"MTIsKeyword", 0, [&] {
        int code = 0;
        // The operator words are tried first, and the function names only when that fails. The
        // code is received here and dropped, as the caller wants just yes or no.
        return MTIsOperatorName(name, &code) != 0 || MTIsFunctionName(name, nullptr) != 0 ? 1 : 0;
    });
}

} // extern "C"
