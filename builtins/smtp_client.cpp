// The mail client's dialogues: the POP3 log-on before SMTP and the SMTP sending.
#include "builtins/smtp_client.h"

#include "builtins/base64.h"
#include "foundation/date_time.h"
#include "platform/secure_wipe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Holds the mail dialogues of a client that is set up once and then sends. Configure stores the
// narrowed settings, resolves the host names and, when a POP3 server is named, logs on there at
// once; Send later opens its own SMTP connection and goes through greeting, optional
// authentication, sender, recipients and data. Both use the same connection object, so each closes
// what the other left. One lock is held for a whole call, a second one only while the settings are
// copied, and each failing step has its own number, with 0 for success.
constexpr size_t setting_limit = 254;
constexpr size_t reply_line_limit = 512;

// Replaces a secret, wiping what the old text held first.
void replace_secret(std::string& secret, std::string value) {
    // The capacity and not the size is wiped, so that remains of an earlier, longer text behind
    // the current end go too.
    platform::secure_wipe(secret.data(), secret.capacity());
    secret = std::move(value);
    // Moving a short string copies its characters and can leave them in the source's inner buffer,
    // so the source is wiped as well.
    platform::secure_wipe(value.data(), value.capacity());
}

std::string narrowed_setting(std::u16string_view text) {
    std::string narrowed = NarrowToLowBytes(text);
    // The cut applies after narrowing, so it counts bytes: a setting of 300 characters keeps its
    // first 254.
    if (narrowed.size() > setting_limit)
        narrowed.resize(setting_limit);
    return narrowed;
}

bool is_dotted_address(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Splits "name:port" at the last colon; the port is the decimal number after it.
void split_port(std::string& server, int& port) {
    // Without a colon the port keeps the default the caller has put in. "mail:587" gives the name
    // "mail" and port 587.
    const size_t colon = server.rfind(':');
    if (colon == std::string::npos)
        return;
    // The number has to be read before the resize below cuts it off.
    port = std::atoi(server.c_str() + colon + 1);
    server.resize(colon);
}

// The part after the last "@" (the whole name without one) looked up by host name:
// 0 found, the first IPv4 address in dotted form in `dotted`; 2 not found or no address;
// 1 the dotted text would not fit 255 characters.
int ResolveHost(const std::string& name, std::string& dotted) {
    dotted.clear();
    const size_t at = name.rfind('@');
    const std::string host = at == std::string::npos ? name : name.substr(at + 1);
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return 2;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The address lies inside the list that getaddrinfo allocated, so it must be turned into text
    // before freeaddrinfo.
    const bool formed = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    if (!formed)
        return 2;
    dotted = text;
    return dotted.size() > 255 ? 1 : 0;
}

// The server text of a setting: narrowed, split into name and port, a name resolved when
// `resolve` says so. Returns the resolution result; `tls_name` keeps the name as given.
int store_server(std::u16string_view text, bool resolve, std::string& server, int& port,
                 std::string& tls_name) {
    server = narrowed_setting(text);
    split_port(server, port);
    // The name is kept before the lookup replaces it with an address, because StartTls is given
    // the name and Connect the address.
    tls_name = server;
    if (is_dotted_address(server) || !resolve)
        return 0;
    std::string dotted;
    const int result = ResolveHost(server, dotted);
    // A failed lookup leaves the server empty; the caller has to keep the returned number, since
    // the name is no longer in `server`.
    server = result == 0 ? dotted : std::string();
    return result;
}

bool is_positive_completion(int code) {
    // ReadReply gives -1 when no reply came, which falls outside the range and counts as refused.
    // Intermediate replies such as 334 and 354 fall outside too and are compared by number where
    // they are expected.
    return code >= 200 && code <= 299;
}

// Every line of the mail data that begins with "." gets one more in front (the
// transparency rule of SMTP); a line begins after every line feed.
std::string with_transparency(const std::string& data) {
    std::string out;
    out.reserve(data.size() + 16);
    // The first byte also begins a line, so ".a\n.b" becomes "..a\n..b". Without the doubling, a
    // line with a single dot would end the mail early.
    bool line_start = true;
    for (const char byte : data) {
        if (line_start && byte == '.')
            out += '.';
        out += byte;
        line_start = byte == '\n';
    }
    return out;
}

std::string trimmed_of_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Whether a POP3 reply line is the negative status indicator.
bool is_pop3_negative(const std::string& line) {
    // rfind with position 0 compares only at the start of the line, so the same characters further
    // on do not count.
    return line.rfind("-ERR", 0) == 0;
}

} // namespace

