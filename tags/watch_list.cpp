// The CHANGED watch list (see watch_list.h).
#include "tags/watch_list.h"

#include "tags/tag_value.h"
#include "tags/var_reference.h"
#include "tags/vox_database.h"

// A var that does not resolve is neither flagged nor listed, and gives 0. A changed flag set by an
// earlier write stays up until an element is watched and its cycle ends, so that write still gives
// 1 here.
int WatchChanged(const CVar& var, CVoxDatabase& database) {
    CResolvedElement element;
    if (!ResolveIndirectElement(var, database, element))
        return 0;
    element.cell->state_flags |= CTagValue::watched_flag;
    database.WatchList().Add(element.var);
    return (element.cell->state_flags & CTagValue::changed_flag) != 0 ? 1 : 0;
}

void MarkChanged(CTagValue& cell, CVoxDatabase& database, const CVar& var) {
    // Read before the flag is cleared below, as it decides whether the list has to be searched.
    const bool watched = (cell.state_flags & CTagValue::watched_flag) != 0;
    cell.state_flags |= CTagValue::changed_flag;
    cell.state_flags &= ~CTagValue::watched_flag;
    if (!watched)
        return;
    CResolvedElement element;
    if (ResolveIndirectElement(var, database, element))
        database.WatchList().Remove(element.var);
}

void ClearWatchList(CVoxDatabase& database) {
    CVarList& list = database.WatchList();
    for (const CVar& var : list.Entries()) {
        CResolvedElement element;
        // Entries were resolved before they were listed, so the direct lookup is enough.
        if (!ResolveElement(var, database, element))
            continue;
        if ((element.cell->state_flags & CTagValue::watched_flag) != 0)
            element.cell->state_flags &= ~(CTagValue::changed_flag | CTagValue::watched_flag);
    }
    list.Clear();
}
