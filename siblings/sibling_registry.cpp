// Every sibling library stand-in registers here.
#include "siblings/sibling_registry.h"

#include "siblings/ado/database_library.h"
#include "siblings/hst/history_library.h"
#include "siblings/mail/mail_library.h"
#include "siblings/network/ip_helper_library.h"
#include "siblings/scriptrun/script_libraries.h"
#include "siblings/security/core_library.h"
#include "siblings/sqlclient/sql_client_library.h"

// Runs the registration function of each of these sibling libraries in turn, the security core
// first. It takes no input and reports no outcome, so a new library needs its own call here.
void RegisterSiblingLibraries() {
    RegisterCoreLibrary();
    RegisterScriptLibraries();
    RegisterDatabaseLibrary();
    RegisterSqlClientLibrary();
    RegisterMailLibrary();
    RegisterIpHelperLibrary();
    RegisterHistoryLibrary();
}
