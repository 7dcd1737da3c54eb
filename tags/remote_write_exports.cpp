// The remote writes, the quality and time-stamp setters, VXDatabaseLock and
// VXDatabaseUnlock and VXGetCurrentFileTime. A remote write holds RuntimeLock for the
// whole of its one write, so no other writer sees its user and station.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "platform/clock.h"
#include "tags/remote_writer.h"
#include "tags/tag_write.h"
#include "tags/tags_runtime.h"

namespace {

// Runs the write with the remote writer set, under RuntimeLock.
template <class Write>
void write_remote(const char16_t* name, const char16_t* user, const char16_t* station,
                  Write&& write) {
    // The scope lives inside the locked lambda, so user and station are set and emptied again
    // before the lambda returns.
    run_locked_void(name, [&] {
        // The scope needs its name: an unnamed temporary would end with this statement and empty
        // both texts before the write runs. Its end empties the texts and doesn't restore earlier
        // ones, so a nested remote write would leave the outer one without its user and station.
        CRemoteWriteScope scope(TagsRuntime().m_remoteWriter, user, station);
        write();
    });
}

} // namespace

// Goes through the same export as a local write, with the remote writer set around it. Nothing is
// returned, so the caller doesn't learn whether the write took effect.
VX_EXPORT void VXWriteBoolRemote(const CVar* var, int value, const char16_t* user,
                                 const char16_t* station, int sender) {
    // Capturing by reference is enough, because the lambda runs before this call returns.
    write_remote(u"VXWriteBoolRemote", user, station, [&] { VXWriteBool(var, value, sender); });
}

VX_EXPORT void VXWriteIntRemote(const CVar* var, int value, const char16_t* user,
                                const char16_t* station, int sender) {
    write_remote(u"VXWriteIntRemote", user, station, [&] { VXWriteInt(var, value, sender); });
}

VX_EXPORT void VXWriteDoubleRemote(const CVar* var, double value, const char16_t* user,
                                   const char16_t* station, int sender) {
    write_remote(u"VXWriteDoubleRemote", user, station, [&] { VXWriteDouble(var, value, sender); });
}

// A null user or station is stored as an empty text, and the value text is handed on unchecked.
VX_EXPORT void VXWriteStringRemote(const CVar* var, const char16_t* text, const char16_t* user,
                                   const char16_t* station, int sender) {
    write_remote(u"VXWriteStringRemote", user, station, [&] { VXWriteString(var, text, sender); });
}

// Quality and time are passed on as given; a null time is left to VXWriteBoolEx.
VX_EXPORT void VXWriteBoolRemoteEx(const CVar* var, int value, unsigned short quality,
                                   const FILETIME* time, const char16_t* user,
                                   const char16_t* station, int sender) {
    write_remote(u"VXWriteBoolRemoteEx", user, station,
                 [&] { VXWriteBoolEx(var, value, quality, time, sender); });
}

VX_EXPORT void VXWriteIntRemoteEx(const CVar* var, int value, unsigned short quality,
                                  const FILETIME* time, const char16_t* user,
                                  const char16_t* station, int sender) {
    write_remote(u"VXWriteIntRemoteEx", user, station,
                 [&] { VXWriteIntEx(var, value, quality, time, sender); });
}

VX_EXPORT void VXWriteDoubleRemoteEx(const CVar* var, double value, unsigned short quality,
                                     const FILETIME* time, const char16_t* user,
                                     const char16_t* station, int sender) {
    write_remote(u"VXWriteDoubleRemoteEx", user, station,
                 [&] { VXWriteDoubleEx(var, value, quality, time, sender); });
}

VX_EXPORT void VXWriteStringRemoteEx(const CVar* var, const char16_t* text, unsigned short quality,
                                     const FILETIME* time, const char16_t* user,
                                     const char16_t* station, int sender) {
    write_remote(u"VXWriteStringRemoteEx", user, station,
                 [&] { VXWriteStringEx(var, text, quality, time, sender); });
}

// The value is an untyped pointer, so `type` must match what it points to. The three unnamed
// numbers are ignored, while silent and force go on unchanged.
VX_EXPORT void VXWriteRemoteExtEx2(const CVar* var, int type, const void* value,
                                   unsigned short quality, const FILETIME* time,
                                   const char16_t* user, const char16_t* station, int silent,
                                   int force, int /*unused1*/, int /*unused2*/, int sender,
                                   int /*unused3*/) {
    write_remote(u"VXWriteRemoteExtEx2", user, station,
                 [&] { VXWriteExtEx(var, type, value, quality, time, silent, force, sender); });
}

VX_EXPORT int VXSetQualityExt(const CVar* var, int quality, int silent, int force, int sender) {
    return run_locked(u"VXSetQualityExt", 0, [&] {
        // Only the low 16 bits of the quality are kept: 0x12345 is set as 0x2345. A null reference
        // returns 0 and sets nothing.
        return var != nullptr ? SetElementQuality(*var, static_cast<uint16_t>(quality & 0xFFFF),
                                                  silent != 0, force != 0, sender)
                              : 0;
    });
}

// The plain form is neither silent nor forced.
VX_EXPORT int VXSetQuality(const CVar* var, int quality, int sender) {
    return VXSetQualityExt(var, quality, 0, 0, sender);
}

VX_EXPORT int VXSetTimeStampExt(const CVar* var, const FILETIME* time, int silent, int force,
                                int sender) {
    return run_locked(u"VXSetTimeStampExt", 0, [&] {
        // Both pointers are needed: a null time returns 0 and is not replaced by the current time.
        return var != nullptr && time != nullptr
                   ? SetElementTimeStamp(*var, *time, silent != 0, force != 0, sender)
                   : 0;
    });
}

// Passes 0 for silent and force, as VXSetQuality does.
VX_EXPORT int VXSetTimeStamp(const CVar* var, const FILETIME* time, int sender) {
    return VXSetTimeStampExt(var, time, 0, 0, sender);
}

// The lock stays held after the return, so other threads' locked exports wait until this thread
// calls VXDatabaseUnlock. Pair the calls on the same thread and keep the span between them short.
VX_EXPORT void VXDatabaseLock(void) {
    run_guarded_void(u"VXDatabaseLock", [] { GetVoxtaneApp().RuntimeLock.Lock(); });
}

VX_EXPORT void VXDatabaseUnlock(void) {
    run_guarded_void(u"VXDatabaseUnlock", [] {
        CCriticalSection& lock = GetVoxtaneApp().RuntimeLock;
        // A thread that doesn't hold the lock changes nothing here, so a stray call can't release
        // another thread's lock. Each call unlocks once.
        if (lock.IsHeldByCurrentThread())
            lock.Unlock();
    });
}

// Touches no tag data and so takes no lock; a null pointer is ignored.
VX_EXPORT void VXGetCurrentFileTime(FILETIME* time) {
    run_guarded_void(u"VXGetCurrentFileTime", [&] {
        if (time != nullptr)
            *time = platform::system_time_as_filetime();
    });
}
