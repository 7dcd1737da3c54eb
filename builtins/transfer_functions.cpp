// The transfer functions. A relative local name (no colon, no leading backslash) is taken
// in the application folder, for the FTP functions as for WEBGETFILE. Remote and local
// names holding a carriage return, a line feed or a zero character are refused: they
// would start further commands of the FTP dialogue.
#include "builtins/transfer_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/builtins_runtime.h"
#include "builtins/http_download.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "platform/text.h"
#include "script/math_value.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Checks the arguments of each function and passes them to the one FTP client held by the runtime,
// or to a download object made for the call. BuiltinCnfFtp configures that client; BuiltinFtpGet
// and BuiltinFtpPut start transfers on it through start_transfer, and BuiltinFtpStatus reads its
// state. Wrong arguments give a negative code before the client is reached, and otherwise its own
// return value becomes the result.
constexpr size_t status_text_limit = 1024;
// Applied to the local name of BuiltinWebGetFile before the application folder is joined to it.
constexpr size_t local_path_limit = 1023;

// Returned by reference, so what BuiltinCnfFtp configures is still there for the later calls.
CPelFtp& ftp_client() {
    return BuiltinsRuntime().m_ftp;
}

bool holds_line_break(std::u16string_view text) {
    // The length 3 is given because a view built from the literal alone would end at its zero
    // character and miss it.
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// The name under the application-folder rule: a relative name joined to the
// application folder, any other as it is.
std::u16string application_path(const std::u16string& name) {
    // An empty name is returned as it is, without asking for the folder.
    if (name.empty() || APIsAppendAppPath(name.c_str()) == 0)
        return name;
    std::vector<char16_t> buffer(4096, u'\0');
    APAppPath(name.c_str(), buffer.data());
    return buffer.data();
}

// `absent` is the value for an argument that optional_argument does not find.
int optional_integer(int argument_count, CMathValue** arguments, int index, int absent) {
    const CMathValue* argument = optional_argument(argument_count, arguments, index);
    return argument != nullptr ? argument_integer(*argument) : absent;
}

// Starts a transfer after the checks of the names.
int start_transfer(const std::u16string& remote, const std::u16string& local, int overwrite,
                   int direction, int transfer_type) {
    // Both names are checked before the client sees either. The local one is checked as the caller
    // gave it, before the folder is added, and the code tells which name was refused.
    if (holds_line_break(remote))
        return -3;
    if (holds_line_break(local))
        return -4;
    return ftp_client().StartTransfer(remote, application_path(local), overwrite, direction,
                                      transfer_type);
}

} // namespace

void BuiltinCnfFtp(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 1 || argument_count > 5 || arguments == nullptr)
        return set_integer_result(result, -1);
    if (!is_text(*arguments[0]))
        return set_integer_result(result, -2);
    if (argument_count >= 2 && !is_text(*arguments[1]))
        return set_integer_result(result, -3);
    // The default applies only when the argument is absent; an empty user text is passed on as it
    // is.
    const std::u16string_view user =
        argument_count >= 2 ? text_argument(*arguments[1]) : std::u16string_view(u"anonymous");
    const CMathValue* password = optional_argument(argument_count, arguments, 2);
    // The password need not be a text, unlike the first two arguments: argument_string converts
    // it. An absent one becomes an empty text.
    const std::u16string password_text =
        password != nullptr ? argument_string(*password) : std::u16string();
    set_integer_result(result,
                       ftp_client().Configure(text_argument(*arguments[0]), user, password_text,
                                              optional_integer(argument_count, arguments, 3, 0),
                                              optional_integer(argument_count, arguments, 4, 21)));
}

void BuiltinFtpGet(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 2 || argument_count > 4 || arguments == nullptr)
        return set_integer_result(result, -1);
    // The optional arguments come in another order than start_transfer takes them: the third is
    // the transfer type, 0 by default, and the fourth the overwrite value, 1 by default.
    set_integer_result(
        result, start_transfer(argument_string(*arguments[0]), argument_string(*arguments[1]),
                               optional_integer(argument_count, arguments, 3, 1), CPelFtp::download,
                               optional_integer(argument_count, arguments, 2, 0)));
}

void BuiltinFtpPut(CMathValue* result, int argument_count, CMathValue** arguments) {
    if ((argument_count != 2 && argument_count != 3) || arguments == nullptr)
        return set_integer_result(result, -1);
    // The caller names the local file first and the remote one second, so the two are swapped
    // here. Overwrite is fixed at 1, as this function has no argument for it.
    set_integer_result(result, start_transfer(argument_string(*arguments[1]),
                                              argument_string(*arguments[0]), 1, CPelFtp::upload,
                                              optional_integer(argument_count, arguments, 2, 0)));
}

void BuiltinFtpStatus(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count > 1)
        return set_integer_result(result, -1);
    CVar tag{};
    const bool with_tag = argument_count == 1 && arguments != nullptr;
    // Resolved before the status is asked for, so a bad tag name returns -2 without calling
    // GetStatus.
    if (with_tag && !resolve_tag_name(*arguments[0], tag))
        return set_integer_result(result, -2);
    std::u16string text;
    const int code = ftp_client().GetStatus(text);
    if (with_tag) {
        // Only the text written to the tag is cut, to 1024 characters; the code is returned with
        // or without a tag.
        text.resize(std::min(text.size(), status_text_limit));
        VXWriteString(&tag, text.c_str(), no_sender_task);
    }
    set_integer_result(result, code);
}

void BuiltinWebGetFile(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count != 2 || arguments == nullptr)
        return set_integer_result(result, -1);
    const std::u16string url = argument_string(*arguments[0]);
    // Trimmed before the cut and the test for an empty name, so a name of spaces alone gives -5
    // and outer spaces do not use up the limit.
    std::u16string local(platform::trim_wide_space(argument_string(*arguments[1])));
    // A longer name is shortened to 1023 characters, not refused.
    local.resize(std::min(local.size(), local_path_limit));
    if (local.empty())
        return set_integer_result(result, -5);
    CHttpDownload download;
    set_integer_result(result, download.Download(url, application_path(local)));
}

// The result is the same loopback address whatever arguments are passed.
void BuiltinGetServerHostName(CMathValue* result, int, CMathValue**) {
    set_text_result(result, u"127.0.0.1");
}
