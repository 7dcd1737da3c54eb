// The product's security and localisation core library ("vkern.dll"), our own, as far as
// the runtime calls it. It keeps the objects the runtime hands over (callback,
// translator, tracer), opens and closes the security context with the tag access, the
// callback, the application INI path and the default user, and keeps the users in
// "users.sec" of the application's security folder (siblings/security/security_users.h).
// A context starts with the default user logged on; a log-on and a log-off tell the
// callback (the user tags follow) and raise a security notice. It also takes the touch
// scale and the culture name of "__HalvetSetLanguage__". Registered in the module table
// by RegisterSiblingLibraries.
//
//   auto log_on = from_entry_point<CoreLogOnEntry>(get_entry_point(module, 39));
//   log_on(u"Ann", u"s3cret", 0);   // 19 when the log-on succeeded
#pragma once

#include "platform/security_interfaces.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Ordinals of the core library's entry points.
inline constexpr unsigned short core_ordinal_set_translator = 1;
inline constexpr unsigned short core_ordinal_set_tracer = 2;
inline constexpr unsigned short core_ordinal_set_security_callback = 4;
inline constexpr unsigned short core_ordinal_open_security_context = 17;
inline constexpr unsigned short core_ordinal_close_security_context = 22;
inline constexpr unsigned short core_ordinal_current_user = 29;
inline constexpr unsigned short core_ordinal_user_full_name = 31;
inline constexpr unsigned short core_ordinal_log_off = 38;
inline constexpr unsigned short core_ordinal_log_on = 39;
inline constexpr unsigned short core_ordinal_station = 59;
inline constexpr unsigned short core_ordinal_set_touch_scale = 63;
// The named entry point that receives the culture name.
inline constexpr char core_entry_set_language[] = "__HalvetSetLanguage__";

// Answers of the log-on and the log-off.
inline constexpr int core_log_on_done = 19;
inline constexpr int core_log_off_done = 20;
inline constexpr int core_no_security_context = 1;
// A user that is not known and a wrong password give the same answer.
inline constexpr int core_log_on_refused = 2;
inline constexpr int core_nobody_logged_on = 21;

// Entry point forms.
using CoreSetCallbackEntry = void(SecurityManagement::ICallBack* callback);
using CoreSetTranslatorEntry = void(VoxTaneInterfaces::ITranslator* translator);
using CoreSetTracerEntry = void(VoxTaneInterfaces::ITracer* tracer);
using CoreOpenSecurityContextEntry = void*(VoxTaneInterfaces::ITagAccess* tag_access,
                                           SecurityManagement::ICallBack* callback,
                                           const char16_t* application_ini_path,
                                           const char16_t* default_user, int reserved);
using CoreCloseSecurityContextEntry = void(void* context);
using CoreCurrentUserEntry = int(std::u16string* user);
using CoreUserFullNameEntry = int(const char16_t* user, std::u16string* full_name);
using CoreStationEntry = int(std::u16string* station);
using CoreLogOnEntry = int(const char16_t* user, const char16_t* password, int reserved);
using CoreLogOffEntry = int();
using CoreSetTouchScaleEntry = void(int touch_scale);
using CoreSetLanguageEntry = void(const char16_t* culture);

// What the library has been handed, for tests.
struct CoreLibraryRecord {
    void* translator = nullptr;
    void* tracer = nullptr;
    void* security_callback = nullptr;
    int touch_scale = 0;
    // Ordinals in the order they were called: the first 1024 since the last reset.
    std::vector<unsigned short> calls;
    // Security contexts opened (as returned) and closed.
    std::vector<void*> opened_contexts;
    std::vector<void*> closed_contexts;
    // The INI path and default user of the last open.
    std::u16string application_ini_path;
    std::u16string default_user;
    // The last culture name received (a null pointer counts as the empty name) and
    // how many times one was.
    std::u16string culture;
    int culture_calls = 0;
};

// Registers "vkern.dll" in the module table.
void RegisterCoreLibrary();
// What the library has received so far, and its reset for a fresh test (open contexts
// stay open).
CoreLibraryRecord core_library_record();
void reset_core_library_record();
// For tests: called with each culture name the library receives, before it records
// it, to see the runtime's state at that moment; an empty function removes it.
void set_core_language_observer(std::function<void(std::u16string_view culture)> observer);
