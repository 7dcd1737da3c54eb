// Placeholder of the open tag database's counts: no database is open yet.
#include "tags/database_counts_seam.h"

bool GetOpenDatabaseCounts(CDatabaseCounts& /*counts*/) {
    return false;
}
