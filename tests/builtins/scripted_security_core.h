// A security core for the tests of the security functions, registered under the core
// library's name in place of ours while it lives: it records every call (ordinal, texts,
// numbers) and gives the answers the test chose; the destructor registers our core again.
//
//   CScriptedSecurityCore core;
//   core.answers[32] = 12;                 // CREATEUSER then gives 3
//   evaluate(u"CREATEUSER(\"ann\")");
//   core.calls[0].texts[0]                 // "ann"
#pragma once

#include "foundation/pel_string.h"
#include "platform/module_table.h"
#include "siblings/security/core_library.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Replaces the security core with functions that note their arguments and give back prepared
// answers. The constructor registers one static function per ordinal and makes the object the
// current one; each function reaches it through current(), adds a record of the call and returns
// the answer set for its ordinal. Functions with an out parameter also fill it from the object's
// texts. Only one object may live at a time, and answers must be set before the expression that
// needs them is evaluated.
struct CScriptedCoreCall {
    uint16_t ordinal = 0;
    // The text arguments in order; nullopt for a null address.
    std::vector<std::optional<std::u16string>> texts;
    std::vector<int> numbers;
};

class CScriptedSecurityCore {
public:
    CScriptedSecurityCore() {
        // Set before the registration, because the registered functions carry no object of their
        // own and find it through this pointer.
        current() = this;
        using platform::to_entry_point;
        // The entries have no name and are found by ordinal alone. Ordinals with the same
        // parameters share a template, whose argument lets the record tell them apart.
        platform::register_module(u"vkern.dll", {
                                                    {"", 10, to_entry_point(&import_system)},
                                                    {"", 11, to_entry_point(&export_system)},
                                                    {"", 13, to_entry_point(&user_groups)},
                                                    {"", 14, to_entry_point(&number_pair<14>)},
                                                    {"", 25, to_entry_point(&user_list)},
                                                    {"", 26, to_entry_point(&one_text<26>)},
                                                    {"", 28, to_entry_point(&text_number<28>)},
                                                    {"", 31, to_entry_point(&full_name)},
                                                    {"", 32, to_entry_point(&create_user)},
                                                    {"", 33, to_entry_point(&one_text<33>)},
                                                    {"", 35, to_entry_point(&set_password)},
                                                    {"", 36, to_entry_point(&text_number<36>)},
                                                    {"", 37, to_entry_point(&one_text<37>)},
                                                    {"", 38, to_entry_point(&log_off)},
                                                    {"", 39, to_entry_point(&log_on)},
                                                    {"", 46, to_entry_point(&signature)},
                                                    {"", 62, to_entry_point(&status)},
                                                    {"", 68, to_entry_point(&last_signer)},
                                                });
    }
    // Our core is registered again before the pointer is cleared, so no call can arrive here and
    // find no object.
    ~CScriptedSecurityCore() {
        RegisterCoreLibrary();
        current() = nullptr;
    }
    // A copy would have its own records while current() still pointed at the first object, and its
    // destructor would end the registration early.
    CScriptedSecurityCore(const CScriptedSecurityCore&) = delete;
    CScriptedSecurityCore& operator=(const CScriptedSecurityCore&) = delete;

    // The calls of one ordinal.
    std::vector<CScriptedCoreCall> calls_of(uint16_t ordinal) const {
        // Returns copies, so a result stays valid after calls is cleared or grows.
        std::vector<CScriptedCoreCall> found;
        for (const CScriptedCoreCall& call : calls)
            if (call.ordinal == ordinal)
                found.push_back(call);
        return found;
    }

