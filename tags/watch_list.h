// The CHANGED watch list of the database: the elements that a script's CHANGED test
// looked at in this cycle. A write marks its element changed and takes it off the list;
// the end of the cycle clears the flags of every listed element. The list is indexed,
// so a write pays the same whether ten or ten thousand elements are watched. Callers
// hold RuntimeLock.
//
//   int changed = WatchChanged(var, database);   // CHANGED(var)
//   MarkChanged(cell, database, var);            // after every successful write
#pragma once

#include "exports/types.h"
#include "tags/tag_field_seams.h"

class CTagValue;
class CVoxDatabase;

// Sets the cell's changed flag, clears its watched flag and takes the element off the
// watch list. `var` is the reference as the writer gave it; an indirect one is resolved
// to the element it reaches before the list is searched.
void MarkChanged(CTagValue& cell, CVoxDatabase& database, const CVar& var);
