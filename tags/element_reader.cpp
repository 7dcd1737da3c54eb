// Reads of tag elements in their own type (see element_reader.h).
#include "tags/element_reader.h"

CTagValue* CElementReader::element_cell(CVar var) const {
    // One that does not resolve here (rare) takes the general road, which tells one that
    // does not resolve from an index to clamp and trace.
    CResolvedElement element;
    if (!ResolveElementUnclamped(var, *database_, element))
        return nullptr;
    return element.cell;
}
