// The notice of writes refused to protected tags: tags 27..30 of the numbering and the
// user tags of the internal list are written only while the security adapters log a
// user on, and any other write to them is dropped. The first refused write of each tag
// is traced, so that an application whose own tags fall on those numbers (behind a
// short internal list) learns why its writes change nothing; later refusals of the
// same tag stay silent. Used by the write road under RuntimeLock.
//
//   TagsRuntime().m_protectedWriteNotices.NoteRefusedWrite(database, tag);
#pragma once

#include <string>
#include <vector>

class CVoxDatabase;

class CProtectedWriteNotices {
public:
    // Traces the refusal of a write to the tag unless a refusal of a tag of the same
    // name (ignoring case) was traced before. The caller holds RuntimeLock.
    void NoteRefusedWrite(CVoxDatabase& database, int tag);

private:
    // The names of the tags whose refusal was traced; only protected tags get here, so
    // the list stays short.
    std::vector<std::u16string> traced_names_;
};
