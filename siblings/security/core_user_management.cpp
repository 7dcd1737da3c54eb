// The security core's entry points for the users: their lists and groups, states and
// levels, electronic signatures, the changes (create, remove, block, set password) saved
// to the users file, and the export and import of the whole security system.
#include "exports/al.h"
#include "exports/ap.h"
#include "platform/module_table.h"
#include "platform/text.h"
#include "siblings/security/core_library_state.h"
#include "siblings/security/security_export_file.h"

#include <cstring>
#include <cstddef>
#include <optional>
#include <utility>

namespace {

using namespace security_core;

// Puts the text into the caller's CPelString<64> through its bytes (see core_library.h).
void fill_out_text(void* out, std::u16string_view text) {
    // A caller may pass no string object. The text is then dropped, and the entry point still
    // answers as if it had been handed over.
    if (out == nullptr)
        return;
    auto* bytes = static_cast<unsigned char*>(out);
    VXPelTextLayout layout;
    std::memcpy(&layout, bytes, sizeof layout);
    // The room counts UTF-16 units, and the strict comparison below keeps one of them for the
    // terminating zero: with a room of 8, seven characters stay inline and eight go to the heap. A
    // string that already has a heap buffer goes on using it, even for a short text.
    const size_t inline_room = sizeof layout.inline_text / sizeof(char16_t);
    if (layout.heap_text == nullptr && text.size() < inline_room) {
        std::memcpy(bytes + offsetof(VXPelTextLayout, inline_text), text.data(),
                    text.size() * sizeof(char16_t));
        const char16_t end = 0;
        std::memcpy(bytes + offsetof(VXPelTextLayout, inline_text) + text.size() * sizeof end, &end,
                    sizeof end);
        return;
    }
    char16_t* heap = layout.heap_text;
    int32_t capacity = layout.heap_capacity;
    // The capacity also counts the terminating zero: a buffer of 10 takes 9 characters, while a
    // text of 10 brings a new buffer of 11. The old buffer is released here with delete[], so it
    // must come from new[]; the new one belongs to the caller's string.
    if (heap == nullptr || static_cast<size_t>(capacity) <= text.size()) {
        delete[] heap;
        capacity = static_cast<int32_t>(text.size() + 1);
        heap = new char16_t[text.size() + 1];
    }
    std::copy(text.begin(), text.end(), heap);
    heap[text.size()] = 0;
    // Only the pointer and the capacity are written back, so the other bytes of the caller's
    // object stay as they were.
    std::memcpy(bytes + offsetof(VXPelTextLayout, heap_text), &heap, sizeof heap);
    std::memcpy(bytes + offsetof(VXPelTextLayout, heap_capacity), &capacity, sizeof capacity);
}

// One entry per line, each in double quotes with inner quotes doubled.
std::u16string list_text(const std::vector<std::u16string>& entries) {
    std::u16string text;
    for (const std::u16string& entry : entries) {
        // Even an empty entry leaves two quotes in the text, so a text that is not empty means
        // that an entry came before. The entries A and B"C give "A", a line feed and "B""C"; an
        // empty list gives an empty text.
        if (!text.empty())
            text += u'\n';
        text += u'"';
        for (const char16_t character : entry) {
            text += character;
            if (character == u'"')
                text += u'"';
        }
        text += u'"';
    }
    return text;
}

// Splits the group field at its semicolons and keeps empty parts: "A;B" gives A and B, "A;" gives
// A and an empty group. An empty field means no group at all, hence the early return.
std::vector<std::u16string> groups_of(const CSecurityUserProfile& profile) {
    std::vector<std::u16string> groups;
    if (profile.group.empty())
        return groups;
    size_t start = 0;
    for (;;) {
        const size_t end = profile.group.find(u';', start);
        // For the last part `end` is npos. The count is then still larger than what is left, and
        // substr stops at the end of the text.
        groups.push_back(profile.group.substr(start, end - start));
        if (end == std::u16string::npos)
            return groups;
        start = end + 1;
    }
}

// Runs `change` on a copy of the active context's users and, when it answers 0, saves
// the copy and puts it in place. Changes are serialised by the change lock; the lock of
// the state is held only to take the copy and to put it back.
template <class Change> int change_users(unsigned short ordinal, Change change) {
    // The change lock is taken first and kept to the end; the state's lock is taken twice inside
    // it, each time briefly. Code that already holds the state's lock must not come here: a
    // std::mutex cannot be locked again by its owner, and taking the two in the reverse order
    // could deadlock.
    std::lock_guard changing(state().change_lock);
    CSecurityContext* context = nullptr;
    std::optional<CSecurityUserFile> users;
    std::u16string logged_on;
    {
        std::lock_guard hold(state().lock);
        note_call(ordinal);
        context = active_context();
        if (context == nullptr)
            return core_no_security_context;
        users = context->users;
        // The name stays empty while the default user is on. AddUser and the line parser refuse
        // empty names, so the comparisons with `logged_on` then match nobody in the list.
        if (!context->default_user_on)
            logged_on = context->current.name;
    }
    // The change runs without the state's lock, so the queries are not held up while a key is
    // derived. With any answer but core_change_done the copy is dropped, and neither the file nor
    // the context sees a half-made change.
    const int answer = change(*users, logged_on);
    if (answer != core_change_done)
        return answer;
    // Saving comes before the copy is put in place, so that users who could not be saved never
    // become those of the context.
    if (!users->Save())
        return core_users_not_saved;
    std::lock_guard hold(state().lock);
    // The state's lock was free during the change and the save, so another context may be the
    // active one by now. The pointer is compared before it is used, since its context may no
    // longer exist.
    if (active_context() != context)
        return core_no_security_context;
    context->users = std::move(*users);
    return core_change_done;
}

// Answers 1 also for an empty list; 0 means that no context is open, and the caller's string is
// then left alone.
int user_list(void* out_list, int list_selector) {
    std::vector<std::u16string> names;
    {
        std::lock_guard hold(state().lock);
        note_call(core_ordinal_user_list);
        const CSecurityContext* context = active_context();
        if (context == nullptr)
            return 0;
        // Only the selector for blocked users narrows the list; any other value gives all users,
        // the blocked ones among them.
        for (const CSecurityUser& user : context->users.Users())
            if (list_selector != core_list_blocked_users || user.profile.blocked)
                names.push_back(user.profile.name);
    }
    // The names were copied under the lock, so the caller's string can be filled, with a possible
    // allocation, after the lock is released.
    fill_out_text(out_list, list_text(names));
    return 1;
}

int user_groups(const char16_t* name, void* out_groups, void* /*out_unused*/) {
    std::vector<std::u16string> groups;
    {
        std::lock_guard hold(state().lock);
        note_call(core_ordinal_user_groups);
        const CSecurityContext* context = active_context();
        // Find returns a pointer into the context's list, so it is used only while the lock is
        // held. A missing context and an unknown name both end as a null pointer and answer 0; a
        // known user without groups answers 1 with an empty text.
        const CSecurityUser* user = context ? context->users.Find(text_of(name)) : nullptr;
        if (user == nullptr)
            return 0;
        groups = groups_of(user->profile);
    }
    fill_out_text(out_groups, list_text(groups));
    return 1;
}

// No password ages in this core: 0 days for a user that exists.
int password_aging(const char16_t* name) {
    std::lock_guard hold(state().lock);
    note_call(core_ordinal_password_aging);
    const CSecurityContext* context = active_context();
    // An answer of 0 says that the user exists; without a context every name counts as unknown.
    return context && context->users.Find(text_of(name)) ? 0 : core_unknown_user;
}

// Both ends belong to the range: from 1 to 5, level 5 is in and 6 is not. A range whose lowest
// level is above its highest holds no level.
bool level_in(int level, int lowest, int highest) {
    return lowest <= level && level <= highest;
}

// Type 0 asks for the user's level range, any other type for its confirmation range.
int check_security_level(int level, int type) {
    std::lock_guard hold(state().lock);
    note_call(core_ordinal_check_security_level);
    const CSecurityContext* context = active_context();
    if (context == nullptr)
        return 0;
    // The current user may be the default user, whose levels count here like those of any other;
    // check_signature, in contrast, refuses him.
    const CSecurityUserProfile& user = context->current;
    return type == 0 ? level_in(level, user.lo_level, user.hi_level)
                     : level_in(level, user.cnf_lo_level, user.cnf_hi_level);
}

// A signature is the user logged on (not the default user) whose confirmation range holds
// the level; that user becomes the last signer.
int check_signature(int level, int /*reserved*/, void* /*out_unused*/) {
    std::lock_guard hold(state().lock);
    note_call(core_ordinal_check_signature);
    CSecurityContext* context = active_context();
    if (context == nullptr || context->default_user_on ||
        !level_in(level, context->current.cnf_lo_level, context->current.cnf_hi_level))
        return 0;
    // Reached only when the signature is granted. A refused one leaves the earlier signer in
    // place, so last_signer goes on reporting the last success.
    context->last_signer = context->current.name;
    return 1;
}

int last_signer(void* out_user, int /*reserved*/) {
    std::u16string signer;
    {
        std::lock_guard hold(state().lock);
        note_call(core_ordinal_last_signer);
        const CSecurityContext* context = active_context();
        // With no signature granted yet, the answer is 0 and the caller's string is not touched.
        if (context == nullptr || context->last_signer.empty())
            return 0;
        signer = context->last_signer;
    }
    fill_out_text(out_user, signer);
    return 1;
}

int user_exists(const char16_t* name, int /*reserved*/) {
    std::lock_guard hold(state().lock);
    note_call(core_ordinal_user_exists);
    const CSecurityContext* context = active_context();
    return context && context->users.Find(text_of(name)) ? 1 : 0;
}

int user_state(const char16_t* name) {
    std::lock_guard hold(state().lock);
    note_call(core_ordinal_user_state);
    const CSecurityContext* context = active_context();
    // Without a context the pointer is null, so the answer is the same as for an unknown user.
    const CSecurityUser* user = context ? context->users.Find(text_of(name)) : nullptr;
    if (user == nullptr)
        return core_unknown_user;
    return user->profile.blocked ? core_user_blocked : core_user_active;
}

// A new user without levels.
int create_user(int, const char16_t* name, const char16_t* group, const char16_t* password,
                const char16_t* full_name, int) {
    // The caller's texts are copied before any lock is taken; the change below refers to these
    // copies, which outlive it because change_users runs it before returning.
    CSecurityUserProfile profile;
    profile.name = text_of(name);
    profile.group = text_of(group);
    profile.full_name = text_of(full_name);
    const std::u16string secret = text_of(password);
    return change_users(core_ordinal_create_user,
                        [&](CSecurityUserFile& users, const std::u16string&) {
                            // The duplicate and the group are tested first because AddUser answers
                            // the same false for all its refusals. What it still refuses, such as
                            // an empty name or one that begins with "#", is answered as an invalid
                            // user name.
                            if (users.Find(profile.name) != nullptr)
                                return core_user_exists;
                            if (!IsSecurityFieldText(profile.group))
                                return core_invalid_group;
                            if (!users.AddUser(profile, secret))
                                return core_invalid_user_name;
                            return core_change_done;
                        });
}

int remove_user(const char16_t* name) {
    const std::u16string user = text_of(name);
    return change_users(core_ordinal_remove_user,
                        [&](CSecurityUserFile& users, const std::u16string& logged_on) {
                            if (user.empty() || !IsSecurityFieldText(user))
                                return core_invalid_user_name;
                            if (users.Find(user) == nullptr)
                                return core_no_such_user;
                            // The user logged on cannot remove himself. The comparison ignores
                            // case, as Find does; otherwise "ANNA" would pass for another user
                            // than "Anna" and still remove her.
                            if (platform::equal_ignoring_case(user, logged_on))
                                return core_user_logged_on;
                            // The result needs no test: Find has just met the user in this same
                            // copy, which no other thread sees.
                            users.RemoveUser(user);
                            return core_change_done;
                        });
}

int block_user(const char16_t* name, int block) {
    const std::u16string user = text_of(name);
    return change_users(core_ordinal_block_user,
                        [&](CSecurityUserFile& users, const std::u16string& logged_on) {
                            const CSecurityUser* found = users.Find(user);
                            if (found == nullptr)
                                return core_no_such_user;
                            // Any value but 0 means block, so 2 acts like 1. A user already in the
                            // wanted state gets an answer of its own, and nothing is saved.
                            if (found->profile.blocked == (block != 0))
                                return core_block_unchanged;
                            // Only blocking is refused for the user logged on; lifting a block is
                            // not.
                            if (block != 0 && platform::equal_ignoring_case(user, logged_on))
                                return core_user_logged_on;
                            users.SetBlocked(user, block != 0);
                            return core_change_done;
                        });
}

int set_password(int, const char16_t* name, const char16_t* password, const char16_t* confirmation,
                 const char16_t* old_password, int) {
    return change_users(
        core_ordinal_set_password, [&](CSecurityUserFile& users, const std::u16string& logged_on) {
            // A null name means the user logged on, who is known only inside the change. While the
            // default user is on, that name is empty, Find meets nobody and the answer is
            // core_no_such_user.
            const std::u16string user = name != nullptr ? text_of(name) : logged_on;
            const CSecurityUser* found = users.Find(user);
            if (found == nullptr)
                return core_no_such_user;
            const std::u16string secret = text_of(password);
            // A null confirmation skips the comparison, while an empty one is compared like any
            // other text.
            if (confirmation != nullptr && text_of(confirmation) != secret)
                return core_passwords_differ;
            if (old_password != nullptr && !PasswordMatches(*found, text_of(old_password)))
                return core_log_on_refused;
            // The user was found above, so a false here means that no new salt or key could be
            // made.
            return users.SetPassword(user, secret) ? core_change_done : core_users_not_saved;
        });
}

// Export and import both choose their file here, so without a file name they use the same default
// file.
std::u16string export_path(const char16_t* file) {
    const std::u16string name = text_of(file);
    if (!name.empty())
        return name;
    char16_t path[1024] = {};
    // The buffer starts as zeros, so its text is empty if the call writes nothing into it.
    APAppSecurityPath(core_default_export_file, path);
    return path;
}

int export_security_system(const char16_t* file, const char16_t* file_password) {
    std::vector<CSecurityUser> users;
    {
        std::lock_guard hold(state().lock);
        note_call(core_ordinal_export_security_system);
        const CSecurityContext* context = active_context();
        if (context == nullptr)
            return 0;
        // The list is copied so that the key derivation and the writing of the file below run
        // without the lock.
        users = context->users.Users();
    }
    return WriteSecurityExportFile(export_path(file), users, text_of(file_password)) ? 1 : 0;
}

// The users of the file in place of the present ones. The security-system password and
// the type are not used by this core: the file password is what admits a file.
int import_security_system(const char16_t* /*system_password*/, const char16_t* file,
                           const char16_t* file_password, int /*type*/) {
    // Reading comes before change_users, so that deriving the file's keys does not hold up other
    // changes. A failed read is carried into the change instead of ending the call here, which way
    // the call is still noted.
    std::optional<std::vector<CSecurityUser>> read =
        ReadSecurityExportFile(export_path(file), text_of(file_password));
    const int answer = change_users(core_ordinal_import_security_system,
                                    [&](CSecurityUserFile& users, const std::u16string&) {
                                        // The code only has to differ from core_change_done; the
                                        // caller gets a plain 0 for every failure.
                                        if (!read)
                                            return core_no_such_user;
                                        users.ReplaceUsers(std::move(*read));
                                        return core_change_done;
                                    });
    return answer == core_change_done ? 1 : 0;
}

// 1 while a security context is open, whatever the type.
int security_status(int /*type*/) {
    std::lock_guard hold(state().lock);
    note_call(core_ordinal_security_status);
    return active_context() != nullptr ? 1 : 0;
}

} // namespace

