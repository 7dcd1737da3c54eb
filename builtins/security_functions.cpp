// The users and security functions over the security core's entry points.
#include "builtins/security_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/viewer_request.h"
#include "exports/vx.h"
#include "foundation/pel_string.h"
#include "foundation/split_quoted_fields.h"
#include "platform/module_table.h"
#include "platform/secure_wipe.h"
#include "platform/text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Turns arguments of script functions into calls on the security core and the core's answers into
// integer or text results. A typical function normalises its argument count, answers wrong counts
// and types with its own codes, then goes through call_core, which loads the library, finds the
// entry by ordinal, calls it and frees the library again. Answers to user changes pass through
// translation tables, since the same answer has a different code in each function. Texts that may
// hold a password travel in a holder that wipes itself. Three functions can hand the work to the
// viewer and reach the core only when that path does not apply.
constexpr char16_t core_library_name[] = u"vkern.dll";
constexpr size_t user_entry_max = 255;

// Ordinals and answers of the security core that these functions rely on.
constexpr uint16_t ordinal_import = 10;
constexpr uint16_t ordinal_export = 11;
constexpr uint16_t ordinal_user_groups = 13;
constexpr uint16_t ordinal_check_level = 14;
constexpr uint16_t ordinal_user_list = 25;
constexpr uint16_t ordinal_user_state = 26;
constexpr uint16_t ordinal_user_exists = 28;
constexpr uint16_t ordinal_full_name = 31;
constexpr uint16_t ordinal_create_user = 32;
constexpr uint16_t ordinal_remove_user = 33;
constexpr uint16_t ordinal_set_password = 35;
constexpr uint16_t ordinal_block_user = 36;
constexpr uint16_t ordinal_password_aging = 37;
constexpr uint16_t ordinal_log_off = 38;
constexpr uint16_t ordinal_log_on = 39;
constexpr uint16_t ordinal_check_signature = 46;
constexpr uint16_t ordinal_status = 62;
constexpr uint16_t ordinal_last_signer = 68;
// Success of a log-on or log-off is one particular non-zero answer, so callers must compare with
// these constants and not test for zero or non-zero.
constexpr int32_t answer_logged_on = 19;
constexpr int32_t answer_logged_off = 20;
// The selectors for ordinal_user_list. There is none here for the users not blocked: names_of_type
// works that list out from the two others.
constexpr int32_t list_all_users = 1;
constexpr int32_t list_blocked_users = 0;
constexpr int32_t last_signer_selector = 3;
// What a call answers when the library or its entry point is missing: a number no
// translation table lists.
constexpr int32_t core_missing = -1;
// The largest answer SETPASSWORD translates.
constexpr int32_t set_password_answer_max = 25;

using OutText = CPelString<64>;

// Calls the entry of the ordinal, of the form `Entry`, when library and entry exist;
// otherwise gives `missing`.
template <class Entry, class... Arguments>
int32_t call_core(uint16_t ordinal, int32_t missing, Arguments... arguments) {
    // Each call loads and frees the library for itself, so a caller holds no handle. The answer
    // starts as `missing` and keeps that value when the ordinal has no entry, which is why callers
    // choose a `missing` that their own result mapping reads as failure.
    const platform::ModuleHandle module = platform::load_module(core_library_name);
    if (module == 0)
        return missing;
    int32_t answer = missing;
    // The cast to Entry checks nothing: the function type spelt at each call must match the core's
    // parameters exactly, and the arguments are passed by value as the caller wrote them.
    if (const platform::EntryPoint entry = platform::get_entry_point(module, ordinal))
        answer = platform::from_entry_point<Entry>(entry)(arguments...);
    // This must follow the call, because the entry point is valid only while the library is
    // loaded.
    platform::free_module(module);
    return answer;
}

// The out text's bytes as the core sees them.
void* out_bytes(OutText& text) {
    // The core gets the address of the CPelString object itself, not of its characters, so the
    // object must outlive the call and keep the layout the core expects.
    return static_cast<void*>(&text);
}

