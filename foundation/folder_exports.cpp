// The AP exports (folders, file names and the two INI files), the two empty HO hook
// setters and the exports that leave RuntimeLock. Every AP export but APAppOrWebPath
// holds RuntimeLock for its whole call; none lets an exception out.
#include "exports/ap.h"
#include "foundation/export_guard.h"
#include "exports/ho.h"
#include "exports/vx.h"
#include "foundation/app_folders.h"
#include "foundation/existing_path.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/process.h"
#include "platform/text.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

namespace {

CApplicationFolders& folders() {
    return GetVoxtaneApp().m_folders;
}

const char16_t* text_or_empty(const char16_t* text) {
    return text != nullptr ? text : u"";
}

// Composes the name with the folder chosen from the folder set.
char16_t* compose_with(const char16_t* export_name, std::u16string CApplicationFolders::*folder,
                       const char16_t* name, char16_t* buffer) noexcept {
    return run_locked<char16_t*>(
        export_name, nullptr, [&] { return ComposeFolderPath(folders().*folder, name, buffer); });
}

// The caller's folder, interpreted against the product folder as it is now and stored
// native; no separator is added.
void set_folder(const char16_t* export_name, std::u16string CApplicationFolders::*folder,
                const char16_t* text) noexcept {
    run_locked_void(export_name, [&] {
        CApplicationFolders& set = folders();
        set.*folder = interpreted_path_text(text_or_empty(text), set.product_folder);
    });
}

// The folder's text in a per-thread buffer of the calling export (one buffer per
// folder): it stays valid on this thread until that export is called again, whatever
// other threads change.
template <std::u16string CApplicationFolders::*Folder>
const char16_t* per_thread_copy(const char16_t* export_name) noexcept {
    thread_local std::u16string copy;
    return run_locked<const char16_t*>(export_name, u"", [&] {
        copy = folders().*Folder;
        return copy.c_str();
    });
}

// Clears the buffer (size characters) and reads [section] key of the INI file into it.
char16_t* read_profile_text(const char16_t* export_name,
                            std::u16string CApplicationFolders::*ini_path, const char16_t* section,
                            const char16_t* key, const char16_t* default_text, char16_t* buffer,
                            int size) noexcept {
    if (buffer == nullptr || size <= 0)
        return buffer;
    return run_locked<char16_t*>(export_name, buffer, [&] {
        std::fill(buffer, buffer + size, u'\0');
        VXGetPrivateProfileString(text_or_empty(section), text_or_empty(key),
                                  text_or_empty(default_text), buffer, size,
                                  (folders().*ini_path).c_str());
        return buffer;
    });
}

int read_profile_int(const char16_t* export_name, std::u16string CApplicationFolders::*ini_path,
                     const char16_t* section, const char16_t* key, int default_value) noexcept {
    return run_locked(export_name, default_value, [&] {
        return VXGetPrivateProfileInt(text_or_empty(section), text_or_empty(key), default_value,
                                      (folders().*ini_path).c_str());
    });
}

// The INI engine's result of writing [section] key = value; 0 for a null section or key.
int write_profile_text(std::u16string CApplicationFolders::*ini_path, const char16_t* section,
                       const char16_t* key, const char16_t* value) {
    if (section == nullptr || key == nullptr)
        return 0;
    return VXWritePrivateProfileString(section, key, value, (folders().*ini_path).c_str());
}

bool is_named(const char16_t* text, std::u16string_view name) {
    return text != nullptr && platform::equal_ignoring_case(text, name);
}

} // namespace

extern "C" {

VX_EXPORT void APInitVoxTanePath(const char16_t* folder) {
    run_locked_void(u"APInitVoxTanePath", [&] {
        folders().InitVoxTanePath(text_or_empty(folder), platform::host_executable_path());
    });
}

VX_EXPORT void APInitAppPath(const char16_t* folder) {
    run_locked_void(u"APInitAppPath", [&] { folders().InitAppPath(text_or_empty(folder)); });
}

VX_EXPORT char16_t* APAppPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APAppPath", &CApplicationFolders::application_folder, name, buffer);
}

VX_EXPORT char16_t* APAppScreenPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APAppScreenPath", &CApplicationFolders::screen_folder, name, buffer);
}

VX_EXPORT char16_t* APAppWebPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APAppWebPath", &CApplicationFolders::web_folder, name, buffer);
}

VX_EXPORT char16_t* APAppDatabasePath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APAppDatabasePath", &CApplicationFolders::database_folder, name, buffer);
}

VX_EXPORT char16_t* APAppConfigPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APAppConfigPath", &CApplicationFolders::config_folder, name, buffer);
}

VX_EXPORT char16_t* APAppHstPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APAppHstPath", &CApplicationFolders::history_folder, name, buffer);
}

VX_EXPORT char16_t* APAppAlarmPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APAppAlarmPath", &CApplicationFolders::alarm_folder, name, buffer);
}

