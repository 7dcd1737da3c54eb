// CSmtpClient: the runtime's one mail client, in the built-in library's room. CNFEMAIL
// stores its settings (and logs on to a POP3 server at once when one is given, POP before
// SMTP), SENDEMAIL sends a plain text message over its own SMTP dialogue. The client
// serves one call at a time (its call lock is held for a whole configuration or
// sending); its settings are read and written under a leaf lock of their own, so the
// settings getters, under RuntimeLock, never wait for a dialogue. Passwords stay in the
// client's memory only, are never traced and are wiped when replaced and at unload.
//
//   CSmtpClient& client = BuiltinsRuntime().m_smtpClient;
//   client.Configure(0, u"127.0.0.1:2525", u"plc@example.test", u"", u"", u"", 1, u"", u"");
//   int code = client.Send(u"body", u"subject", u"a@x.test; b@x.test");
#pragma once

#include "builtins/builtin_seams.h"
#include "platform/mail_connection.h"

#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

class CSmtpClient {
public:
    CSmtpClient();
    ~CSmtpClient();
    CSmtpClient(const CSmtpClient&) = delete;
    CSmtpClient& operator=(const CSmtpClient&) = delete;

    // Stores the settings (texts narrowed to their low bytes, cut to 254 characters; the
    // servers split at their last colon into name and port, names resolved to dotted
    // addresses); 0, or the code of LoginPop3 when a POP3 server is given.
    int Configure(int auth_type, std::u16string_view smtp_server, std::u16string_view sender,
                  std::u16string_view pop3_server, std::u16string_view pop3_user,
                  std::u16string_view pop3_password, int reply_timeout,
                  std::u16string_view smtp_user, std::u16string_view smtp_password);
    // The whole SMTP dialogue: 0 sent, or a code 5 to 14.
    int Send(std::u16string_view body, std::u16string_view subject, std::u16string_view recipients);
    // Closes the connection a log-on or a sending left open (without a word).
    void CloseConnection();

    // A copy of the settings, taken under their lock.
    CSmtpClientSettings Settings() const;
    // The settings themselves, for tests that set up what the getters answer.
    CSmtpClientSettings& SettingsForTesting() { return settings_; }

    // The Date header value for a local time and a bias in minutes (UTC = local + bias):
    // "Sun, 27 Dec 2026 11:40:00 +0100".
    static std::string FormatDate(const std::tm& local, int bias_minutes);
    // The Date header value of now.
    static std::string FormatDate();
    // The name after HELO and EHLO: the host's name ("localhost" when it has none).
    static std::string LocalDomainName();

private:
    int LoginPop3();
    int Pop3StartTls();
    // Reads one SMTP reply: its code, -1 when none came; the lines of a reply of several
    // lines go into `lines` when given.
    int ReadReply(std::string* lines = nullptr);
    int SayHello(const CSmtpClientSettings& settings);
    int Authenticate(const CSmtpClientSettings& settings);
    int SendRecipients();
    int SendData(const CSmtpClientSettings& settings);
    int SendBase64Line(const std::string& bytes, int expected);

    mutable std::mutex call_lock_;
    mutable std::mutex settings_lock_;
    CSmtpClientSettings settings_; // under settings_lock_
    int reply_timeout_ = 0;        // seconds
    std::string smtp_tls_name_;    // the SMTP server's name as configured, for TLS
    std::string pop3_server_;      // dotted address, or empty
    std::string pop3_tls_name_;
    std::string pop3_user_;
    std::string pop3_password_;
    int pop3_port_ = 110;
    int pop3_resolution_ = 0;
    int smtp_resolution_ = 0;
    std::string body_, subject_, recipients_;
    platform::CMailConnection connection_;
};

// "ab" for u"ab": each UTF-16 unit's low byte.
std::string NarrowToLowBytes(std::u16string_view text);
