// The exports of the expression listings. The two Ext forms hold RuntimeLock for their
// whole run; the short forms are them without a screen.
#include "exports/mt.h"

#include "foundation/export_guard.h"
#include "script/expression_listings.h"
#include "script/expression_tokens.h"

namespace {

// No length travels with the block: its own size field bounds every read.
int size_of(const unsigned char* expression) {
    return expression != nullptr ? expression_block_size(expression, expression_header_size) : 0;
}

} // namespace

extern "C" {

VX_EXPORT int MTListVarsExt(const unsigned char* expression, int* count, CVar* vars, int capacity,
                            const char16_t* screen) {
    if (count != nullptr)
        *count = 0;
    return run_locked(u"MTListVarsExt", 1, [&] {
        int listed = 0;
        ListExpressionVars(expression, size_of(expression), listed, vars, capacity, screen);
        if (count != nullptr)
            *count = listed;
        return 1;
    });
}

VX_EXPORT int MTListMneumonicsExt(const unsigned char* expression, int* count, char16_t** texts,
                                  int capacity, const char16_t* screen) {
    if (count != nullptr)
        *count = 0;
    return run_locked(u"MTListMneumonicsExt", 1, [&] {
        int listed = 0;
        ListExpressionMnemonics(expression, size_of(expression), listed, texts, capacity, screen);
        if (count != nullptr)
            *count = listed;
        return 1;
    });
}

VX_EXPORT int MTListVars(const unsigned char* expression, int* count, CVar* vars, int capacity) {
    return MTListVarsExt(expression, count, vars, capacity, nullptr);
}

VX_EXPORT int MTListMneumonics(const unsigned char* expression, int* count, char16_t** texts,
                               int capacity) {
    return MTListMneumonicsExt(expression, count, texts, capacity, nullptr);
}

} // extern "C"