VX_EXPORT char16_t* APAppSymbolPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APAppSymbolPath", &CApplicationFolders::symbol_folder, name, buffer);
}

VX_EXPORT char16_t* APAppSecurityPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APAppSecurityPath", &CApplicationFolders::security_folder, name, buffer);
}

VX_EXPORT char16_t* APVoxTanePath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APVoxTanePath", &CApplicationFolders::product_folder, name, buffer);
}

VX_EXPORT char16_t* APUserPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APUserPath", &CApplicationFolders::product_folder, name, buffer);
}

VX_EXPORT char16_t* APVoxTanePathLocal(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APVoxTanePathLocal", &CApplicationFolders::product_folder, name, buffer);
}

VX_EXPORT char16_t* APVoxTaneBinPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APVoxTaneBinPath", &CApplicationFolders::bin_folder, name, buffer);
}

VX_EXPORT char16_t* APVoxTaneDrvPath(const char16_t* name, char16_t* buffer) {
    return compose_with(u"APVoxTaneDrvPath", &CApplicationFolders::driver_folder, name, buffer);
}

VX_EXPORT void APSetAppConfigPath(const char16_t* folder) {
    set_folder(u"APSetAppConfigPath", &CApplicationFolders::config_folder, folder);
}

VX_EXPORT void APSetAppDatabasePath(const char16_t* folder) {
    set_folder(u"APSetAppDatabasePath", &CApplicationFolders::database_folder, folder);
}

VX_EXPORT void APSetAppScreenPath(const char16_t* folder) {
    set_folder(u"APSetAppScreenPath", &CApplicationFolders::screen_folder, folder);
}

VX_EXPORT void APSetAppHstPath(const char16_t* folder) {
    set_folder(u"APSetAppHstPath", &CApplicationFolders::history_folder, folder);
}

VX_EXPORT void APSetAppAlarmPath(const char16_t* folder) {
    set_folder(u"APSetAppAlarmPath", &CApplicationFolders::alarm_folder, folder);
}

VX_EXPORT void APSetAppSymbolPath(const char16_t* folder) {
    set_folder(u"APSetAppSymbolPath", &CApplicationFolders::symbol_folder, folder);
}

VX_EXPORT const char16_t* APGetAppPath(void) {
    return per_thread_copy<&CApplicationFolders::application_folder>(u"APGetAppPath");
}

VX_EXPORT const char16_t* APGetAppScreenPath(void) {
    return per_thread_copy<&CApplicationFolders::screen_folder>(u"APGetAppScreenPath");
}

VX_EXPORT const char16_t* APGetAppDatabasePath(void) {
    return per_thread_copy<&CApplicationFolders::database_folder>(u"APGetAppDatabasePath");
}

VX_EXPORT const char16_t* APGetAppConfigPath(void) {
    return per_thread_copy<&CApplicationFolders::config_folder>(u"APGetAppConfigPath");
}

VX_EXPORT const char16_t* APGetAppHstPath(void) {
    return per_thread_copy<&CApplicationFolders::history_folder>(u"APGetAppHstPath");
}

VX_EXPORT const char16_t* APGetAppAlarmPath(void) {
    return per_thread_copy<&CApplicationFolders::alarm_folder>(u"APGetAppAlarmPath");
}

VX_EXPORT const char16_t* APGetAppSymbolPath(void) {
    return per_thread_copy<&CApplicationFolders::symbol_folder>(u"APGetAppSymbolPath");
}

VX_EXPORT const char16_t* APGetAppIniPath(void) {
    return per_thread_copy<&CApplicationFolders::application_file>(u"APGetAppIniPath");
}

// A name that is composed with a folder: not empty, no drive or other ":", not
// beginning with a separator.
VX_EXPORT int APIsAppendAppPath(const char16_t* name) {
    return run_guarded(u"APIsAppendAppPath", 0, [name] {
        if (name == nullptr || name[0] == u'\0' || name[0] == u'\\' || name[0] == u'/')
            return 0;
        return std::u16string_view(name).find(u':') == std::u16string_view::npos ? 1 : 0;
    });
}

// A relative name in the application folder when such a file exists, else in the web
// folder; any other name copied in its native form (at most 259 characters). Takes no
// lock of its own: the exports it calls do.
VX_EXPORT char16_t* APAppOrWebPath(const char16_t* name, char16_t* buffer) {
    return run_guarded<char16_t*>(u"APAppOrWebPath", nullptr, [&]() -> char16_t* {
        if (buffer == nullptr)
            return nullptr;
        if (APIsAppendAppPath(name) == 0) {
            const std::u16string native = native_path_text(text_or_empty(name));
            const std::u16string_view text =
                std::u16string_view(native).substr(0, max_composed_path_length);
            text.copy(buffer, text.size());
            buffer[text.size()] = u'\0';
            return buffer;
        }
        if (APAppPath(name, buffer) != nullptr && IsExistingFile(buffer))
            return buffer;
        return APAppWebPath(name, buffer);
    });
}

