// The security core: entry points, the open security contexts and the log-on state.
// Nothing is called back while the library's own lock is held: the runtime calls in
// under RuntimeLock (the event logger asks for the user), and the callback takes it.
#include "siblings/security/core_library.h"

#include "exports/ap.h"
#include "platform/module_table.h"
#include "platform/text.h"
#include "siblings/security/core_library_state.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace security_core {

// Keeps a stack of security contexts behind one lock, with the last one opened answering the user
// queries, log-on and log-off, and publishes the functions that work on it through the module
// table. The process-wide state is built on first use and holds the contexts, the record of what
// was handed over, and the language observer. Entry points change that state under the lock, copy
// out what they need, and notify the context's callback after releasing it. A context has to be
// opened before a log-on or log-off can succeed; without one they answer core_no_security_context.
CoreLibraryState& state() {
    static CoreLibraryState the_state;
    return the_state;
}

std::u16string text_of(const char16_t* text) {
    // A null pointer becomes an empty text, so entry points can pass their raw arguments here
    // unchecked.
    return text != nullptr ? std::u16string(text, platform::wide_length(text)) : u"";
}

// The newest context is the active one, so closing it makes the one opened before it active again.
// The pointer is owned by the list and the list can change once the lock is released, so callers
// hold the lock around this call.
CSecurityContext* active_context() {
    std::vector<std::unique_ptr<CSecurityContext>>& contexts = state().contexts;
    return contexts.empty() ? nullptr : contexts.back().get();
}

// Returns a copy of the stored profile. When the users file has no such user, the result is a
// profile carrying just the name, so a context still has a current user when the file is missing
// that entry.
CSecurityUserProfile default_profile(const CSecurityContext& context) {
    if (const CSecurityUser* user = context.users.Find(context.default_user))
        return user->profile;
    CSecurityUserProfile profile;
    profile.name = context.default_user;
    return profile;
}

// The record keeps the first calls since its reset, so a long-running process that keeps
// raising events does not grow it without end.
constexpr size_t recorded_call_limit = 1024;

// Callers hold the state lock. Once 1024 ordinals are recorded, later ones are dropped and the
// earliest stay.
void note_call(unsigned short ordinal) {
    std::vector<unsigned short>& calls = state().record.calls;
    if (calls.size() < recorded_call_limit)
        calls.push_back(ordinal);
}

} // namespace security_core

