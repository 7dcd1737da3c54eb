// Text expansion of "{expression}" fields: each field of a text is compiled and run, and
// its value takes the field's place as text (number formats, blank filling to the
// field's width, the bad-value mark, the "{$$$name:value$$$}" field marks and the
// translation before or after). The second service lists the tags a text's fields read.
//
//   CExpansionOptions options;
//   options.no_fill = 1;
//   ExpandExpressionFields(u"Level {Tank1} m", text, 64, options);   // "Level 12 m"
//
// The expansion works in the calling thread's buffers (CThreadContext) and takes no lock
// of its own. A field whose expression writes a tag can make the write road expand a
// text again on the same thread; such a nested expansion works in buffers of its own, so
// the outer one never sees its buffers change under it.
#pragma once

#include "exports/types.h"

#include <string_view>

struct CExpansionOptions {
    int no_fill = 0;
    int mark_bad = 0;
    int translate = 0;
    int task = -1;
    const char16_t* screen = nullptr;
    int use_decimal_points = 0;
    int decimals = -1;
    int field_marks = 0;
};

// Expands the fields of `source` into `destination` of `size` characters, always
// terminated and at most size - 1 characters long. 0 when source or destination is
// null (nothing is written), else 1 (an unclosed "{" ends the text there).
int ExpandExpressionFields(const char16_t* source, char16_t* destination, int size,
                           const CExpansionOptions& options);

// VXGetVarsInStringExt: appends the tags read by each field of the text to `vars` (at
// most `maximum`), counting them in *count. 0 when the text is null (*count untouched)
// or a field is not closed (*count holds what was found before it), else 1. The caller
// holds RuntimeLock.
int GetVarsInString(const char16_t* text, CVar* vars, int maximum, int* count,
                    const char16_t* screen);
