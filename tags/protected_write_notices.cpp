// The notice of writes refused to protected tags (see protected_write_notices.h).
#include "tags/protected_write_notices.h"

#include "foundation/trace.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/vox_database.h"

#include <algorithm>

namespace {

// Why the tag's writes are refused: a number among the user tags' 27..30 that the
// internal list does not reach (so an application or other tag took it), or a user
// tag of the internal list.
std::u16string refusal_text(CVoxDatabase& database, int tag, std::u16string_view name) {
    const int internal = database.Counts().internal;
    if (tag >= 27 && tag <= 30 && tag > internal)
        return platform::Format(u"Writes to tag %s are refused: its number %d is one of the "
                                u"protected numbers 27 to 30 of the user tags, but the internal "
                                u"tag list ends at number %d",
                                name, tag, internal);
    return platform::Format(u"Writes to tag %s (number %d) are refused: it is a user tag, "
                            u"written only when a user logs on",
                            name, tag);
}

} // namespace

void CProtectedWriteNotices::NoteRefusedWrite(CVoxDatabase& database, int tag) {
    const std::u16string name(database.GetTagName(tag));
    const bool traced =
        std::any_of(traced_names_.begin(), traced_names_.end(), [&](const std::u16string& seen) {
            return platform::equal_ignoring_case(seen, name);
        });
    if (traced)
        return;
    traced_names_.push_back(name);
    RuntimeTrace(refusal_text(database, tag, name));
}
