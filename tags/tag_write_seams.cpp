// The write road's calls into parts built later (see tag_write_seams.h); each does the
// least its contract allows.
#include "tags/tag_write_seams.h"

bool IsTaskRegisteredAs(int /*task*/, std::u16string_view /*name*/) {
    return false;
}

std::u16string TaskSlotName(int /*task*/) {
    return {};
}

void WriteTagField(const CVar& /*var*/, std::u16string_view /*text*/, CVoxDatabase& /*database*/,
                   int /*code*/, bool& changed) {
    changed = false;
}

void GenerateTagsChangeEvent(const CTagsChangeEvent& /*change*/) {}

void FanOutTagChange(CTagValue& /*cell*/, const CVar& /*var*/, int /*sender*/, int /*field_code*/,
                     int /*force*/, uint32_t /*bit_mask*/) {}

void RunEventScriptsForTag(const CVar& /*var*/, int /*task*/) {}
