// The mail functions. A text of a sender, a subject or recipients holding a carriage
// return, a line feed or a zero byte once narrowed to its low bytes (so U+010A counts as
// a line feed) is refused before anything is stored or sent: such a text would start
// further commands or header lines of the dialogue.
#include "builtins/mail_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/builtins_runtime.h"
#include "exports/ap.h"
#include "foundation/voxtane_app.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/mail_library_forms.h"
#include "platform/text.h"
#include "script/math_value.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Checks the arguments of the mail calls and passes them on, either to the one SMTP client held by
// the runtime or to entry points of a loaded mail library. Configuring hands the server, sender
// and credentials to that client, and plain sending goes through it. The extended send reads the
// settings back from the same client and gives them to the library, so both ways of sending depend
// on the same configuration. Argument faults are reported as small codes that name the argument or
// the stage that failed.
constexpr size_t attachment_path_limit = 260;

// Returns a reference, so the calls here act on the same client and see each other's settings.
CSmtpClient& smtp_client() {
    return BuiltinsRuntime().m_smtpClient;
}

bool breaks_a_line(std::u16string_view text) {
    for (const char16_t unit : text) {
        // Only the low byte counts: U+010D masked with 0xFF is 0x0D, a carriage return, although
        // the character itself is not one.
        const unsigned char low = static_cast<unsigned char>(unit & 0xFF);
        if (low == '\r' || low == '\n' || low == '\0')
            return true;
    }
    return false;
}

// The code of the lowest-numbered argument of a wrong type, 0 when all are right.
int wrong_configuration_argument(int argument_count, CMathValue** arguments) {
    // Indexed by argument position, so the seventh argument answers 12 and the ninth 14. The table
    // has nine entries, and the caller must have limited the count to nine and ruled out a null
    // array.
    static constexpr int codes[] = {1, 2, 3, 4, 5, 6, 12, 13, 14};
    for (int i = 0; i < argument_count; ++i) {
        const bool wants_integer = i == 5 || i == 6;
        const bool right = wants_integer ? is_integer(*arguments[i]) : is_text(*arguments[i]);
        if (!right)
            return codes[i];
    }
    return 0;
}

// The attachment's path under the application-folder rule; empty when it is too long.
std::u16string attachment_path(const std::u16string& name) {
    // A name of exactly 260 characters still passes; the limit is tested again on the full path,
    // which the application folder can lengthen.
    if (name.size() > attachment_path_limit)
        return {};
    if (APIsAppendAppPath(name.c_str()) == 0)
        return name;
    std::vector<char16_t> buffer(4096, u'\0');
    APAppPath(name.c_str(), buffer.data());
    // Takes the text up to the first zero in the buffer, not all 4096 units.
    const std::u16string path = buffer.data();
    return path.size() > attachment_path_limit ? std::u16string() : path;
}

std::u16string trimmed_argument(int argument_count, CMathValue** arguments, int index) {
    // A missing argument gives empty text, so callers need not test the count for optional
    // recipients.
    const CMathValue* argument = optional_argument(argument_count, arguments, index);
    if (argument == nullptr)
        return {};
    return std::u16string(platform::trim_wide_space(argument_string(*argument)));
}

} // namespace

void BuiltinCnfEmail(CMathValue* result, int argument_count, CMathValue** arguments) {
    // Eight arguments are refused because the last two, a separate user and password, only come as
    // a pair. The count must be settled before the type check, which indexes a nine-entry table
    // with it.
    const bool valid_count = argument_count == 2 || argument_count == 5 || argument_count == 6 ||
                             argument_count == 7 || argument_count == 9;
    if (!valid_count || arguments == nullptr)
        return set_integer_result(result, 7);
    if (const int wrong = wrong_configuration_argument(argument_count, arguments); wrong != 0)
        return set_integer_result(result, wrong);
    const std::u16string_view sender = text_argument(*arguments[1]);
    // Gives the same code as a sender of the wrong type, since both point at argument 2.
    if (breaks_a_line(sender))
        return set_integer_result(result, 2);
    // Positions past the end read as empty text, so the two-argument form can use the same
    // Configure call as the long ones.
    const auto text = [&](int index) {
        return index < argument_count ? text_argument(*arguments[index]) : std::u16string_view();
    };
    // The payload is read directly because the type check has already proved these two arguments
    // to be integers. Without them the timeout is 1 and the authentication type 0.
    const int timeout = argument_count >= 6 ? arguments[5]->payload.integer : 1;
    const int auth_type = argument_count >= 7 ? arguments[6]->payload.integer : 0;
    const bool own_credentials = argument_count == 9;
    // Unless all nine arguments are given, the fourth and fifth also serve as the last two values:
    // with five arguments, text(3) and text(4) are each passed twice.
    set_integer_result(result, smtp_client().Configure(auth_type, text(0), sender, text(2), text(3),
                                                       text(4), timeout,
                                                       own_credentials ? text(7) : text(3),
                                                       own_credentials ? text(8) : text(4)));
}

