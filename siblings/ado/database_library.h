// Our own "HalvetADO.dll": the entry points the alarm and event histories call, over the
// tables of siblings/ado/history_table.h, those of the table engines
// (siblings/ado/table_entry_points.h) and those of the trend groups
// (siblings/ado/trend_entry_points.h: ".trd" files, table names, the historian), all
// registered in the module table at load. Open modes 2 (reading) and 10 (writing) take
// UTC criteria; 4 (reading) and 12 (writing) open a trend group's table, whose criteria
// give local times (siblings/ado/local_time_criteria.h); 6 the batch history table (UTC).
// All may update. Refusals go to the library trace (platform/library_trace.h).
//
//   RegisterDatabaseLibrary();
#pragma once

void RegisterDatabaseLibrary();
