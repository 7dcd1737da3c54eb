// The state of the security core that its entry points share (core_library.cpp: the
// contexts, log-on and log-off; core_user_management.cpp: the users, levels, signatures,
// export and import). Inside the core only.
#pragma once

#include "platform/module_table.h"
#include "siblings/security/core_library.h"
#include "siblings/security/security_users.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace security_core {

struct CSecurityContext {
    VoxTaneInterfaces::ITagAccess* tag_access = nullptr;
    SecurityManagement::ICallBack* callback = nullptr;
    std::u16string application_ini_path;
    std::u16string default_user;
    CSecurityUserFile users{u""};
    // The user logged on now; the default user while nobody else is.
    CSecurityUserProfile current;
    bool default_user_on = true;
    // The user of the last electronic signature granted; empty while there is none.
    std::u16string last_signer;
};

struct CoreLibraryState {
    // Guards everything below; held only for short steps, never while calling back.
    std::mutex lock;
    // Held by each change of the users from its copy of the list to its saved file, so
    // that two changes never both start from the same list (a key derivation and the
    // file's write happen outside `lock`).
    std::mutex change_lock;
    CoreLibraryRecord record;
    std::vector<std::unique_ptr<CSecurityContext>> contexts;
    std::function<void(std::u16string_view)> language_observer;
};

CoreLibraryState& state();
std::u16string text_of(const char16_t* text);
// The context that log-on, log-off and the user queries act on: the last one opened.
// The caller holds the lock.
CSecurityContext* active_context();
// The default user: as the users file describes it, else a user of that name without a
// group and with no levels.
CSecurityUserProfile default_profile(const CSecurityContext& context);
// Notes a call in the record. The caller holds the lock.
void note_call(unsigned short ordinal);
// The entry points of core_user_management.cpp, for the registration.
std::vector<platform::ModuleExport> core_user_management_exports();

} // namespace security_core
