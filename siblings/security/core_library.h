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
inline constexpr unsigned short core_ordinal_import_security_system = 10;
inline constexpr unsigned short core_ordinal_export_security_system = 11;
inline constexpr unsigned short core_ordinal_user_groups = 13;
inline constexpr unsigned short core_ordinal_check_security_level = 14;
inline constexpr unsigned short core_ordinal_user_list = 25;
inline constexpr unsigned short core_ordinal_user_state = 26;
inline constexpr unsigned short core_ordinal_user_exists = 28;
inline constexpr unsigned short core_ordinal_create_user = 32;
inline constexpr unsigned short core_ordinal_remove_user = 33;
inline constexpr unsigned short core_ordinal_set_password = 35;
inline constexpr unsigned short core_ordinal_block_user = 36;
inline constexpr unsigned short core_ordinal_password_aging = 37;
inline constexpr unsigned short core_ordinal_check_signature = 46;
inline constexpr unsigned short core_ordinal_security_status = 62;
inline constexpr unsigned short core_ordinal_last_signer = 68;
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

// Answers of the changes of users (create, remove, block, set password): 0 done, or one
// of these. core_no_security_context and core_log_on_refused (a wrong old password) are
// answers of the changes too.
inline constexpr int core_change_done = 0;
inline constexpr int core_invalid_group = 3;
inline constexpr int core_passwords_differ = 4;
inline constexpr int core_invalid_user_name = 9;
inline constexpr int core_user_exists = 12;
inline constexpr int core_no_such_user = 14;
inline constexpr int core_users_not_saved = 22;
// The user logged on now cannot be removed or blocked.
inline constexpr int core_user_logged_on = 26;
// Blocking a blocked user, unblocking one that is not.
inline constexpr int core_block_unchanged = 27;
// The states of ordinal 26, and the answer of 37 and 26 for a user that does not exist.
inline constexpr int core_user_active = 0;
inline constexpr int core_user_blocked = 1;
inline constexpr int core_unknown_user = -1;
// User lists of ordinal 25: list A every user, list B the blocked ones.
inline constexpr int core_list_all_users = 1;
inline constexpr int core_list_blocked_users = 0;
// The export file an empty file name names, in the application's security folder.
inline constexpr char16_t core_default_export_file[] = u"security.exp";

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

// The out texts of the entries below are the caller's `CPelString<64>`, made empty, seen
// here by its bytes (VXPelTextLayout of exports/al.h): the core writes a text of up to 63
// characters inline and a longer one to a heap buffer (new[]) that the caller's string
// then owns and releases. Lists are one entry per line, lines separated by LF, each entry
// in double quotes with inner quotes doubled.
using CoreUserListEntry = int(void* out_list, int list_selector);
using CoreUserGroupsEntry = int(const char16_t* user, void* out_groups, void* out_unused);
using CorePasswordAgingEntry = int(const char16_t* user);
using CoreCheckSignatureEntry = int(int level, int reserved, void* out_unused);
using CoreLastSignerEntry = int(void* out_user, int reserved);
using CoreCheckSecurityLevelEntry = int(int level, int type);
using CoreCreateUserEntry = int(int reserved, const char16_t* user, const char16_t* group,
                                const char16_t* password, const char16_t* full_name,
                                int reserved_too);
using CoreRemoveUserEntry = int(const char16_t* user);
using CoreBlockUserEntry = int(const char16_t* user, int block);
using CoreUserExistsEntry = int(const char16_t* user, int reserved);
using CoreUserStateEntry = int(const char16_t* user);
// Null texts are the arguments not given: a null user is the user logged on, a null
// confirmation is not compared, a null old password is not checked.
using CoreSetPasswordEntry = int(int reserved, const char16_t* user, const char16_t* password,
                                 const char16_t* confirmation, const char16_t* old_password,
                                 int reserved_too);
using CoreExportSecuritySystemEntry = int(const char16_t* file, const char16_t* file_password);
using CoreImportSecuritySystemEntry = int(const char16_t* system_password, const char16_t* file,
                                          const char16_t* file_password, int type);
using CoreSecurityStatusEntry = int(int type);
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
