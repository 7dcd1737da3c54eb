// What earlier subsystems may call in the history subsystem: the life cycle of its
// runtime object and the calls into the product's database library.
//
//   HvADOClose(handle);   // nothing happens when the library is missing
#pragma once

class CHistoryRuntime;
void CreateRoom(CHistoryRuntime*& room);
void ShutDownRoom(CHistoryRuntime& room);
void DeleteRoom(CHistoryRuntime* room) noexcept;

// Closes a table or connection handle of the database library ("HalvetADO.dll"). The
// entry point is looked up once per start; when the library or the entry point is
// missing, the call does nothing. Safe to call after the runtime object is gone (a
// thread's context may be freed at unload): it then looks the entry point up afresh.
void HvADOClose(void* handle);

// Closes a history handle through HvADOClose and clears it; a null handle does nothing.
void CloseDatabaseHandle(void*& handle);