// A copy of a text argument that may be a password: wiped when it goes.
class CSecretText {
public:
    CSecretText() = default;
    explicit CSecretText(std::u16string_view text) : text_(text) {}
    // Copying is deleted, and with it the implicit move, so no second buffer with the text can
    // arise unnoticed. Functions can still return one, because a freshly made return value is
    // built directly in the caller's object.
    CSecretText(const CSecretText&) = delete;
    CSecretText& operator=(const CSecretText&) = delete;
    // The size is in characters, hence the factor to bytes. The wipe runs before the member's own
    // destructor releases the buffer.
    ~CSecretText() { platform::secure_wipe(text_.data(), text_.size() * sizeof(char16_t)); }
    const char16_t* c_str() const { return text_.c_str(); }

private:
    std::u16string text_;
};

// The text of argument `index` as MTGetString writes it, empty when not given.
CSecretText argument_text(int argument_count, CMathValue** arguments, int index) {
    // An argument that was not given becomes an empty text and not a null pointer, so the core
    // always receives a readable string from c_str() on this path. BuiltinSetPassword differs: it
    // passes null for what is absent.
    const CMathValue* argument = optional_argument(argument_count, arguments, index);
    if (argument == nullptr)
        return CSecretText();
    // A text is copied as it stands; a value of another type goes through the conversion to a
    // string, so callers that must refuse non-texts have to check before they come here.
    if (is_text(*argument))
        return CSecretText(text_argument(*argument));
    return CSecretText(argument_string(*argument));
}

// `last` is inclusive, and arguments beyond the given count pass as correct. With four arguments
// and the range 0 to 2 the fourth is not looked at; with a count of 0 and a last index of -1 the
// loop does not run and the answer is true.
bool all_texts(int argument_count, CMathValue** arguments, int first, int last) {
    for (int index = first; index < std::min(argument_count, last + 1); ++index)
        if (!is_text(*arguments[index]))
            return false;
    return true;
}

// A null argument array counts as no arguments and a negative count as 0, so code that indexes
// below the returned count does not touch a null array.
int argument_count_of(int argument_count, CMathValue** arguments) {
    return arguments != nullptr ? std::max(argument_count, 0) : 0;
}

// The entries of a user or group list, each cut to 255 characters.
std::vector<std::u16string> list_entries(const OutText& list) {
    std::vector<std::u16string> entries;
    SplitQuotedFields(list.GetString(), entries, u"\n");
    for (std::u16string& entry : entries)
        if (entry.size() > user_entry_max)
            entry.resize(user_entry_max);
    return entries;
}

// The core's answer is dropped: the caller sees just the entries found in the out text, and a call
// that could not be made is not told apart from a list without users.
std::vector<std::u16string> user_list(int32_t selector) {
    OutText list;
    call_core<int(void*, int)>(ordinal_user_list, 0, out_bytes(list), selector);
    return list_entries(list);
}

// The names GETUSERNAMES writes for the type.
std::vector<std::u16string> names_of_type(int32_t type) {
    if (type == 0)
        return user_list(list_all_users);
    // The blocked list is needed for types 1 and 2 alike. BuiltinGetUserNames lets only 0, 1 and 2
    // through, so whatever passes the next check is type 1.
    const std::vector<std::u16string> blocked = user_list(list_blocked_users);
    if (type == 2)
        return blocked;
    std::vector<std::u16string> names;
    // Type 1 is the list of all users minus the blocked ones, in the order of the first list. Case
    // is ignored: with Ann and Bob as users and BOB blocked, only Ann remains. The comparison runs
    // over the whole blocked list for each user.
    for (std::u16string& name : user_list(list_all_users)) {
        const bool listed = std::any_of(blocked.begin(), blocked.end(), [&](const auto& other) {
            return platform::equal_ignoring_case(name, other);
        });
        // The name can be moved out because the list being walked is a temporary of this loop.
        if (!listed)
            names.push_back(std::move(name));
    }
    return names;
}