void BuiltinSendEmail(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 3 || arguments == nullptr)
        return set_integer_result(result, 4);
    // The code is the position counted from 1, and the lowest wrong position wins. Arguments after
    // the third are ignored.
    for (int i = 0; i < 3; ++i) {
        if (!is_text(*arguments[i]))
            return set_integer_result(result, i + 1);
    }
    const std::u16string_view subject = text_argument(*arguments[0]);
    const std::u16string_view recipients = text_argument(*arguments[2]);
    if (breaks_a_line(subject))
        return set_integer_result(result, 1);
    if (breaks_a_line(recipients))
        return set_integer_result(result, 3);
    set_integer_result(result,
                       smtp_client().Send(text_argument(*arguments[1]), subject, recipients));
}

void BuiltinSendEmailExt(CMathValue* result, int argument_count, CMathValue** arguments) {
    const CLoadedLibrary& library = GetVoxtaneApp().m_libraries.mail;
    // The library and its entry point are tested before the arguments, so a missing library
    // answers -1 even when the arguments are wrong as well.
    if (library.handle() == 0)
        return set_integer_result(result, -1);
    auto* send = platform::from_entry_point<MailSendMail>(library.entry("SendMail"));
    if (send == nullptr)
        return set_integer_result(result, -2);
    if (argument_count < 3 || arguments == nullptr)
        return set_integer_result(result, -3);
    const std::u16string subject = argument_string(*arguments[0]);
    const std::u16string body = argument_string(*arguments[1]);
    const std::u16string to = argument_string(*arguments[2]);
    const std::u16string copy_to = trimmed_argument(argument_count, arguments, 3);
    const std::u16string blind_copy_to = trimmed_argument(argument_count, arguments, 4);
    std::vector<std::u16string> paths;
    bool all_exist = true;
    // Every argument from the sixth on is an attachment. After the first one that fails, the &&
    // chain skips the remaining existence tests, though the paths are still collected.
    for (int i = 5; i < argument_count; ++i) {
        const std::u16string path = attachment_path(argument_string(*arguments[i]));
        all_exist = all_exist && !path.empty() && platform::file_exists(path);
        paths.push_back(path);
    }
    // The client's connection is closed even when an attachment is missing and nothing will be
    // sent; the earlier returns leave it alone.
    smtp_client().CloseConnection();
    if (!all_exist)
        return set_integer_result(result, -4);
    std::vector<const char16_t*> path_texts;
    // These pointers refer to the strings in paths, which must stay unchanged until send returns.
    for (const std::u16string& path : paths)
        path_texts.push_back(path.c_str());
    const CSmtpClientSettings settings = smtp_client().Settings();
    const std::u16string server =
        platform::Format(u"%s:%d", platform::ansi_to_utf16(settings.server), settings.port);
    const std::u16string sender = platform::ansi_to_utf16(settings.sender);
    const std::u16string user = platform::ansi_to_utf16(settings.user);
    // Not const, unlike its neighbours, because it is overwritten after the call.
    std::u16string password = platform::ansi_to_utf16(settings.password);
    // With no attachments the library gets a null list and a count of 0. Its answer becomes the
    // result unchanged.
    const int answer = send(
        server.c_str(), sender.c_str(), to.c_str(), copy_to.c_str(), blind_copy_to.c_str(),
        subject.c_str(), body.c_str(), path_texts.empty() ? nullptr : path_texts.data(),
        static_cast<int>(path_texts.size()), settings.auth_type, user.c_str(), password.c_str());
    // Must follow send, which reads this buffer. The capacity is used rather than the length, so
    // the whole allocation is covered.
    platform::secure_wipe(password.data(), password.capacity() * sizeof(char16_t));
    set_integer_result(result, answer);
}

void BuiltinGetStatusSendEmailExt(CMathValue* result, int, CMathValue**) {
    const CLoadedLibrary& library = GetVoxtaneApp().m_libraries.mail;
    if (library.handle() == 0)
        return set_integer_result(result, -1);
    // The entry point is looked up on each call, so no pointer is kept that could outlast the
    // library.
    auto* status = platform::from_entry_point<MailGetLastStatus>(library.entry("GetLastStatus"));
    if (status == nullptr)
        return set_integer_result(result, -2);
    set_integer_result(result, status());
}
