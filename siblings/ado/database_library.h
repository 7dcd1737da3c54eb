// Our own "HalvetADO.dll": the entry points the alarm and event histories call, over the
// tables of siblings/ado/history_table.h, and those of the table engines
// (siblings/ado/table_entry_points.h). Registered in the module table at load; what only
// the trend callers use (configuration load and save, table names, the historian) is not
// registered, so its wrappers answer with their stand-bys. Open modes 2
// (reading) and 10 (writing) are taken; both may update. Refusals go to the library
// trace (platform/library_trace.h).
//
//   RegisterDatabaseLibrary();
#pragma once

void RegisterDatabaseLibrary();