std::u16string joined_groups(const std::u16string& user) {
    OutText groups;
    // The entry fills two texts; the second is handed over because the call form demands it, and
    // its content is not used.
    OutText unused;
    call_core<int(const char16_t*, void*, void*)>(ordinal_user_groups, 0, user.c_str(),
                                                  out_bytes(groups), out_bytes(unused));
    std::u16string joined;
    // The separator goes in front of each group but the first, so two groups A and B give "A;B"
    // and a user without groups gives an empty text.
    for (const std::u16string& group : list_entries(groups)) {
        if (!joined.empty())
            joined += u';';
        joined += group;
    }
    return joined;
}

void write_text(const CVar& element, const std::u16string& text) {
    VXWriteString(&element, text.c_str(), no_sender_task);
}

// One row pairs an answer of the core with the code the script function returns for it.
struct CTranslation {
    int32_t answer;
    int32_t code;
};

// The same answer means a different code in each table: 21 becomes 13 here, 3 for a removal, 4 for
// blocking and 10 for a password. A row must therefore not be copied from one table to another.
// Each answer stands once per table.
constexpr CTranslation create_user_table[] = {
    {0, 0},  {2, 6},  {3, 11}, {4, 10},  {9, 5},   {11, 7},  {12, 3},
    {13, 4}, {17, 8}, {18, 9}, {21, 13}, {22, 14}, {25, 12},
};
constexpr CTranslation remove_user_table[] = {
    {0, 0}, {9, 7}, {14, 5}, {21, 3}, {22, 8}, {26, 6}, {28, 4},
};
constexpr CTranslation block_user_table[] = {
    {0, 0}, {14, 3}, {21, 4}, {22, 7}, {26, 5}, {27, 6},
};
constexpr CTranslation set_password_table[] = {
    {0, 0},  {1, 12}, {2, 9},  {4, 8},   {7, 7},   {8, 13},  {13, 6},
    {14, 3}, {17, 4}, {18, 5}, {21, 10}, {22, 15}, {23, 11}, {25, 14},
};

// A linear search that takes the first matching row, so a second row with the same answer would
// have no effect. N is deduced from the table, and rows can be added without touching a count.
template <size_t N>
int32_t translate(const CTranslation (&table)[N], int32_t answer, int32_t other) {
    for (const CTranslation& row : table)
        if (row.answer == answer)
            return row.code;
    return other;
}

void change_user_blocking(CMathValue* result, int argument_count, CMathValue** arguments,
                          int block) {
    // Codes 1 and 2 for the arguments are given before the core is reached. They do not collide
    // with the block table, whose codes are 0 and 3 to 7, with 8 for anything else.
    if (argument_count_of(argument_count, arguments) < 1)
        return set_integer_result(result, 1);
    if (!is_text(*arguments[0]))
        return set_integer_result(result, 2);
    const std::u16string user(text_argument(*arguments[0]));
    // `block` goes to the core unchanged, 1 to block and 0 to unblock. Without the library the
    // answer is -1, which no row lists, so the script gets 8.
    const int32_t answer =
        call_core<int(const char16_t*, int)>(ordinal_block_user, core_missing, user.c_str(), block);
    set_integer_result(result, translate_user_change(CUserChangeTable::block_user, answer));
}

// Only texts are searched; arguments of other types are passed over. The count must already be
// normalised by argument_count_of, since the array is indexed without a null check.
bool holds_double_quote(int argument_count, CMathValue** arguments) {
    for (int index = 0; index < argument_count; ++index)
        if (is_text(*arguments[index]) &&
            text_argument(*arguments[index]).find(u'"') != std::u16string_view::npos)
            return true;
    return false;
}

} // namespace

// An answer without a row gives -1 for three of the tables but 8 for blocking, so the fallback has
// to be chosen per table.
int32_t translate_user_change(CUserChangeTable table, int32_t answer) {
    switch (table) {
    case CUserChangeTable::create_user:
        return translate(create_user_table, answer, -1);
    case CUserChangeTable::remove_user:
        return translate(remove_user_table, answer, -1);
    case CUserChangeTable::block_user:
        return translate(block_user_table, answer, 8);
    case CUserChangeTable::set_password:
        // The bound is inclusive: 25 is still looked up and gives 14, while 26 gives -1 without a
        // search.
        return answer > set_password_answer_max ? -1 : translate(set_password_table, answer, -1);
    }
    // Reached only with a value that is none of the enumerators, as each case above returns.
    return -1;
}

