// The built-in function library's runtime object.
#include "builtins/builtins_runtime.h"

#include "foundation/voxtane_app.h"
#include "platform/clock.h"

CBuiltinsRuntime::CBuiltinsRuntime() : m_random(platform::tick_count()) {}

// The pointer is overwritten without deleting what it held, so each room made here needs its own
// DeleteRoom.
void CreateRoom(CBuiltinsRuntime*& room) {
    room = new CBuiltinsRuntime();
}

void ShutDownRoom(CBuiltinsRuntime& room) {
    room.m_ftp.Stop();
}

void DeleteRoom(CBuiltinsRuntime* room) noexcept {
    delete room;
}

// The room is dereferenced without a test, so call this only while the application object holds
// one.
CBuiltinsRuntime& BuiltinsRuntime() {
    return *GetVoxtaneApp().m_builtins;
}

CSmtpClientSettings SmtpClientSettingsSnapshot() {
    return BuiltinsRuntime().m_smtpClient.Settings();
}

CSmtpClientSettings& SmtpClientSettings() {
    return BuiltinsRuntime().m_smtpClient.SettingsForTesting();
}
