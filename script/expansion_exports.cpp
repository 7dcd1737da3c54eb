// The exports of the text expansion and of the listing of the tags its fields read.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "script/text_expansion.h"

// The shorter forms all end in VXExecuteStringExt, with the options they lack filled in: no
// marking, no translation, task -1 and no screen.
int VXExecuteString(const char16_t* source, char16_t* destination, int size, int no_fill) {
    return VXExecuteStringExt(source, destination, size, no_fill, 0, 0, -1, nullptr);
}

int VXExecuteString2(const char16_t* source, char16_t* destination, int size, int no_fill,
                     int mark_bad) {
    return VXExecuteStringExt(source, destination, size, no_fill, mark_bad, 0, -1, nullptr);
}

int VXExecuteString3(const char16_t* source, char16_t* destination, int size, int no_fill,
                     int mark_bad, int translate) {
    return VXExecuteStringExt(source, destination, size, no_fill, mark_bad, translate, -1, nullptr);
}

// Adds the number format and field mark options at fixed values: use_decimal_points 0, decimals -1
// and field_marks 0. A caller that needs others must use VXExecuteStringExt2.
int VXExecuteStringExt(const char16_t* source, char16_t* destination, int size, int no_fill,
                       int mark_bad, int translate, int task, const char16_t* screen) {
    return VXExecuteStringExt2(source, destination, size, no_fill, mark_bad, translate, task,
                               screen, 0, -1, 0);
}

// No lock of its own: each field's compile and each tag access of its execution take
// RuntimeLock.
int VXExecuteStringExt2(const char16_t* source, char16_t* destination, int size, int no_fill,
                        int mark_bad, int translate, int task, const char16_t* screen,
                        int use_decimal_points, int decimals, int field_marks) {
    // The 0 is what the caller gets when the guarded expansion fails; otherwise the return value
    // is that of ExpandExpressionFields.
    return run_guarded(u"VXExecuteStringExt2", 0, [&] {
        CExpansionOptions options;
        // The flags are handed on as the caller's raw integers, not reduced to 0 or 1 here.
        options.no_fill = no_fill;
        options.mark_bad = mark_bad;
        options.translate = translate;
        options.task = task;
        options.screen = screen;
        options.use_decimal_points = use_decimal_points;
        options.decimals = decimals;
        options.field_marks = field_marks;
        return ExpandExpressionFields(source, destination, size, options);
    });
}

int VXGetVarsInStringExt(const char16_t* text, CVar* vars, int maximum, int* count,
                         const char16_t* screen) {
    // Unlike the expansion above, the listing goes through run_locked, so the whole scan of the
    // text is one locked step. On failure it returns 0.
    return run_locked(u"VXGetVarsInStringExt", 0,
                      [&] { return GetVarsInString(text, vars, maximum, count, screen); });
}

// Passes a null screen, so the listing has no screen to work with.
int VXGetVarsInString(const char16_t* text, CVar* vars, int maximum, int* count) {
    return VXGetVarsInStringExt(text, vars, maximum, count, nullptr);
}