std::string NarrowToLowBytes(std::u16string_view text) {
    std::string narrowed(text.size(), '\0');
    // Keeps one byte per UTF-16 unit: U+00E9 becomes the byte E9, and U+0141 becomes 41, the
    // letter A. ASCII text, such as Base64, passes unchanged.
    for (size_t i = 0; i < text.size(); ++i)
        narrowed[i] = static_cast<char>(text[i] & 0xFF);
    return narrowed;
}

CSmtpClient::CSmtpClient() = default;

CSmtpClient::~CSmtpClient() {
    platform::secure_wipe(settings_.password.data(), settings_.password.capacity());
    platform::secure_wipe(pop3_password_.data(), pop3_password_.capacity());
}

CSmtpClientSettings CSmtpClient::Settings() const {
    // Gives a copy made under the lock, so a reader gets a consistent set while Configure may be
    // replacing it. This lock is not held during network work, so a reader need not wait for a
    // running dialogue.
    const std::lock_guard hold(settings_lock_);
    return settings_;
}

void CSmtpClient::CloseConnection() {
    // Waits for a running Configure or Send, so the connection is not closed under a dialogue.
    const std::lock_guard call(call_lock_);
    connection_.Close();
}

int CSmtpClient::Configure(int auth_type, std::u16string_view smtp_server,
                           std::u16string_view sender, std::u16string_view pop3_server,
                           std::u16string_view pop3_user, std::u16string_view pop3_password,
                           int reply_timeout, std::u16string_view smtp_user,
                           std::u16string_view smtp_password) {
    // Held through the POP3 log-on as well. Where both locks are needed this one is taken first;
    // taking them the other way round could deadlock.
    const std::lock_guard call(call_lock_);
    reply_timeout_ = reply_timeout;
    smtp_resolution_ = 0;
    pop3_resolution_ = 0;
    // The new settings are built in a local object, because the name lookup can take long and must
    // not hold up readers of settings_.
    CSmtpClientSettings settings;
    settings.auth_type = auth_type;
    settings.port = 25;
    // The unsigned comparison is true only for types 0 and 1, as a negative type turns into a
    // large number; for other types the name stays unresolved. A failed lookup is only remembered
    // here, and Send reports it as 6.
    smtp_resolution_ = store_server(smtp_server, static_cast<unsigned>(auth_type) < 2,
                                    settings.server, settings.port, smtp_tls_name_);
    settings.sender = narrowed_setting(sender);
    settings.user = narrowed_setting(smtp_user);
    replace_secret(settings.password, narrowed_setting(smtp_password));
    {
        const std::lock_guard hold(settings_lock_);
        replace_secret(settings_.password, std::move(settings.password));
        settings_.server = std::move(settings.server);
        settings_.port = settings.port;
        settings_.sender = std::move(settings.sender);
        settings_.auth_type = settings.auth_type;
        settings_.user = std::move(settings.user);
    }
    pop3_user_ = narrowed_setting(pop3_user);
    replace_secret(pop3_password_, narrowed_setting(pop3_password));
    // Cleared before the early return, so a server from an earlier configuration does not remain
    // when none is given now.
    pop3_server_.clear();
    pop3_tls_name_.clear();
    if (pop3_server.empty())
        return 0;
    pop3_port_ = 110;
    pop3_resolution_ = store_server(pop3_server, true, pop3_server_, pop3_port_, pop3_tls_name_);
    // A failed lookup of the POP3 name is not returned directly: LoginPop3 sees the stored result
    // and turns it into 8.
    return LoginPop3();
}

int CSmtpClient::LoginPop3() {
    // A connection left from an earlier dialogue goes first; a failure to close it is returned as
    // it is, ahead of the codes below.
    const int closed = connection_.Close();
    if (closed != 0)
        return closed;
    if (pop3_resolution_ != 0)
        return 8;
    if (connection_.Connect(pop3_server_, pop3_port_) != 0) {
        connection_.Close();
        return 9;
    }
    std::string line;
    // A POP3 server speaks first. If its greeting were not read, it would be taken for the answer
    // to the first command.
    connection_.ReadLine(line, reply_timeout_, reply_line_limit); // the greeting
    if (Pop3StartTls() != 0)
        return 9;
    // USER and PASS come after the TLS step, so they travel encrypted when that step has turned
    // TLS on. A refused user gives 10, a refused password 11.
    connection_.SendText("USER " + pop3_user_ + "\r\n");
    connection_.ReadLine(line, reply_timeout_, reply_line_limit);
    if (is_pop3_negative(line))
        return 10;
    std::string pass = "PASS " + pop3_password_ + "\r\n";
    connection_.SendText(pass);
    // The command line is a second copy of the password, so it is wiped as soon as it is sent.
    platform::secure_wipe(pass.data(), pass.capacity());
    connection_.ReadLine(line, reply_timeout_, reply_line_limit);
    if (is_pop3_negative(line))
        return 11;
    return 0;
}