void BuiltinLogon(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int count = argument_count_of(argument_count, arguments);
    // The value is set first so that the refusal below only has to lower the quality: the script
    // then gets 0 with quality 0.
    set_integer_result(result, 0);
    if (count >= 3 || !all_texts(count, arguments, 0, count - 1)) {
        result->quality = 0;
        return;
    }
    // The viewer's reply lands in `result` and is final here; unlike CREATEUSER, this path does
    // not go on to the core when there is no viewer.
    if (count == 0)
        return SendViewerRequest(u"Logon", 0, nullptr, result);
    // With one argument the password is an empty text. Both copies live to the end of the
    // function, so the pointers stay valid during the call and the texts are wiped afterwards.
    const CSecretText user = argument_text(count, arguments, 0);
    const CSecretText password = argument_text(count, arguments, 1);
    const int32_t answer = call_core<int(const char16_t*, const char16_t*, int)>(
        ordinal_log_on, 0, user.c_str(), password.c_str(), 0);
    set_integer_result(result, answer == answer_logged_on ? 1 : 0);
}

void BuiltinLogOff(CMathValue* result, int, CMathValue**) {
    // A missing library gives 0, which differs from the log-off answer, and so counts as not
    // logged off.
    set_integer_result(result, call_core<int()>(ordinal_log_off, 0) == answer_logged_off ? 1 : 0);
}

void BuiltinCheckSecurityLevel(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int count = argument_count_of(argument_count, arguments);
    if (count > 2)
        return set_integer_result(result, -1);
    // The order of the tests matters: the count is checked before arguments[0] is read, and
    // arguments[1] is read only when there are two. No arguments at all also give -2.
    if (count == 0 || !is_integer(*arguments[0]) || (count == 2 && !is_integer(*arguments[1])))
        return set_integer_result(result, -2);
    // The cut keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535. The type is passed
    // uncut.
    const int level = static_cast<uint16_t>(arguments[0]->payload.integer);
    const int type = count == 2 ? arguments[1]->payload.integer : 0;
    set_integer_result(result, call_core<int(int, int)>(ordinal_check_level, 0, level, type) != 0);
}

void BuiltinCheckESign(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int count = argument_count_of(argument_count, arguments);
    if (count > 1)
        return fail_with_zero(result);
    // Here the argument is converted and not checked for its type, unlike in CHECKSECURITYLEVEL;
    // the level is then cut to 16 bits in the same way.
    const int level = count == 1 ? static_cast<uint16_t>(MTGetInteger(arguments[0])) : 0;
    OutText unused;
    set_integer_result(result, call_core<int(int, int, void*)>(ordinal_check_signature, 0, level, 0,
                                                               out_bytes(unused)));
}

void BuiltinGetLastESignUser(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count_of(argument_count, arguments) > 0)
        return set_integer_result(result, -1);
    OutText signer;
    // The script tells the two outcomes apart by type: an integer 0 when the core answers 0 or
    // cannot be called, otherwise a text.
    if (call_core<int(void*, int)>(ordinal_last_signer, 0, out_bytes(signer),
                                   last_signer_selector) == 0)
        return set_integer_result(result, 0);
    set_text_result(result, signer.GetString());
}

void BuiltinGetUserNames(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int count = argument_count_of(argument_count, arguments);
    if (count < 1 || count > 3)
        return set_integer_result(result, -1);
    // The arguments are checked from left to right and before any write, so the first wrong one
    // decides the code and an error leaves the arrays as they were.
    CTagArrayWalk users;
    if (!users.open(*arguments[0]))
        return set_integer_result(result, -2);
    const int32_t type = count >= 2 ? MTGetInteger(arguments[1]) : 0;
    if (type < 0 || type > 2)
        return set_integer_result(result, -3);
    std::optional<CTagArrayWalk> groups;
    // The optional stays empty when no third argument is given; the loop below uses that to skip
    // the groups, which cost a further core call for each name.
    if (count == 3 && !groups.emplace().open(*arguments[2]))
        return set_integer_result(result, -4);
    const std::vector<std::u16string> names = names_of_type(type);
    // Each array takes names up to its last element, and no further.
    const int written = std::min(static_cast<int>(names.size()), users.count());
    for (int index = 0; index < written; ++index) {
        write_text(users.element(index), names[index]);
        if (groups && index < groups->count())
            write_text(groups->element(index), joined_groups(names[index]));
    }
    set_integer_result(result, written);
}

