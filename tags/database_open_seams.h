// The steps of opening and closing the tag database that belong to subsystems built
// later: retentive values, the event logger settings, the security context, the KTR
// item tables and the event-script table. DBOpen and DBClose call them at their places;
// each keeps its contract, and those of subsystems not built yet do nothing.
//
//   LoadRetentiveValues(database);   // after the tag lists, before the count goes up
#pragma once

class CVoxDatabase;

// Puts the values saved in "retentiv.bin" into the retentive tag elements.
void LoadRetentiveValues(CVoxDatabase& database);
// Writes the retentive values written since the last save to "retentiv.bin".
void SaveRetentiveValues(CVoxDatabase& database);

// CPELEventSettings::Load: resets the event logger settings and reads "event.evt" of the
// configuration folder; 1 when the file was read, 0 otherwise (DBOpen ignores it).
int LoadEventSettings();
// CPELEventSettings::Save when the settings are modified; DBClose ignores the result.
void SaveEventSettingsWhenModified();

// Opens the security context with the core library (ordinal 17) under
// SecurityContextLock with the tag access, the security callback, the application INI
// path and the default user of [Security] DefaultUser (default "Guest", at most 20
// characters), and keeps its handle; a context still open is kept. The caller holds
// RuntimeLock. Closing is CloseSecurityContext of tag_seams.h.
void OpenSecurityContext();

// With [KTRDatabase] Enabled: creates the item table, loads "ktrdb.txt" and creates the
// empty side table; the closing half saves the table when modified and destroys both.
void CreateKTRTables();
void SaveAndDestroyKTRTables();

// CEventScriptsTable::Clear: empties the event-script table.
void ClearEventScriptsTable();
