// No tag database is loaded yet, so no reference resolves.
#include "tags/tag_value_seam.h"

uint32_t* FindTagValueStateFlags(std::u16string_view /*reference_text*/) {
    return nullptr;
}
