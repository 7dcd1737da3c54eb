// The INI exports: each holds RuntimeLock for the whole call, runs the application
// object's profile cache, and never lets an exception out (it is traced and the
// export's failure value returned).
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/ini_cache.h"
#include "foundation/voxtane_app.h"

namespace {

// The cache; the caller holds RuntimeLock.
CProfileCache& profile_cache() {
    return GetVoxtaneApp().m_profileCache;
}

} // namespace

extern "C" VX_EXPORT int VXGetPrivateProfileString(const char16_t* section, const char16_t* key,
                                                   const char16_t* default_text, char16_t* buffer,
                                                   int size, const char16_t* path) {
    return run_locked(u"VXGetPrivateProfileString", 0, [&] {
        return profile_cache().GetProfileString(section, key, default_text, buffer, size, path);
    });
}

extern "C" VX_EXPORT int VXGetPrivateProfileInt(const char16_t* section, const char16_t* key,
                                                int default_value, const char16_t* path) {
    return run_locked(u"VXGetPrivateProfileInt", default_value, [&] {
        return profile_cache().GetProfileInt(section, key, default_value, path);
    });
}

extern "C" VX_EXPORT int VXGetPrivateProfileSection(const char16_t* section, char16_t* buffer,
                                                    int size, const char16_t* path) {
    return run_locked(u"VXGetPrivateProfileSection", 0, [&] {
        return profile_cache().GetProfileSection(section, buffer, size, path);
    });
}

extern "C" VX_EXPORT int VXWritePrivateProfileString(const char16_t* section, const char16_t* key,
                                                     const char16_t* value, const char16_t* path) {
    return run_locked(u"VXWritePrivateProfileString", 0, [&] {
        return profile_cache().WriteProfileString(section, key, value, path);
    });
}