// Asks for the server's capabilities and, when it offers STLS, turns the connection to
// TLS before the user and password travel: 0 done or not offered; 1 TLS failed.
int CSmtpClient::Pop3StartTls() {
    connection_.SendText("CAPA\r\n");
    std::string line;
    // A server that does not know CAPA answers with an error; that counts as not offered, and the
    // log-on goes on.
    if (!connection_.ReadLine(line, reply_timeout_, reply_line_limit) || line.rfind("+OK", 0) != 0)
        return 0;
    bool offered = false;
    // The capability list ends with a line holding a single dot. It is read to that end even after
    // STLS was found, as lines left over would be taken for replies to later commands.
    while (connection_.ReadLine(line, reply_timeout_, reply_line_limit)) {
        if (line == ".\r\n" || line == ".\n")
            break;
        if (line.rfind("STLS", 0) == 0)
            offered = true;
    }
    if (!offered)
        return 0;
    connection_.SendText("STLS\r\n");
    // The handshake may begin only after the positive reply to STLS.
    if (!connection_.ReadLine(line, reply_timeout_, reply_line_limit) || line.rfind("+OK", 0) != 0)
        return 1;
    return connection_.StartTls(pop3_tls_name_, reply_timeout_) ? 0 : 1;
}

int CSmtpClient::ReadReply(std::string* lines) {
    int code = -1;
    std::string line;
    while (code < 0) {
        // A line shorter than three characters is refused here, so the digit loop below can read
        // its first three places without a further check.
        if (!connection_.ReadLine(line, reply_timeout_, reply_line_limit) || line.size() < 3)
            return code;
        if (lines != nullptr)
            *lines += line;
        // A hyphen after the code marks a reply that goes on: "250-SIZE" is skipped and "250 OK"
        // gives 250. `lines` collects both, so the caller can search what the server offers.
        if (line.size() >= 4 && line[3] == '-')
            continue;
        code = 0;
        // Stops at the first character that is not a digit, so a line without a leading number
        // gives 0, which is no success and ends the loop.
        for (int i = 0; i < 3 && line[i] >= '0' && line[i] <= '9'; ++i)
            code = code * 10 + (line[i] - '0');
    }
    return code;
}

int CSmtpClient::Send(std::u16string_view body, std::u16string_view subject,
                      std::u16string_view recipients) {
    const std::lock_guard call(call_lock_);
    // One copy serves the whole dialogue. Settings() takes the settings lock while the call lock
    // is held, which is the order Configure uses.
    const CSmtpClientSettings settings = Settings();
    recipients_ = NarrowToLowBytes(recipients);
    subject_ = NarrowToLowBytes(subject);
    body_ = NarrowToLowBytes(body);
    // Typically the connection of the POP3 log-on is still open here, since that log-on leaves it
    // so on success. It gets a farewell whose reply is not awaited.
    if (connection_.IsOpen())
        connection_.SendText("Quit\r\n");
    connection_.Close();
    if (smtp_resolution_ != 0)
        return 6;
    if (connection_.Connect(settings.server, settings.port) != 0) {
        connection_.Close();
        return 7;
    }
    ReadReply(); // the greeting
    // The results 8, 12, 13 and 14 come from the helpers unchanged, while those of SendRecipients
    // and SendData are reduced to 10 and 11.
    if (const int refused = SayHello(settings); refused != 0)
        return refused;
    if (settings.auth_type == 1) {
        if (const int refused = Authenticate(settings); refused != 0)
            return refused;
    }
    connection_.SendText("MAIL from:<" + settings.sender + ">\r\n");
    if (!is_positive_completion(ReadReply()))
        return 9;
    if (SendRecipients() != 0)
        return 10;
    if (SendData(settings) != 0)
        return 11;
    connection_.SendText("Quit\r\n");
    return 0;
}

// HELO, or EHLO for authentication; with EHLO, a server that offers STARTTLS gets it
// and a second EHLO over TLS, so that the credentials never travel in the clear.
int CSmtpClient::SayHello(const CSmtpClientSettings& settings) {
    const bool extended = settings.auth_type == 1;
    const std::string hello = (extended ? "EHLO " : "HELO ") + LocalDomainName() + "\r\n";
    connection_.SendText(hello);
    std::string lines;
    if (!is_positive_completion(ReadReply(&lines)))
        return 8;
    // Only the extended greeting lists what the server offers, so after HELO there is nothing to
    // search.
    if (!extended || lines.find("STARTTLS") == std::string::npos)
        return 0;
    connection_.SendText("STARTTLS\r\n");
    if (ReadReply() != 220 || !connection_.StartTls(smtp_tls_name_, reply_timeout_))
        return 12;
    // The server forgets the first greeting once TLS starts, so SMTP requires a new one before
    // anything else.
    connection_.SendText(hello);
    return is_positive_completion(ReadReply()) ? 0 : 8;
}

