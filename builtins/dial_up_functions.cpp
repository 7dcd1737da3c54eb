// The dial-up functions over the bound entry points of "PelRAS.dll".
#include "builtins/dial_up_functions.h"

#include "builtins/builtin_helpers.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/dial_up_library_forms.h"
#include "platform/secure_wipe.h"
#include "script/math_value.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Forwards the dial-up calls to entry points looked up by name in the loaded library, with
// negative codes of its own when the library or an entry is missing. Those two checks come first
// and the arguments after them, so the code names the first obstacle met. DialStatus and DialError
// share one body, as do FindModem and FindAllDevices, each pair differing in the entry name alone.
// Texts from the library pass through zeroed buffers into tags, while its numeric answer becomes
// the result.
const CLoadedLibrary& dial_up_library() {
    return GetVoxtaneApp().m_libraries.dial_up;
}

// The caller chooses the Form that belongs to the name, since the name carries no signature, and
// must test the pointer for null before calling through it.
template <class Form> Form* dial_up_entry(const char* name) {
    return platform::from_entry_point<Form>(dial_up_library().entry(name));
}

bool is_connection_type(int type) {
    return type == 0 || type == 1;
}

// A missing argument becomes an empty text. DialUp relies on this for the phone number, its sixth
// argument, as it insists on only five.
std::u16string string_argument(int argument_count, CMathValue** arguments, int index) {
    const CMathValue* argument = optional_argument(argument_count, arguments, index);
    return argument != nullptr ? argument_string(*argument) : std::u16string();
}

// Writes a text that came back from the library to the tag the argument names, when it
// resolves.
void write_to_named_tag(const CMathValue& name, const char16_t* text) {
    CVar tag{};
    // When the name does not resolve, the text is dropped and the result the caller has set stays
    // unchanged.
    if (resolve_tag_name(name, tag))
        VXWriteString(&tag, text, no_sender_task);
}

void status_or_error(CMathValue* result, int argument_count, CMathValue** arguments,
                     const char* entry_name) {
    if (dial_up_library().handle() == 0)
        return set_integer_result(result, -1);
    auto* entry = dial_up_entry<DialUpStatusEntry>(entry_name);
    if (entry == nullptr)
        return set_integer_result(result, -2);
    if (argument_count < 2 || arguments == nullptr)
        return set_integer_result(result, -3);
    const int type = argument_integer(*arguments[0]);
    if (!is_connection_type(type))
        return set_integer_result(result, -4);
    const std::u16string name = argument_string(*arguments[1]);
    std::vector<char16_t> buffer;
    // The buffer exists only when a third argument names a tag for the text. With two arguments it
    // stays empty, the entry gets a null pointer, and arguments[2] is not touched below.
    if (argument_count >= 3)
        buffer.assign(dial_up_text_buffer_length, u'\0');
    const int answer = entry(type, name.c_str(), buffer.empty() ? nullptr : buffer.data());
    set_integer_result(result, answer);
    if (!buffer.empty()) {
        // Ends the text even if the library filled the buffer to its last character.
        buffer.back() = u'\0';
        write_to_named_tag(*arguments[2], buffer.data());
    }
}

void find_devices(CMathValue* result, int argument_count, CMathValue** arguments,
                  const char* entry_name) {
    if (dial_up_library().handle() == 0)
        return set_integer_result(result, -1);
    auto* entry = dial_up_entry<DialUpFindEntry>(entry_name);
    if (entry == nullptr)
        return set_integer_result(result, -2);
    // The first call passes no buffer and asks for the length of the list; the second, further
    // down, fills a buffer of that size plus one for the terminator.
    const int length = entry(nullptr);
    CTagArrayWalk walk;
    if (length <= 0 || argument_count < 1 || arguments == nullptr || !walk.open(*arguments[0]))
        return set_integer_result(result, 0);
    std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'\0');
    const int answer = entry(buffer.data());
    buffer.back() = u'\0';
    set_integer_result(result, answer);
    std::u16string_view list(buffer.data());
    int written = 0;
    // Stops at whichever ends first: the list, the library's count or the tag array. With three
    // names split by tabs, an answer of 3 and an array of two elements, the first two names are
    // written and the result remains 3.
    while (!list.empty() && written < answer && written < walk.count()) {
        const size_t tab = list.find(u'\t');
        // Copied because a view into the list has no terminator at the tab. For the last name tab
        // is npos, and substr then takes all that is left.
        const std::u16string name(list.substr(0, tab));
        const CVar element = walk.element(written++);
        VXWriteString(&element, name.c_str(), no_sender_task);
        if (tab == std::u16string_view::npos)
            break;
        list.remove_prefix(tab + 1);
    }
}

} // namespace

