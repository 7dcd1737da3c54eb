// Our own SQL client library, registered in the module table as "HVDB.dll" with its 20
// entry points (platform/sql_client_api.h). Connections run on SQLite or PostgreSQL. Errors are
// kept per connection and read with HvDBConnection_GetLastError; the library never traces and never
// calls the runtime.
#pragma once

void RegisterSqlClientLibrary();
