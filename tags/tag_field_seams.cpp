// The field reader as far as it exists yet (see tag_field_seams.h).
#include "tags/tag_field_seams.h"

#include "tags/var_reference.h"

int ReadTagField(const CVar& var, char16_t* out, CVoxDatabase& database, int /*code*/, int size) {
    CResolvedElement element;
    if (!ResolveElement(var, database, element))
        return 0;
    if (out != nullptr && size > 0)
        out[0] = 0;
    return 1;
}
