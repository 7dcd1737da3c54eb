// The counts of the open tag database that the settings getters report. Until the tag
// database exists no database is ever open, and every count reads 0.
//
//   CDatabaseCounts counts;
//   if (GetOpenDatabaseCounts(counts)) { ... counts.total ... }
#pragma once

struct CDatabaseCounts {
    int total = 0;
    int application = 0;
    int internal = 0;
    int soft_plc = 0;
    int base_project = 0;
    int version = 0;
};

// Fills `counts` from the open database and returns true; false (the counts left as
// they are) when no database is open.
bool GetOpenDatabaseCounts(CDatabaseCounts& counts);
