// "PelMail.dll": MIME messages over SMTP.
#include "siblings/mail/mail_library.h"

#include "platform/file_system.h"
#include "platform/mail_connection.h"
#include "platform/mail_library_forms.h"
#include "platform/module_table.h"
#include "platform/secure_wipe.h"
#include "platform/text.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each reply is waited for at most this long.
constexpr int reply_timeout_seconds = 30;

// Written at the end of each SendMail call and read by GetLastStatus, perhaps from another thread,
// hence atomic. With overlapping calls the one that finishes last decides the value. It starts at
// 1, which no sending returns, so that "nothing sent yet" differs from the 0 of a success.
std::atomic<int> last_status{mail_nothing_sent_yet};

// The length 3 is given because the set itself holds a NUL; built from a plain literal it would
// end before it and NUL would go unnoticed.
bool breaks_a_line(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Takes three bytes at a time as one 24-bit group and writes it as four 6-bit indexes into the
// alphabet; '=' stands for each byte the last group lacks. "Ma" is 4D 61, the group 4D6100, the
// indexes 19, 22 and 4, and so "TWE=".
std::string base64(const std::string& bytes, bool with_line_breaks) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended and
        // setting the bits of its neighbours.
        const uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 |
                               (left > 1 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                               (left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0);
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += left > 1 ? alphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? alphabet[group & 63] : '=';
        line += 4;
        // 76 characters are 19 groups, or 57 input bytes, so a break never falls inside a group.
        if (with_line_breaks && line >= 76) {
            out += "\r\n";
            line = 0;
        }
    }
    // Ends a last line that is shorter than 76. After an exact multiple of 57 bytes `line` is 0
    // and the break is already there, so non-empty output ends with exactly one CR LF and the
    // boundary that compose appends starts its own line.
    if (with_line_breaks && line > 0)
        out += "\r\n";
    return out;
}

// A header text: as it is when it is ASCII, else one encoded word of its UTF-8 bytes.
std::string header_text(const std::string& utf8) {
    for (const char byte : utf8) {
        // Where char is signed, a UTF-8 byte above 0x7F is negative, and without the cast the
        // comparison would never hold. "é" (C3 A9) becomes "=?UTF-8?B?w6k=?=".
        if (static_cast<unsigned char>(byte) >= 0x80)
            return "=?UTF-8?B?" + base64(utf8, false) + "?=";
    }
    return utf8;
}

// Cuts at each ';' or ',' and trims blanks and tabs; pieces with nothing left are dropped. " a@x;
// b@y,," gives "a@x" and "b@y", and an empty text gives an empty list.
std::vector<std::string> split_addresses(const std::string& text) {
    std::vector<std::string> addresses;
    size_t start = 0;
    // `start` may equal the size, where substr still gives an empty piece; the step past `end`
    // then ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of(";,", start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        const size_t first = piece.find_first_not_of(" \t");
        const size_t last = piece.find_last_not_of(" \t");
        if (first != std::string::npos)
            addresses.push_back(piece.substr(first, last - first + 1));
        start = end + 1;
    }
    return addresses;
}

// Doubles a '.' at the start of a line, as SMTP asks: a line holding one dot ends the message, and
// the server takes the added dot away again. ".a" is sent as "..a", while "a.b" stays as it is.
std::string with_transparency(const std::string& data) {
    std::string out;
    bool line_start = true;
    for (const char byte : data) {
        if (line_start && byte == '.')
            out += '.';
        out += byte;
        line_start = byte == '\n';
    }
    return out;
}

// The local time with its offset from UTC, in the form "Sun, 20 Dec 2026 10:00:00 +0100".
std::string date_header() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local);
    return text;
}