namespace security_core {

std::vector<platform::ModuleExport> core_user_management_exports() {
    using platform::to_entry_point;
    // Each row pairs a function with the ordinal it also hands to note_call, directly or through
    // change_users; the two must stay the same. The functions have internal linkage, so a new one
    // is reached from outside only through a row here.
    return {
        {"", core_ordinal_import_security_system, to_entry_point(&import_security_system)},
        {"", core_ordinal_export_security_system, to_entry_point(&export_security_system)},
        {"", core_ordinal_user_groups, to_entry_point(&user_groups)},
        {"", core_ordinal_check_security_level, to_entry_point(&check_security_level)},
        {"", core_ordinal_user_list, to_entry_point(&user_list)},
        {"", core_ordinal_user_state, to_entry_point(&user_state)},
        {"", core_ordinal_user_exists, to_entry_point(&user_exists)},
        {"", core_ordinal_create_user, to_entry_point(&create_user)},
        {"", core_ordinal_remove_user, to_entry_point(&remove_user)},
        {"", core_ordinal_set_password, to_entry_point(&set_password)},
        {"", core_ordinal_block_user, to_entry_point(&block_user)},
        {"", core_ordinal_password_aging, to_entry_point(&password_aging)},
        {"", core_ordinal_check_signature, to_entry_point(&check_signature)},
        {"", core_ordinal_security_status, to_entry_point(&security_status)},
        {"", core_ordinal_last_signer, to_entry_point(&last_signer)},
    };
}

} // namespace security_core
