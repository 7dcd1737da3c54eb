// The VX family: the runtime interface. This header grows with the runtime; each
// export is implemented in the folder of its subsystem.
//
//   void* block = VXMallocExp(100);   // pooled block, at least 100 bytes
//   VXFreeExp(block);
#ifndef VOXTANE_EXPORTS_VX_H
#define VOXTANE_EXPORTS_VX_H

#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Pooled memory. Blocks of VXMallocExp / VXMallocAlrType go back through VXFreeExp /
// VXFreeAlrType; pooled records through the free export of their own type; VXFree is
// only for blocks of the C heap that the runtime handed to the caller.
VX_EXPORT void* VXMallocExp(int size);
VX_EXPORT void VXFreeExp(void* block);
VX_EXPORT void* VXMallocAlrType(int count);
VX_EXPORT void VXFreeAlrType(void* block);
VX_EXPORT CVoxMessage* VXMallocMessage(void);
VX_EXPORT void VXFreeMessage(CVoxMessage* message);
VX_EXPORT CMathValue* VXMallocMathValue(void);
VX_EXPORT void VXFreeMathValue(CMathValue* value);
VX_EXPORT CAlrInfo* VXMallocAlrInfo(void);
VX_EXPORT void VXFreeAlrInfo(CAlrInfo* info);
VX_EXPORT void VXFree(void* block);

// The host program's path, from which start-up derives the product folder; by default
// the running executable. A host that runs as a program of another product folder sets
// it before VXInitialize.
VX_EXPORT void VXSetHostExecutablePath(const char16_t* path);

// Start-up and shut-down. VXInitialize runs the start-up sequence once per process
// and always returns 1; VXTerminatingMainProcess closes the security context and the
// history database connections before the host ends.
VX_EXPORT int VXInitialize(void);
VX_EXPORT void VXTerminatingMainProcess(void);

// The cached INI engine. Sizes count characters; outputs are always terminated.
VX_EXPORT int VXGetPrivateProfileString(const char16_t* section, const char16_t* key,
                                        const char16_t* default_text, char16_t* buffer,
                                        int size, const char16_t* path);
VX_EXPORT int VXGetPrivateProfileInt(const char16_t* section, const char16_t* key,
                                     int default_value, const char16_t* path);
VX_EXPORT int VXGetPrivateProfileSection(const char16_t* section, char16_t* buffer, int size,
                                         const char16_t* path);
VX_EXPORT int VXWritePrivateProfileString(const char16_t* section, const char16_t* key,
                                          const char16_t* value, const char16_t* path);

// Diagnostic log ("Dump\Dump.txt" of the web folder).
VX_EXPORT int VXTraceDebugEx(const char16_t* message, const char16_t* dump_file, int full);
VX_EXPORT int VXTraceDebug(const char16_t* message);

// Settings and counters.
VX_EXPORT int VXGetTotalCount(void);
VX_EXPORT int VXGetAppCount(void);
VX_EXPORT int VXGetInternalCount(void);
VX_EXPORT int VXGetSoftPLCCount(void);
VX_EXPORT int VXGetBaseAppCount(void);
VX_EXPORT int VXGetVersion(void);
VX_EXPORT int VXIsBaseTagsEnabled(void);
VX_EXPORT int VXIsEnabledSoftPLC(void);
VX_EXPORT int VXGetInternalDatabaseSize(void);
VX_EXPORT int VXGetSoftPLCDatabaseSize(void);
VX_EXPORT int VXGetAppDatabaseSize(void);
VX_EXPORT int VXGetBaseDatabaseSize(void);
VX_EXPORT int VXGetRealDatabaseSize(void);
VX_EXPORT int VXGetNumAlarmInfo(void);
VX_EXPORT int VXGetNumAlarmType(void);
VX_EXPORT int VXGetMaxArray(void);
VX_EXPORT int VXGetMaxNumClass(void);
VX_EXPORT unsigned short VXGetCompanyID(void);
// The buffer must hold 260 characters; null (the buffer untouched) when the folder
// is longer than 259.
VX_EXPORT char16_t* VXGetNoVolatileFolder(char16_t* buffer);
VX_EXPORT void VXGetSmtpServer(char16_t* buffer, int size);
VX_EXPORT void VXGetMyAddressFromSmtpServer(char16_t* buffer, int size);
VX_EXPORT int VXGetAuthTypeFromSmtpServer(void);
VX_EXPORT void VXGetSMTPUserFromSmtpServer(char16_t* buffer, int size);
VX_EXPORT void VXGetSMTPPassFromSmtpServer(char16_t* buffer, int size);
VX_EXPORT void VXSetPreviousScreen(const char16_t* screen);
VX_EXPORT int VXIsService(void);
VX_EXPORT int VXIsServiceRunning(void);
VX_EXPORT int VXIsAppForCE(void);

#ifdef __cplusplus
}
#endif

#endif