// Cuts at either kind of slash, so that a path such as "C:\data\a.txt" also gives "a.txt"; the
// folders do not go into the message.
std::string file_name_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One SMTP reply's code (-1 none); the lines go into `lines` when given.
int read_reply(platform::CMailConnection& connection, std::string* lines = nullptr) {
    std::string line;
    for (;;) {
        if (!connection.ReadLine(line, reply_timeout_seconds, 512) || line.size() < 3)
            return -1;
        if (lines != nullptr)
            *lines += line;
        // A '-' after the code announces a further line of the same reply, so "250-STARTTLS" reads
        // on and "250 OK" ends it. Leaving earlier would make the next command take the remaining
        // lines for its own answer.
        if (line.size() >= 4 && line[3] == '-')
            continue;
        // The code is that of the last line. Text that is no number gives 0, which positive
        // refuses as it does -1.
        return std::atoi(line.substr(0, 3).c_str());
    }
}

bool positive(int code) {
    return code >= 200 && code <= 299;
}

// One sending's data, filled by send_mail_checked and resolve_server and only read from then on.
// `host` is the server's name as given, needed for TLS; `address` is the IPv4 text that Connect
// gets.
struct CMailRequest {
    std::string host, address, sender, subject, body;
    int port = 25;
    std::vector<std::string> to, copy_to, blind_copy_to;
    std::vector<std::string> attachment_paths;
    int auth_type = 0;
    std::string user, password;
    // Wipes the capacity and not just the length, so the whole buffer the string holds at its end
    // is covered.
    ~CMailRequest() { platform::secure_wipe(password.data(), password.capacity()); }
};

// The array is zeroed and gethostname gets one byte less than its size, so the name is terminated
// even when it is cut.
std::string local_name() {
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 && name[0] != 0 ? name : "localhost";
}

// Opens the dialogue up to the point where a login or MAIL FROM may follow. mail_sent means "go
// on" here, as it does in log_in and compose; another outcome ends the sending.
int say_hello(platform::CMailConnection& connection, const CMailRequest& request) {
    const bool extended = request.auth_type == 1;
    const std::string hello = (extended ? "EHLO " : "HELO ") + local_name() + "\r\n";
    // The server speaks first in SMTP: its greeting has to be read before the hello goes out, or
    // each later reply would be matched to the wrong command.
    if (!positive(read_reply(connection)))
        return mail_greeting_refused;
    connection.SendText(hello);
    std::string lines;
    if (!positive(read_reply(connection, &lines)))
        return mail_greeting_refused;
    // The EHLO reply lists the server's extensions, one to a line, which is why all its lines were
    // collected. After HELO there is no such list and no TLS is tried.
    if (!extended || lines.find("STARTTLS") == std::string::npos)
        return mail_sent;
    connection.SendText("STARTTLS\r\n");
    if (read_reply(connection) != 220 || !connection.StartTls(request.host, reply_timeout_seconds))
        return mail_tls_failed;
    // SMTP starts afresh once TLS is up, and what the server said before no longer counts, so the
    // hello is sent a second time.
    connection.SendText(hello);
    return positive(read_reply(connection)) ? mail_sent : mail_greeting_refused;
}

// Three steps, each waiting for its reply: the command and the user name are answered by 334,
// which asks for the next item, and the password by 235 when the login is accepted.
int log_in(platform::CMailConnection& connection, const CMailRequest& request) {
    connection.SendText("AUTH LOGIN\r\n");
    if (read_reply(connection) != 334)
        return mail_login_refused;
    connection.SendText(base64(request.user, false) + "\r\n");
    if (read_reply(connection) != 334)
        return mail_login_refused;
    std::string coded = base64(request.password, false) + "\r\n";
    connection.SendText(coded);
    // Base64 is turned back into the password without any key, so the coded copy is wiped like the
    // password itself.
    platform::secure_wipe(coded.data(), coded.capacity());
    return read_reply(connection) == 235 ? mail_sent : mail_login_refused;
}