int CSmtpClient::Authenticate(const CSmtpClientSettings& settings) {
    connection_.SendText("AUTH LOGIN\r\n");
    // 334 asks for the next piece and 235 accepts the log-on, so the user must be answered with
    // the first and the password with the second. Code 12 is shared with a failed STARTTLS.
    if (ReadReply() != 334)
        return 12;
    if (SendBase64Line(settings.user, 334) != 0)
        return 13;
    if (SendBase64Line(settings.password, 235) != 0)
        return 14;
    return 0;
}

// Sends the Base64 text of the bytes and a line end; 0 when the reply is `expected`.
int CSmtpClient::SendBase64Line(const std::string& bytes, int expected) {
    CBase64 coder;
    std::u16string coded;
    coder.Encode(coded, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<int>(bytes.size()));
    std::string line = NarrowToLowBytes(coded) + "\r\n";
    connection_.SendText(line);
    // The line and its UTF-16 form may both spell a password, so both are wiped before the reply
    // is awaited.
    platform::secure_wipe(line.data(), line.capacity());
    platform::secure_wipe(coded.data(), coded.capacity() * sizeof(char16_t));
    return ReadReply() == expected ? 0 : -1;
}

// One RCPT per recipient of the ";"-separated text, each trimmed of blanks, empty ones
// skipped: 0; -1 a text of two characters or fewer, or no recipient in it; -2 a refusal.
int CSmtpClient::SendRecipients() {
    if (recipients_.size() <= 2)
        return -1;
    bool any = false;
    size_t start = 0;
    // The condition includes the end itself, so the piece after the last ";" is handled too. For
    // "a@x; b@y;" of length 9, start goes 0, 4, 9 and 10; the pieces are "a@x", "b@y" and an empty
    // one, which is skipped.
    while (start <= recipients_.size()) {
        size_t end = recipients_.find(';', start);
        if (end == std::string::npos)
            end = recipients_.size();
        const std::string piece =
            trimmed_of_blanks(std::string_view(recipients_).substr(start, end - start));
        start = end + 1;
        if (piece.empty())
            continue;
        any = true;
        connection_.SendText("RCPT to:<" + piece + ">\r\n");
        // The first refusal ends the loop, and Send then gives up the mail for the accepted
        // recipients as well.
        if (!is_positive_completion(ReadReply()))
            return -2;
    }
    return any ? 0 : -1;
}

int CSmtpClient::SendData(const CSmtpClientSettings& settings) {
    connection_.SendText("DATA\r\n");
    if (ReadReply() != 354)
        return -2;
    // The first line end after the recipients closes the header line and the second is the empty
    // line that separates header and body; the third puts one blank line at the top of the body.
    const std::string data = "Date: " + FormatDate() + "\r\nFrom: " + settings.sender +
                             "\r\nSubject: " + subject_ + "\r\nTo: " + recipients_ +
                             "\r\n\r\n\r\n" + body_;
    // The dots are doubled before the closing line is added; doing it afterwards would double the
    // final dot, and the server would go on waiting for the end.
    connection_.SendText(with_transparency(data) + "\r\n.\r\n");
    return is_positive_completion(ReadReply()) ? 0 : -3;
}

std::string CSmtpClient::FormatDate(const std::tm& local, int bias_minutes) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The bias is what must be added to local time to get UTC, so its sign is the reverse of the
    // printed one: -330 has magnitude 330, gives 5 and 30 and prints "+0530", while 300 prints
    // "-0500".
    const int magnitude = bias_minutes < 0 ? -bias_minutes : bias_minutes;
    char text[100] = {};
    // The names come from the tables above and not from the locale, as mail dates need the English
    // ones. Taking the remainder twice keeps the index in range for negative values too: day -1
    // gives 6, "Sat".
    std::snprintf(text, sizeof text, "%s, %2.2d %s %d %2.2d:%2.2d:%2.2d %c%2.2d%2.2d",
                  days[((local.tm_wday % 7) + 7) % 7], local.tm_mday,
                  months[((local.tm_mon % 12) + 12) % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, bias_minutes < 0 ? '+' : '-', magnitude / 60,
                  magnitude % 60);
    return text;
}

std::string CSmtpClient::FormatDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own structure, where localtime would share one between
    // threads.
    localtime_r(&now, &local);
    return FormatDate(local, GetTimeZoneBias());
}

std::string CSmtpClient::LocalDomainName() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the name even when it
    // is cut. The fallback keeps the greeting from going out without a name.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0)
        return "localhost";
    return name;
}