namespace {

using namespace security_core;

// The system's host name; empty when it cannot be had.
std::u16string host_name() {
    char name[256] = {};
    // Passing one byte less than the buffer leaves the last zero in place, so the name stays
    // terminated even if a long one is cut off.
    if (gethostname(name, sizeof name - 1) != 0)
        return u"";
    return platform::utf8_to_utf16(name);
}

CSecurityUserInfo user_info(const CSecurityUserProfile& profile) {
    CSecurityUserInfo info;
    info.user_name = profile.name;
    info.station = host_name();
    info.notice_text = profile.name;
    // Only the first group of a semicolon-separated list is reported: "Operators;Service" gives
    // "Operators". Without a semicolon, find returns npos and substr takes the whole text.
    info.group_name = profile.group.substr(0, profile.group.find(u';'));
    info.group_lo_level = profile.lo_level;
    info.group_hi_level = profile.hi_level;
    info.group_cnf_lo_level = profile.cnf_lo_level;
    info.group_cnf_hi_level = profile.cnf_hi_level;
    return info;
}

// The pointer is only recorded here. Log-on and log-off notify the callback that was given when
// the context was opened, not this one.
void set_callback(SecurityManagement::ICallBack* callback) {
    std::lock_guard hold(state().lock);
    state().record.security_callback = static_cast<void*>(callback);
    note_call(core_ordinal_set_security_callback);
}

void set_translator(VoxTaneInterfaces::ITranslator* translator) {
    std::lock_guard hold(state().lock);
    state().record.translator = static_cast<void*>(translator);
    note_call(core_ordinal_set_translator);
}

void set_tracer(VoxTaneInterfaces::ITracer* tracer) {
    std::lock_guard hold(state().lock);
    state().record.tracer = static_cast<void*>(tracer);
    note_call(core_ordinal_set_tracer);
}

// Opens a context on the users of the application's security folder and logs the
// default user on.
void* open_security_context(VoxTaneInterfaces::ITagAccess* tag_access,
                            SecurityManagement::ICallBack* callback,
                            const char16_t* application_ini_path, const char16_t* default_user,
                            int /*reserved*/) {
    char16_t users_path[1024] = {};
    APAppSecurityPath(security_users_file_name, users_path);
    auto context = std::make_unique<CSecurityContext>();
    context->tag_access = tag_access;
    context->callback = callback;
    context->application_ini_path = text_of(application_ini_path);
    context->default_user = text_of(default_user);
    context->users = CSecurityUserFile(users_path);
    context->users.Load();
    context->current = default_profile(*context);
    // Built before the context is put in the list; from then on another thread could log a user on
    // and change the current profile.
    const CSecurityUserInfo logged_on = user_info(context->current);
    // The raw pointer is taken before the move below. Moving the unique_ptr transfers ownership
    // without relocating the context, so the handle stays valid until the context is closed.
    CSecurityContext* handle = context.get();
    {
        std::lock_guard hold(state().lock);
        state().contexts.push_back(std::move(context));
        CoreLibraryRecord& record = state().record;
        record.opened_contexts.push_back(handle);
        record.application_ini_path = text_of(application_ini_path);
        record.default_user = text_of(default_user);
        note_call(core_ordinal_open_security_context);
    }
    if (callback != nullptr)
        callback->OnLogOnOff(1, &logged_on);
    return handle;
}

// Closes a context this library opened; any other handle is only noted.
void close_security_context(void* handle) {
    // Declared outside the locked block so that the context is destroyed after the lock is
    // released.
    std::unique_ptr<CSecurityContext> closed;
    {
        std::lock_guard hold(state().lock);
        std::vector<std::unique_ptr<CSecurityContext>>& contexts = state().contexts;
        const auto found =
            std::find_if(contexts.begin(), contexts.end(),
                         [handle](const auto& open) { return open.get() == handle; });
        if (found != contexts.end()) {
            closed = std::move(*found);
            contexts.erase(found);
        }
        state().record.closed_contexts.push_back(handle);
        note_call(core_ordinal_close_security_context);
    }
}

// Returns 1 and fills the text, or returns 0 and leaves it untouched when the pointer is null or
// no context is open. The call is recorded in either case.
int current_user(std::u16string* user) {
    std::lock_guard hold(state().lock);
    note_call(core_ordinal_current_user);
    const CSecurityContext* context = active_context();
    if (user == nullptr || context == nullptr)
        return 0;
    *user = context->current.name;
    return 1;
}

int user_full_name(const char16_t* name, std::u16string* full_name) {
    std::lock_guard hold(state().lock);
    note_call(core_ordinal_user_full_name);
    const CSecurityContext* context = active_context();
    if (full_name == nullptr || context == nullptr)
        return 0;
    const CSecurityUser* user = context->users.Find(text_of(name));
    // A user without a full name gets the same answer, 0, as an unknown user.
    if (user == nullptr || user->profile.full_name.empty())
        return 0;
    *full_name = user->profile.full_name;
    return 1;
}

int station(std::u16string* out) {
    {
        std::lock_guard hold(state().lock);
        note_call(core_ordinal_station);
    }
    const std::u16string name = host_name();
    if (out == nullptr || name.empty())
        return 0;
    *out = name;
    return 1;
}

// Logs the user on when the password derives the user's key. The key is derived outside
// the lock (it takes a while), then the log-on is taken only if the context is still
// the one the user was found in.
int log_on(const char16_t* name, const char16_t* password, int /*reserved*/) {
    CSecurityContext* context = nullptr;
    std::optional<CSecurityUser> user;
    SecurityManagement::ICallBack* callback = nullptr;
    {
        std::lock_guard hold(state().lock);
        note_call(core_ordinal_log_on);
        context = active_context();
        if (context == nullptr)
            return core_no_security_context;
        callback = context->callback;
        // The user is copied because the pointer from Find refers to data of the context, which
        // may be changed or closed once the lock is released for the password check.
        if (const CSecurityUser* found = context->users.Find(text_of(name)))
            user = *found;
    }
    // The order matters: an empty optional must be ruled out before it is read, and a blocked user
    // is refused before the slow key derivation. All three cases give the same answer.
    if (!user || user->profile.blocked || !PasswordMatches(*user, text_of(password))) {
        // The notice carries just the name as it was typed; group and levels keep their defaults,
        // even if the user exists.
        CSecurityUserProfile attempt;
        attempt.name = text_of(name);
        const CSecurityUserInfo info = user_info(attempt);
        if (callback != nullptr)
            callback->OnSecurityEvent((u"Invalid attempt to log: " + attempt.name).c_str(), &info);
        return core_log_on_refused;
    }
    {
        std::lock_guard hold(state().lock);
        // If another context was opened or this one closed during the derivation, the log-on is
        // dropped with no change and no notice.
        if (active_context() != context)
            return core_no_security_context;
        context->current = user->profile;
        context->default_user_on = false;
    }
    const CSecurityUserInfo info = user_info(user->profile);
    if (callback != nullptr) {
        callback->OnLogOnOff(1, &info);
        callback->OnSecurityEvent(u"LogOn", &info);
    }
    return core_log_on_done;
}

// Logs the user off; the default user is logged on in its place.
int log_off() {
    CSecurityUserInfo leaving;
    CSecurityUserInfo next;
    SecurityManagement::ICallBack* callback = nullptr;
    {
        std::lock_guard hold(state().lock);
        note_call(core_ordinal_log_off);
        CSecurityContext* context = active_context();
        if (context == nullptr)
            return core_no_security_context;
        if (context->default_user_on)
            return core_nobody_logged_on;
        // Captured before the current profile is replaced, because the two notices below need
        // different users.
        leaving = user_info(context->current);
        context->current = default_profile(*context);
        context->default_user_on = true;
        next = user_info(context->current);
        callback = context->callback;
    }
    if (callback != nullptr) {
        // The log-off call passes the default user who takes over, while the event names the user
        // who left.
        callback->OnLogOnOff(0, &next);
        callback->OnSecurityEvent(u"LogOff", &leaving);
    }
    return core_log_off_done;
}

void set_touch_scale(int touch_scale) {
    std::lock_guard hold(state().lock);
    state().record.touch_scale = touch_scale;
    note_call(core_ordinal_set_touch_scale);
}

void set_language(const char16_t* culture) {
    const std::u16string text = text_of(culture);
    std::function<void(std::u16string_view)> observer;
    {
        // The observer is copied under the lock and run outside it, so it may itself call
        // functions here that take the lock, such as core_library_record.
        std::lock_guard hold(state().lock);
        observer = state().language_observer;
    }
    if (observer)
        observer(text);
    // Locked only now, so the observer still sees the previous culture and count in the record. A
    // null culture is stored as an empty text and counted too.
    std::lock_guard hold(state().lock);
    state().record.culture = text;
    ++state().record.culture_calls;
}

} // namespace