void BuiltinGetUserFullName(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2))
        return set_integer_result(result, -1);
    if (!is_text(*arguments[0]) || !is_text(*arguments[1]))
        return set_integer_result(result, -2);
    const std::u16string user(text_argument(*arguments[0]));
    std::u16string full_name;
    // The core writes into a std::u16string of this side, so both sides must agree on the layout
    // of that class and on its memory. The name is fetched before the tag is resolved, so a user
    // without a full name gives 0 even when the tag name is wrong too.
    if (call_core<int(const char16_t*, std::u16string*)>(ordinal_full_name, 0, user.c_str(),
                                                         &full_name) == 0)
        return set_integer_result(result, 0);
    CVar tag{};
    if (!resolve_tag_name(*arguments[1], tag))
        return set_integer_result(result, -3);
    write_text(tag, full_name);
    set_integer_result(result, 1);
}

void BuiltinGetUserPwdAging(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero(result);
    const std::u16string user = argument_string(*arguments[0]);
    set_integer_result(result,
                       call_core<int(const char16_t*)>(ordinal_password_aging, 0, user.c_str()));
}

void BuiltinGetUserState(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count_of(argument_count, arguments) < 1)
        return set_integer_result(result, -1);
    if (!is_text(*arguments[0]))
        return set_integer_result(result, -2);
    // The code -3 is set beforehand and stays when the user does not exist. It is also the
    // `missing` value of the second call, so a state that cannot be asked for gives the same code.
    set_integer_result(result, -3);
    const std::u16string user(text_argument(*arguments[0]));
    if (call_core<int(const char16_t*, int)>(ordinal_user_exists, 0, user.c_str(), 0) != 0)
        set_integer_result(result,
                           call_core<int(const char16_t*)>(ordinal_user_state, -3, user.c_str()));
}

void BuiltinCreateUser(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int count = argument_count_of(argument_count, arguments);
    if (count == 0) {
        SendViewerRequest(u"CreateUser", 0, nullptr, result);
        // Only the special code for a missing viewer lets the call go on to the core; any other
        // reply is the final result. The core is then called with four empty texts, as the count
        // is still 0.
        if (result->payload.integer != no_viewer_code)
            return;
    }
    if (count > 4)
        return set_integer_result(result, 1);
    const CSecretText user = argument_text(count, arguments, 0);
    const CSecretText group = argument_text(count, arguments, 1);
    const CSecretText password = argument_text(count, arguments, 2);
    const CSecretText full_name = argument_text(count, arguments, 3);
    // The core takes user, group, password and full name in the same order as the script. A
    // missing library answers -1, has no row in the table and so reaches the script as -1.
    const int32_t answer =
        call_core<int(int, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                      int)>(ordinal_create_user, core_missing, 0, user.c_str(), group.c_str(),
                            password.c_str(), full_name.c_str(), 1);
    set_integer_result(result, translate_user_change(CUserChangeTable::create_user, answer));
}

void BuiltinRemoveUser(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count_of(argument_count, arguments) < 1)
        return set_integer_result(result, 1);
    if (!is_text(*arguments[0]))
        return set_integer_result(result, 2);
    const std::u16string user(text_argument(*arguments[0]));
    // The codes 1 and 2 used above for argument errors are absent from the removal table, so a
    // script can tell them from a translated answer.
    const int32_t answer =
        call_core<int(const char16_t*)>(ordinal_remove_user, core_missing, user.c_str());
    set_integer_result(result, translate_user_change(CUserChangeTable::remove_user, answer));
}