    // The answer of each ordinal (0 when not set).
    std::map<uint16_t, int> answers;
    // The list texts of ordinal 25 (selector 1 and 0), the group list of each user
    // (ordinal 13), the signer of ordinal 68 (none while empty), the full name of 31.
    std::u16string list_a;
    std::u16string list_b;
    std::map<std::u16string, std::u16string> groups;
    std::u16string signer;
    std::u16string full_name_text;
    std::vector<CScriptedCoreCall> calls;

private:
    // A static inside the function lets the header hold the pointer without a separate definition.
    static CScriptedSecurityCore*& current() {
        static CScriptedSecurityCore* the_core = nullptr;
        return the_core;
    }
    // Keeps a null address apart from an empty text, since some tests depend on which of the two
    // was passed.
    static std::optional<std::u16string> text(const char16_t* given) {
        return given ? std::optional<std::u16string>(given) : std::nullopt;
    }
    // Shared end of all the functions here. Looking up an ordinal with no answer adds an entry of
    // 0 and returns it.
    static int record(uint16_t ordinal, std::vector<std::optional<std::u16string>> texts,
                      std::vector<int> numbers) {
        current()->calls.push_back({ordinal, std::move(texts), std::move(numbers)});
        return current()->answers[ordinal];
    }
    // The out address must be that of a CPelString<64>; the cast does not check it.
    static void fill(void* out, const std::u16string& value) {
        *static_cast<CPelString<64>*>(out) = value;
    }

    static int import_system(const char16_t* a, const char16_t* b, const char16_t* c, int type) {
        return record(10, {text(a), text(b), text(c)}, {type});
    }
    static int export_system(const char16_t* a, const char16_t* b) {
        return record(11, {text(a), text(b)}, {});
    }
    // A user without an entry in groups gets an empty list. The third parameter is not recorded.
    static int user_groups(const char16_t* user, void* out, void*) {
        fill(out, current()->groups[user]);
        return record(13, {text(user)}, {});
    }
    template <uint16_t Ordinal> static int number_pair(int a, int b) {
        return record(Ordinal, {}, {a, b});
    }
    // Selector 1 gives list_a and any other value gives list_b.
    static int user_list(void* out, int selector) {
        fill(out, selector == 1 ? current()->list_a : current()->list_b);
        return record(25, {}, {selector});
    }
    template <uint16_t Ordinal> static int one_text(const char16_t* a) {
        return record(Ordinal, {text(a)}, {});
    }
    template <uint16_t Ordinal> static int text_number(const char16_t* a, int b) {
        return record(Ordinal, {text(a)}, {b});
    }
    // Unlike the other out parameters, this one is a std::u16string, so it is assigned directly
    // and not through fill.
    static int full_name(const char16_t* user, std::u16string* out) {
        *out = current()->full_name_text;
        return record(31, {text(user)}, {});
    }
    // The record does not follow the parameter order: the four texts go to one list and the first
    // and last parameters to the other, as numbers 0 and 1.
    static int create_user(int a, const char16_t* user, const char16_t* group,
                           const char16_t* password, const char16_t* name, int b) {
        return record(32, {text(user), text(group), text(password), text(name)}, {a, b});
    }
    // Tests rely on the text positions: 0 is the user, 1 the new password, 2 its confirmation and
    // 3 the old password.
    static int set_password(int a, const char16_t* user, const char16_t* password,
                            const char16_t* confirmation, const char16_t* old, int b) {
        return record(35, {text(user), text(password), text(confirmation), text(old)}, {a, b});
    }
    static int log_off() { return record(38, {}, {}); }
    static int log_on(const char16_t* user, const char16_t* password, int a) {
        return record(39, {text(user), text(password)}, {a});
    }
    static int signature(int level, int a, void*) { return record(46, {}, {level, a}); }
    static int status(int type) { return record(62, {}, {type}); }
    static int last_signer(void* out, int selector) {
        // The call is recorded first, so it shows up even when there is no signer. In that case
        // out stays untouched and the result is 0, whatever answer was set.
        const int answer = record(68, {}, {selector});
        if (current()->signer.empty())
            return 0;
        fill(out, current()->signer);
        return answer;
    }
};

} // namespace test_support