// Entries are found by ordinal and have an empty name, except the language one, which is found by
// name and has ordinal 0. Each function's signature has to match the entry form callers cast to,
// since the conversion to a plain entry point drops the type.
void RegisterCoreLibrary() {
    using platform::to_entry_point;
    std::vector<platform::ModuleExport> exports{
        {"", core_ordinal_set_translator, to_entry_point(&set_translator)},
        {"", core_ordinal_set_tracer, to_entry_point(&set_tracer)},
        {"", core_ordinal_set_security_callback, to_entry_point(&set_callback)},
        {"", core_ordinal_open_security_context, to_entry_point(&open_security_context)},
        {"", core_ordinal_close_security_context, to_entry_point(&close_security_context)},
        {"", core_ordinal_current_user, to_entry_point(&current_user)},
        {"", core_ordinal_user_full_name, to_entry_point(&user_full_name)},
        {"", core_ordinal_log_off, to_entry_point(&log_off)},
        {"", core_ordinal_log_on, to_entry_point(&log_on)},
        {"", core_ordinal_station, to_entry_point(&station)},
        {"", core_ordinal_set_touch_scale, to_entry_point(&set_touch_scale)},
        {core_entry_set_language, 0, to_entry_point(&set_language)},
    };
    for (platform::ModuleExport& entry : core_user_management_exports())
        exports.push_back(std::move(entry));
    platform::register_module(u"vkern.dll", std::move(exports));
}

// Returns a snapshot; the copy is complete before the lock is released, so later calls do not
// alter it.
CoreLibraryRecord core_library_record() {
    std::lock_guard hold(state().lock);
    return state().record;
}

// Clears the recorded pointers, texts and counters, and makes room for another 1024 ordinals. The
// language observer is kept outside the record and stays set.
void reset_core_library_record() {
    std::lock_guard hold(state().lock);
    state().record = CoreLibraryRecord{};
}

// Replacing or removing the observer does not stop a call already under way, which works on its
// own copy.
void set_core_language_observer(std::function<void(std::u16string_view culture)> observer) {
    std::lock_guard hold(state().lock);
    state().language_observer = std::move(observer);
}