void BuiltinBlockUser(CMathValue* result, int argument_count, CMathValue** arguments) {
    change_user_blocking(result, argument_count, arguments, 1);
}

void BuiltinUnblockUser(CMathValue* result, int argument_count, CMathValue** arguments) {
    change_user_blocking(result, argument_count, arguments, 0);
}

void BuiltinSetPassword(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int count = argument_count_of(argument_count, arguments);
    // The request lists its texts in double quotes without an escape: a quote inside
    // one would shift the fields the viewer reads.
    if (holds_double_quote(count, arguments))
        return set_integer_result(result, 2);
    // The viewer is asked with the arguments as given, so their number and types are not checked
    // on this path. The checks below apply only when there is no viewer.
    SendViewerRequest(u"SetPassword", count, arguments, result);
    if (result->payload.integer != no_viewer_code)
        return;
    // This check also guards the two arrays of four below, which the loop fills up to `count`.
    if (count > 4)
        return set_integer_result(result, 1);
    if (!all_texts(count, arguments, 0, count - 1))
        return set_integer_result(result, 2);
    // The holders can be neither copied nor moved, so each is built in place with emplace. They
    // stay alive to the end of the function, which keeps the pointers in `given` valid during the
    // call; an argument that is not given stays a null pointer.
    std::optional<CSecretText> texts[4];
    const char16_t* given[4] = {};
    for (int index = 0; index < count; ++index)
        given[index] = texts[index].emplace(text_argument(*arguments[index])).c_str();
    const int32_t answer = call_core<int(int, const char16_t*, const char16_t*, const char16_t*,
                                         const char16_t*, int)>(
        ordinal_set_password, core_missing, 0, given[0], given[1], given[2], given[3], 0);
    set_integer_result(result, translate_user_change(CUserChangeTable::set_password, answer));
}

void BuiltinExportSecuritySystem(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int count = argument_count_of(argument_count, arguments);
    if (count > 2)
        return set_integer_result(result, -1);
    // Absent arguments pass the check, so an export without arguments reaches the core with two
    // empty texts.
    if (!all_texts(count, arguments, 0, 1))
        return set_integer_result(result, -2);
    const CSecretText file = argument_text(count, arguments, 0);
    const CSecretText password = argument_text(count, arguments, 1);
    const int32_t answer = call_core<int(const char16_t*, const char16_t*)>(
        ordinal_export, 0, file.c_str(), password.c_str());
    set_integer_result(result, answer != 0 ? 1 : 0);
}

void BuiltinImportSecuritySystem(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int count = argument_count_of(argument_count, arguments);
    if (count > 4)
        return set_integer_result(result, -1);
    // The range ends at index 2, so the fourth argument is left out of the text check.
    if (!all_texts(count, arguments, 0, 2))
        return set_integer_result(result, -2);
    const CSecretText system_password = argument_text(count, arguments, 0);
    const CSecretText file = argument_text(count, arguments, 1);
    const CSecretText file_password = argument_text(count, arguments, 2);
    // The type is the fourth argument's integer field as it stands, of whatever type.
    const int type = count == 4 ? arguments[3]->payload.integer : 0;
    // The `missing` value 0 reads as not imported; any other answer of the core, whatever its
    // number, becomes 1.
    const int32_t answer = call_core<int(const char16_t*, const char16_t*, const char16_t*, int)>(
        ordinal_import, 0, system_password.c_str(), file.c_str(), file_password.c_str(), type);
    set_integer_result(result, answer != 0 ? 1 : 0);
}

void BuiltinGetSecuritySystemStatus(CMathValue* result, int argument_count,
                                    CMathValue** arguments) {
    const int count = argument_count_of(argument_count, arguments);
    // The argument errors are the positive numbers 2 and 3, returned in the same integer that
    // otherwise carries the core's answer untranslated.
    if (count > 1)
        return set_integer_result(result, 2);
    if (count == 1 && !is_integer(*arguments[0]))
        return set_integer_result(result, 3);
    const int type = count == 1 ? arguments[0]->payload.integer : 0;
    set_integer_result(result, call_core<int(int)>(ordinal_status, 0, type));
}