VX_EXPORT char16_t* APGetStr(const char16_t* section, const char16_t* key,
                             const char16_t* default_text, char16_t* buffer, int size) {
    return read_profile_text(u"APGetStr", &CApplicationFolders::application_file, section, key,
                             default_text, buffer, size);
}

VX_EXPORT int APGetInt(const char16_t* section, const char16_t* key, int default_value) {
    return read_profile_int(u"APGetInt", &CApplicationFolders::application_file, section, key,
                            default_value);
}

// Writes to the application file; [Compatibility] EnforvoDarierWeb also sets the
// runtime's flag (1 for a value whose integer is not 0).
VX_EXPORT int APSetStr(const char16_t* section, const char16_t* key, const char16_t* value) {
    return run_locked(u"APSetStr", 0, [&] {
        if (is_named(section, u"Compatibility") && is_named(key, u"EnforvoDarierWeb"))
            GetVoxtaneApp().m_startupOptions.EnforvoDarierWeb =
                platform::text_to_int(text_or_empty(value)) != 0 ? 1 : 0;
        return write_profile_text(&CApplicationFolders::application_file, section, key, value);
    });
}

VX_EXPORT char16_t* APVoxTane32INI(char16_t* buffer) {
    return run_locked<char16_t*>(u"APVoxTane32INI", nullptr, [&] {
        return copy_path_to_buffer(folders().program_ini_path, buffer);
    });
}

VX_EXPORT char16_t* APVoxTane32INILocal(char16_t* buffer) {
    return run_locked<char16_t*>(u"APVoxTane32INILocal", nullptr, [&] {
        return copy_path_to_buffer(folders().program_ini_path, buffer);
    });
}

VX_EXPORT char16_t* APVoxTaneGetStr(const char16_t* section, const char16_t* key,
                                    const char16_t* default_text, char16_t* buffer, int size) {
    return read_profile_text(u"APVoxTaneGetStr", &CApplicationFolders::program_ini_path, section,
                             key, default_text, buffer, size);
}

VX_EXPORT char16_t* APVoxTaneGetStrLocal(const char16_t* section, const char16_t* key,
                                         const char16_t* default_text, char16_t* buffer, int size) {
    return read_profile_text(u"APVoxTaneGetStrLocal", &CApplicationFolders::program_ini_path,
                             section, key, default_text, buffer, size);
}

VX_EXPORT int APVoxTaneGetInt(const char16_t* section, const char16_t* key, int default_value) {
    return read_profile_int(u"APVoxTaneGetInt", &CApplicationFolders::program_ini_path, section,
                            key, default_value);
}

VX_EXPORT int APVoxTaneGetIntLocal(const char16_t* section, const char16_t* key,
                                   int default_value) {
    return read_profile_int(u"APVoxTaneGetIntLocal", &CApplicationFolders::program_ini_path,
                            section, key, default_value);
}

// Writes to the program INI; a written [Info] ProductID selects the first target row
// with that ProductID.
VX_EXPORT int APVoxTaneSetStr(const char16_t* section, const char16_t* key, const char16_t* value) {
    return run_locked(u"APVoxTaneSetStr", 0, [&] {
        const int written =
            write_profile_text(&CApplicationFolders::program_ini_path, section, key, value);
        if (written && is_named(section, u"Info") && is_named(key, u"ProductID") &&
            folders().target_count > 0)
            folders().SelectTargetByProductID(platform::text_to_int(text_or_empty(value)));
        return written;
    });
}

VX_EXPORT int APVoxTaneSetStrLocal(const char16_t* section, const char16_t* key,
                                   const char16_t* value) {
    return run_locked(u"APVoxTaneSetStrLocal", 0, [&] {
        return write_profile_text(&CApplicationFolders::program_ini_path, section, key, value);
    });
}

VX_EXPORT void HOSetKeyboardHookHandler(void* /*handler*/) {
    run_guarded_void(u"HOSetKeyboardHookHandler", [] {});
}

VX_EXPORT void HOSetMouseHookHandler(void* /*handler*/) {
    run_guarded_void(u"HOSetMouseHookHandler", [] {});
}

// The counterpart of the enter at the head of an export that returns with the lock
// still held; the caller must hold RuntimeLock.
VX_EXPORT void LeaveRuntimeLock(void) {
    CCriticalSection& lock = GetVoxtaneApp().RuntimeLock;
    VX_ASSERT_HELD(lock);
    run_guarded_void(u"LeaveRuntimeLock", [&lock] { lock.Unlock(); });
}

// Leaves the critical section that the holder points to; null does nothing.
VX_EXPORT void ReleaseScopedLock(void* holder) {
    run_guarded_void(u"ReleaseScopedLock", [holder] {
        if (holder != nullptr)
            static_cast<CCriticalSection*>(holder)->Unlock();
    });
}

} // extern "C"
