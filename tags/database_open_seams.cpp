// Places in DBOpen and DBClose for the steps of later subsystems (see
// database_open_seams.h). None of those subsystems exists yet, so each step does nothing;
// the retentive steps live with the retentive store (retentive_store.cpp).
#include "tags/database_open_seams.h"

// The event logger's settings are not built yet: they stay reset.
int LoadEventSettings() {
    return 0;
}
void SaveEventSettingsWhenModified() {}

// The core library's security context is opened with the security subsystem.
void OpenSecurityContext() {}

// The KTR item tables are made and saved with the table (ktr_table.cpp).

// ClearEventScriptsTable is the script engine's (script/event_scripts.cpp).