void BuiltinDialUp(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (dial_up_library().handle() == 0)
        return set_integer_result(result, -1);
    auto* dial_up = dial_up_entry<DialUpEntry>("DialUp");
    if (dial_up == nullptr)
        return set_integer_result(result, -2);
    if (argument_count < 5 || arguments == nullptr)
        return set_integer_result(result, -3);
    const int type = argument_integer(*arguments[0]);
    if (!is_connection_type(type))
        return set_integer_result(result, -4);
    const std::u16string name = argument_string(*arguments[1]);
    if (name.empty())
        return set_integer_result(result, -5);
    const std::u16string user = string_argument(argument_count, arguments, 2);
    // Not const, unlike its neighbours, because its buffer is overwritten once the call has
    // returned.
    std::u16string password = string_argument(argument_count, arguments, 3);
    const std::u16string domain = string_argument(argument_count, arguments, 4);
    const std::u16string phone = string_argument(argument_count, arguments, 5);
    const int answer =
        dial_up(type, name.c_str(), user.c_str(), password.c_str(), domain.c_str(), phone.c_str());
    // Covers the capacity rather than the length, so characters beyond the current end of the
    // string are overwritten as well.
    platform::secure_wipe(password.data(), password.capacity() * sizeof(char16_t));
    set_integer_result(result, answer);
}

void BuiltinDialStatus(CMathValue* result, int argument_count, CMathValue** arguments) {
    status_or_error(result, argument_count, arguments, "DialStatus");
}

void BuiltinDialError(CMathValue* result, int argument_count, CMathValue** arguments) {
    status_or_error(result, argument_count, arguments, "DialError");
}

void BuiltinHangUp(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (dial_up_library().handle() == 0)
        return set_integer_result(result, -1);
    auto* hang_up = dial_up_entry<DialUpHangUpEntry>("HangUp");
    if (hang_up == nullptr)
        return set_integer_result(result, -2);
    // Too few arguments and a wrong connection type share -3 here, where DialUp and the status
    // functions answer -4 for the type.
    if (argument_count < 2 || arguments == nullptr ||
        !is_connection_type(argument_integer(*arguments[0])))
        return set_integer_result(result, -3);
    const std::u16string name = argument_string(*arguments[1]);
    set_integer_result(result, hang_up(argument_integer(*arguments[0]), name.c_str()));
}

void BuiltinFindModem(CMathValue* result, int argument_count, CMathValue** arguments) {
    find_devices(result, argument_count, arguments, "FindModem");
}

void BuiltinFindAllDevices(CMathValue* result, int argument_count, CMathValue** arguments) {
    find_devices(result, argument_count, arguments, "FindAllDevices");
}

void BuiltinDialGetClientIP(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (dial_up_library().handle() == 0)
        return set_integer_result(result, -101);
    auto* status = dial_up_entry<DialUpStatusEntry>("DialStatus");
    if (status == nullptr)
        return set_integer_result(result, -102);
    // Looked up before the arguments are checked, so a missing GetClientIP answers -105 even when
    // the arguments are wrong too.
    auto* client_address = dial_up_entry<DialUpClientAddressEntry>("GetClientIP");
    if (client_address == nullptr)
        return set_integer_result(result, -105);
    if (argument_count < 3 || arguments == nullptr)
        return set_integer_result(result, -103);
    const int type = argument_integer(*arguments[0]);
    // Takes type 2 as well, so is_connection_type, which ends at 1, cannot be used here.
    if (type < 0 || type > 2)
        return set_integer_result(result, -104);
    const std::u16string name = argument_string(*arguments[1]);
    std::vector<char16_t> buffer(dial_up_text_buffer_length, u'\0');
    const int answer = status(type, name.c_str(), buffer.data());
    set_integer_result(result, answer);
    // Without a connection the result stays the status just received, and the tag is emptied so
    // that it does not go on showing an earlier address.
    if (answer != dial_up_connected) {
        write_to_named_tag(*arguments[2], u"");
        return;
    }
    // The status text is cleared first, so no part of it can trail a shorter address.
    std::fill(buffer.begin(), buffer.end(), u'\0');
    const int failed = client_address(buffer.data());
    // A nonzero answer replaces the connected status in the result, and the tag keeps what it
    // held.
    if (failed != 0)
        return set_integer_result(result, failed);
    buffer.back() = u'\0';
    write_to_named_tag(*arguments[2], buffer.data());
}
