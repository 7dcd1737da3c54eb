// The tag-field reader and the changed-tag watch list, which the read interface calls.
// The field reader belongs to the tag fields built later and keeps its contract with the
// least it allows; the watch list is built (watch_list.cpp). Callers hold RuntimeLock.
//
//   char16_t text[128];
//   ReadTagField(var, text, database, var.field, 128);   // 1 when the element resolves
#pragma once

#include "exports/types.h"

class CVoxDatabase;

// Renders field `code` of the element as text into out (size characters, always
// terminated); 0 when the reference does not resolve. The field renderers are not
// built yet: a resolving reference gives 1 and the empty text.
int ReadTagField(const CVar& var, char16_t* out, CVoxDatabase& database, int code, int size);

// Puts the element (indirection followed, index fixed) on the watch list and gives its
// changed flag; 0 when the reference does not resolve.
int WatchChanged(const CVar& var, CVoxDatabase& database);
// Clears the changed and watched flags of the watched elements and empties the list.
void ClearWatchList(CVoxDatabase& database);
