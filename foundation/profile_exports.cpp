// The INI exports: each holds RuntimeLock for the whole call, runs the application
// object's profile cache, and never lets an exception out (it is traced and the
// export's failure value returned).
#include "exports/vx.h"
#include "foundation/ini_cache.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/sync.h"

#include <exception>

namespace {

void trace_failure(const char16_t* export_name, const char* cause) {
    RuntimeTrace(platform::Format(u"%s: %hs", export_name, cause));
}

// Runs `call` on the cache under RuntimeLock; `failure` when it throws.
template <class Call> int run_on_cache(const char16_t* export_name, int failure, Call&& call) {
    try {
        CVoxtaneApp& app = GetVoxtaneApp();
        CSingleLock hold(app.RuntimeLock);
        return call(app.m_profileCache);
    } catch (const std::exception& error) {
        trace_failure(export_name, error.what());
    } catch (...) {
        trace_failure(export_name, "unknown exception");
    }
    return failure;
}

} // namespace

extern "C" VX_EXPORT int VXGetPrivateProfileString(const char16_t* section, const char16_t* key,
                                                   const char16_t* default_text, char16_t* buffer,
                                                   int size, const char16_t* path) {
    return run_on_cache(u"VXGetPrivateProfileString", 0, [&](CProfileCache& cache) {
        return cache.GetProfileString(section, key, default_text, buffer, size, path);
    });
}

extern "C" VX_EXPORT int VXGetPrivateProfileInt(const char16_t* section, const char16_t* key,
                                                int default_value, const char16_t* path) {
    return run_on_cache(u"VXGetPrivateProfileInt", default_value, [&](CProfileCache& cache) {
        return cache.GetProfileInt(section, key, default_value, path);
    });
}

extern "C" VX_EXPORT int VXGetPrivateProfileSection(const char16_t* section, char16_t* buffer,
                                                    int size, const char16_t* path) {
    return run_on_cache(u"VXGetPrivateProfileSection", 0, [&](CProfileCache& cache) {
        return cache.GetProfileSection(section, buffer, size, path);
    });
}

extern "C" VX_EXPORT int VXWritePrivateProfileString(const char16_t* section, const char16_t* key,
                                                     const char16_t* value, const char16_t* path) {
    return run_on_cache(u"VXWritePrivateProfileString", 0, [&](CProfileCache& cache) {
        return cache.WriteProfileString(section, key, value, path);
    });
}