// The message: headers, a text part and one Base64 part per attachment.
int compose(const CMailRequest& request, std::string& message) {
    std::random_device seed;
    // The boundary must not occur as a line in any part. The body goes out unencoded, so two
    // random numbers make a match improbable; the Base64 lines cannot hold it, as '_' is not in
    // their alphabet.
    const std::string boundary = "=_voxtane_" + std::to_string(seed()) + std::to_string(seed());
    const auto joined = [](const std::vector<std::string>& addresses) {
        std::string text;
        for (const std::string& address : addresses)
            text += (text.empty() ? "" : ", ") + address;
        return text;
    };
    // Blind-copy recipients appear in no header, since every receiver could read them there;
    // send_request names them to the server with RCPT TO only.
    message = "Date: " + date_header() + "\r\nFrom: " + request.sender + "\r\n";
    if (!request.to.empty())
        message += "To: " + joined(request.to) + "\r\n";
    if (!request.copy_to.empty())
        message += "Cc: " + joined(request.copy_to) + "\r\n";
    message += "Subject: " + header_text(request.subject) + "\r\nMIME-Version: 1.0\r\n" +
               "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    // The CR LF after the body belongs to the delimiter that follows: without it a body lacking a
    // final line end would run into the next boundary.
    message += "--" + boundary +
               "\r\nContent-Type: text/plain; charset=utf-8\r\n"
               "Content-Transfer-Encoding: 8bit\r\n\r\n" +
               request.body + "\r\n";
    for (const std::string& path : request.attachment_paths) {
        std::ifstream file(platform::resolve_path(platform::utf8_to_utf16(path)), std::ios::binary);
        if (!file)
            return mail_attachment_unreadable;
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        if (file.bad())
            return mail_attachment_unreadable;
        const std::string name = header_text(file_name_of(path));
        message += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
                   "\"\r\nContent-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=\"" +
                   name + "\"\r\n\r\n" + base64(bytes, true);
    }
    // The closing "--" marks the end of the last part. The CR LF after it also puts the lone dot
    // of send_request on a line of its own.
    message += "--" + boundary + "--\r\n";
    return mail_sent;
}

// Runs one whole SMTP dialogue and stops at the first refusal with that step's outcome.
int send_request(const CMailRequest& request) {
    std::string message;
    // Composed before connecting, so an attachment that cannot be opened is reported without the
    // server being contacted.
    if (const int composed = compose(request, message); composed != mail_sent)
        return composed;
    platform::CMailConnection connection;
    if (connection.Connect(request.address, request.port) != 0)
        return mail_cannot_connect;
    if (const int hello = say_hello(connection, request); hello != mail_sent)
        return hello;
    if (request.auth_type == 1) {
        if (const int login = log_in(connection, request); login != mail_sent)
            return login;
    }
    connection.SendText("MAIL FROM:<" + request.sender + ">\r\n");
    if (!positive(read_reply(connection)))
        return mail_sender_refused;
    int recipients = 0;
    // The server delivers by these commands and not by the headers. One refused address ends the
    // sending before DATA, so the message then goes to none of the recipients.
    for (const auto* list : {&request.to, &request.copy_to, &request.blind_copy_to}) {
        for (const std::string& address : *list) {
            connection.SendText("RCPT TO:<" + address + ">\r\n");
            if (!positive(read_reply(connection)))
                return mail_recipient_refused;
            ++recipients;
        }
    }
    if (recipients == 0)
        return mail_recipient_refused;
    connection.SendText("DATA\r\n");
    // 354 is the server's request for the text, an intermediate answer outside the 200 to 299 that
    // positive accepts.
    if (read_reply(connection) != 354)
        return mail_data_refused;
    // The final dot is added after with_transparency, which would otherwise double it and leave
    // the server waiting for the end.
    connection.SendText(with_transparency(message) + ".\r\n");
    if (!positive(read_reply(connection)))
        return mail_data_refused;
    connection.SendText("QUIT\r\n");
    // The message was accepted before QUIT, so this reply cannot change the outcome and is not
    // looked at.
    read_reply(connection);
    connection.Close();
    return mail_sent;
}

