// The AP family: product and application folders and the INI files of the runtime.
//
//   char16_t path[260];
//   APAppDatabasePath(u"tagl.txt", path);   // <application>/database/tagl.txt
//
// Output buffers of the composing exports hold at least 260 characters; a result that
// would not fit gives null and leaves the buffer untouched. The APGet...Path exports
// return a per-thread copy of the folder text, valid on the calling thread until that
// same export is called again there. Every folder and path they hand out is native:
// "/" only and no drive prefix, whatever form the INI files or the caller wrote.
#ifndef VOXTANE_EXPORTS_AP_H
#define VOXTANE_EXPORTS_AP_H

#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
#endif

VX_EXPORT void APInitVoxTanePath(const char16_t* folder);
VX_EXPORT void APInitAppPath(const char16_t* folder);

VX_EXPORT char16_t* APAppPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APAppScreenPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APAppWebPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APAppDatabasePath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APAppConfigPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APAppHstPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APAppAlarmPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APAppSymbolPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APAppSecurityPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APVoxTanePath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APUserPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APVoxTanePathLocal(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APVoxTaneBinPath(const char16_t* name, char16_t* buffer);
VX_EXPORT char16_t* APVoxTaneDrvPath(const char16_t* name, char16_t* buffer);

VX_EXPORT void APSetAppConfigPath(const char16_t* folder);
VX_EXPORT void APSetAppDatabasePath(const char16_t* folder);
VX_EXPORT void APSetAppScreenPath(const char16_t* folder);
VX_EXPORT void APSetAppHstPath(const char16_t* folder);
VX_EXPORT void APSetAppAlarmPath(const char16_t* folder);
VX_EXPORT void APSetAppSymbolPath(const char16_t* folder);

VX_EXPORT const char16_t* APGetAppPath(void);
VX_EXPORT const char16_t* APGetAppScreenPath(void);
VX_EXPORT const char16_t* APGetAppDatabasePath(void);
VX_EXPORT const char16_t* APGetAppConfigPath(void);
VX_EXPORT const char16_t* APGetAppHstPath(void);
VX_EXPORT const char16_t* APGetAppAlarmPath(void);
VX_EXPORT const char16_t* APGetAppSymbolPath(void);
VX_EXPORT const char16_t* APGetAppIniPath(void);

VX_EXPORT int APIsAppendAppPath(const char16_t* name);
VX_EXPORT char16_t* APAppOrWebPath(const char16_t* name, char16_t* buffer);

// The application file.
VX_EXPORT char16_t* APGetStr(const char16_t* section, const char16_t* key,
                             const char16_t* default_text, char16_t* buffer, int size);
VX_EXPORT int APGetInt(const char16_t* section, const char16_t* key, int default_value);
VX_EXPORT int APSetStr(const char16_t* section, const char16_t* key, const char16_t* value);

// The program INI (the host's path with the extension "ini"). APVoxTane32INI gives null
// (the buffer untouched) for a path longer than 259 characters.
VX_EXPORT char16_t* APVoxTane32INI(char16_t* buffer);
VX_EXPORT char16_t* APVoxTane32INILocal(char16_t* buffer);
VX_EXPORT char16_t* APVoxTaneGetStr(const char16_t* section, const char16_t* key,
                                    const char16_t* default_text, char16_t* buffer, int size);
VX_EXPORT char16_t* APVoxTaneGetStrLocal(const char16_t* section, const char16_t* key,
                                         const char16_t* default_text, char16_t* buffer, int size);
VX_EXPORT int APVoxTaneGetInt(const char16_t* section, const char16_t* key, int default_value);
VX_EXPORT int APVoxTaneGetIntLocal(const char16_t* section, const char16_t* key, int default_value);
VX_EXPORT int APVoxTaneSetStr(const char16_t* section, const char16_t* key, const char16_t* value);
VX_EXPORT int APVoxTaneSetStrLocal(const char16_t* section, const char16_t* key,
                                   const char16_t* value);

// Leave RuntimeLock (entered at the head of an export), or the critical section that
// a lock holder points to (`holder` is that CCriticalSection; null does nothing).
VX_EXPORT void LeaveRuntimeLock(void);
VX_EXPORT void ReleaseScopedLock(void* holder);

#ifdef __cplusplus
}
#endif

#endif