// Splits "name:port" and resolves the name; false when it does not resolve.
bool resolve_server(const std::string& server, CMailRequest& request) {
    request.host = server;
    request.port = 25;
    // "mail.example.com:587" gives that host and port 587; without a colon the whole text is the
    // host and the port stays 25.
    const size_t colon = server.rfind(':');
    if (colon != std::string::npos) {
        request.host = server.substr(0, colon);
        request.port = std::atoi(server.c_str() + colon + 1);
    }
    in_addr address{};
    // An IPv4 address in figures is used as it is, without a lookup.
    if (inet_pton(AF_INET, request.host.c_str(), &address) == 1) {
        request.address = request.host;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (request.host.empty() || getaddrinfo(request.host.c_str(), nullptr, &hints, &found) != 0 ||
        found == nullptr)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    // Only the first address found is used. It is turned into text before freeaddrinfo, as it lies
    // inside the list that call releases.
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    request.address = text;
    return true;
}

int send_mail_checked(const char16_t* server, const char16_t* sender, const char16_t* to,
                      const char16_t* copy_to, const char16_t* blind_copy_to,
                      const char16_t* subject, const char16_t* body,
                      const char16_t* const* attachments, int attachment_count, int auth_type,
                      const char16_t* user, const char16_t* password) {
    // A null text is refused but an empty one passes, so a caller without copy recipients or a
    // login gives "".
    for (const char16_t* text :
         {server, sender, to, copy_to, blind_copy_to, subject, body, user, password}) {
        if (text == nullptr)
            return mail_bad_arguments;
    }
    if (attachment_count < 0 || (attachment_count > 0 && attachments == nullptr))
        return mail_bad_arguments;
    CMailRequest request;
    request.sender = platform::utf16_to_utf8(sender);
    request.subject = platform::utf16_to_utf8(subject);
    const std::string to_text = platform::utf16_to_utf8(to);
    const std::string copy_text = platform::utf16_to_utf8(copy_to);
    const std::string blind_text = platform::utf16_to_utf8(blind_copy_to);
    // These texts become SMTP command or header lines, where a CR or LF would end the line early.
    // The body may span lines and is not tested; user and password travel in Base64.
    for (const std::string* text : {&std::as_const(request.sender), &std::as_const(request.subject),
                                    &to_text, &copy_text, &blind_text}) {
        if (breaks_a_line(*text))
            return mail_text_breaks_a_line;
    }
    request.to = split_addresses(to_text);
    request.copy_to = split_addresses(copy_text);
    request.blind_copy_to = split_addresses(blind_text);
    request.body = platform::utf16_to_utf8(body);
    request.auth_type = auth_type;
    request.user = platform::utf16_to_utf8(user);
    request.password = platform::utf16_to_utf8(password);
    for (int i = 0; i < attachment_count; ++i) {
        if (attachments[i] == nullptr)
            return mail_bad_arguments;
        request.attachment_paths.push_back(platform::utf16_to_utf8(attachments[i]));
    }
    if (!resolve_server(platform::utf16_to_utf8(server), request))
        return mail_server_not_found;
    return send_request(request);
}

// The entry point: every outcome, refused arguments included, is both returned and kept for
// GetLastStatus.
int SendMail(const char16_t* server, const char16_t* sender, const char16_t* to,
             const char16_t* copy_to, const char16_t* blind_copy_to, const char16_t* subject,
             const char16_t* body, const char16_t* const* attachments, int attachment_count,
             int auth_type, const char16_t* user, const char16_t* password) {
    int outcome = mail_bad_arguments;
    try {
        outcome = send_mail_checked(server, sender, to, copy_to, blind_copy_to, subject, body,
                                    attachments, attachment_count, auth_type, user, password);
    } catch (...) {
        // No exception may leave through the entry point to a caller that knows only return codes,
        // so one thrown on the way, such as for lack of memory, is reported as bad arguments.
        outcome = mail_bad_arguments;
    }
    last_status = outcome;
    return outcome;
}

int GetLastStatus() {
    return last_status;
}

} // namespace

void RegisterMailLibrary() {
    platform::register_module(
        u"PelMail.dll",
        {{"SendMail", 0, platform::to_entry_point<MailSendMail>(&SendMail)},
         {"GetLastStatus", 0, platform::to_entry_point<MailGetLastStatus>(&GetLastStatus)}});
}
