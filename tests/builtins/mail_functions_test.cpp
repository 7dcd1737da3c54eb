// The mail functions against loopback SMTP and POP3 servers of the test: the settings and
// their codes, the exact bytes of the SMTP dialogue, AUTH LOGIN (over TLS when offered),
// the refusal of texts that would break a line, the Date header and the Base64 coder, and
// SENDEMAILEXT with a recording mail library in the module table.
#include "builtins/base64.h"
#include "builtins/smtp_client.h"
#include "platform/mail_library_forms.h"
#include "platform/module_table.h"
#include "siblings/mail/mail_library.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/support/loopback_mail_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CLoopbackMailServer;
using test_support::CMailServerScript;
using test_support::crlf_split;
using test_support::to_u16;

// The numbers under which call() reaches the mail functions. Calling by number lets a test pass
// values such as line breaks without writing them in an expression.
constexpr int cnf_email = 173;
constexpr int send_email = 174;
constexpr int send_email_ext = 176;
constexpr int get_status_send_email_ext = 177;

// An SMTP server that accepts everything; `refuse` names a command prefix it answers 550.
CMailServerScript accepting_smtp(std::string offer = {}, std::string refuse = {}) {
    // The lines after AUTH LOGIN are the user (334) and the password (235).
    auto login_lines = std::make_shared<int>(0);
    // The fields are the greeting, the function that answers each line, and the command that
    // starts TLS, which stays empty when nothing is offered. The counter is held by a shared
    // pointer so that copies of the function go on counting together.
    return {"220 test ready\r\n",
            [offer, refuse, login_lines](const std::string& line) -> std::string {
                // Tested first, so a refusal wins over every other answer. It matches the
                // beginning of the line: "MAIL" refuses the whole MAIL command, and "." the dot
                // that ends the message.
                if (!refuse.empty() && line.rfind(refuse, 0) == 0)
                    return "550 refused\r\n";
                // The counter goes from 2 to 1 on the user line (334) and from 1 to 0 on the
                // password line (235). This stands before the command tests so that a coded text
                // which happens to begin like a command is not taken for one.
                if (*login_lines > 0)
                    return --*login_lines == 1 ? "334 UGFzc3dvcmQ6\r\n" : "235 welcome\r\n";
                // `offer` must be a complete line of the form "250-...\r\n", because the hyphen
                // tells the client that more lines follow and the last line, with a blank, ends
                // the reply. A plain HELO falls through to "250 ok".
                if (line.rfind("EHLO", 0) == 0)
                    return "250-test\r\n" + offer + "250 AUTH LOGIN\r\n";
                // Sets the counter so that the next two lines are taken as user and password.
                if (line.rfind("AUTH LOGIN", 0) == 0) {
                    *login_lines = 2;
                    return "334 VXNlcm5hbWU6\r\n";
                }
                if (line.rfind("STARTTLS", 0) == 0)
                    return "220 go ahead\r\n";
                if (line.rfind("DATA", 0) == 0)
                    return "354 end with .\r\n";
                // The comparison is case-sensitive and follows the spelling CSmtpClient sends.
                if (line.rfind("Quit", 0) == 0)
                    return "221 bye\r\n";
                return "250 ok\r\n";
            },
            offer.empty() ? std::string() : "STARTTLS", true};
}

class MailFunctionsTest : public BuiltinFixture {
protected:
    // For plain narrow texts such as addresses; texts with characters beyond these are passed
    // through text() directly.
    static CMathValue t(const std::string& text) { return text_value(to_u16(text)); }
    static CMathValue text_value(std::u16string_view value) { return text(value); }

    // Uses the form with nine arguments. The three empty texts are the POP3 server, its user and
    // its password, so no POP3 log-on takes place; the last two belong to AUTH LOGIN and are used
    // with `auth_type` 1.
    int configure(const std::string& server, int timeout = 1, int auth_type = 0,
                  const std::string& user = "", const std::string& password = "") {
        return call(cnf_email, {t(server), t("plc@example.test"), t(""), t(""), t(""),
                                integer(timeout), integer(auth_type), t(user), t(password)})
            .integer();
    }
    // Answers the code of the step that failed, or 0 when the message was accepted.
    int send(std::u16string_view subject, std::u16string_view body, std::u16string_view to) {
        return call(send_email, {text(subject), text(body), text(to)}).integer();
    }
};

// Two arguments are enough and eight are refused with 7. With nine, the sender that is not a text
// (2) is reported before the user that is not a text (13).
TEST_F(MailFunctionsTest, ConfigurationCodes) {
    CLoopbackMailServer server(accepting_smtp());
    EXPECT_EQ(call(cnf_email, {t(server.address()), t("plc@example.test")}).integer(), 0);
    EXPECT_EQ(server.connections(), 0) << "storing the settings talks to nobody";
    // The port is taken from the "address:port" text of the server argument.
    EXPECT_EQ(SmtpClientSettingsSnapshot().port, server.port());

    std::vector<CMathValue> eight(8, t("x"));
    EXPECT_EQ(call(cnf_email, eight).integer(), 7);
    std::vector<CMathValue> nine = {t("127.0.0.1"), integer(5), t(""),      t(""), t(""),
                                    integer(1),     integer(0), integer(3), t("")};
    EXPECT_EQ(call(cnf_email, nine).integer(), 2);
    nine[1] = t("a@x.test");
    EXPECT_EQ(call(cnf_email, nine).integer(), 13);
    // The refused calls named a server without a port, so the old port still being there shows
    // that they replaced nothing.
    EXPECT_EQ(SmtpClientSettingsSnapshot().port, server.port()) << "nothing stored on a code";
}

// Relies on each test starting with empty settings, whichever tests ran before it.
TEST_F(MailFunctionsTest, SendingBeforeAnyConfigurationFindsNoServer) {
    EXPECT_EQ(send(u"Hi", u"text", u"a@x.test"), 7);
}

// Names under .invalid are reserved and never resolve. The configuration itself still answers 0;
// the failure shows up only on sending, and the second attempt gives the same answer as the first.
TEST_F(MailFunctionsTest, UnresolvedServerNameMakesEverySendingAnswerSix) {
    EXPECT_EQ(call(cnf_email, {t("mail.invalid:2525"), t("plc@example.test")}).integer(), 0);
    EXPECT_EQ(send(u"Hi", u"text", u"a@x.test"), 6);
    EXPECT_EQ(send(u"Hi", u"text", u"a@x.test"), 6);
}

TEST_F(MailFunctionsTest, PopBeforeSmtpCodes) {
    int refused_port = 0;
    {
        // Started only to obtain a port number. It is gone at the end of the block, so the
        // connection to that port is refused and the configuration answers 9.
        CLoopbackMailServer gone(CMailServerScript{});
        refused_port = gone.port();
    }
    EXPECT_EQ(call(cnf_email, {t("127.0.0.1"), t("plc@example.test"),
                               t("127.0.0.1:" + std::to_string(refused_port)), t("u"), t("p")})
                  .integer(),
              9);

    struct CCase {
        const char* name;
        const char* refused_command;
        int expected;
    };
    // Unlike the SMTP server, the POP3 server is contacted during the configuration itself, so its
    // refusals come back from that call: 10 for the user and 11 for the password.
    const CCase cases[] = {
        {"USER refused", "USER", 10}, {"PASS refused", "PASS", 11}, {"accepted", "", 0}};
    for (const CCase& c : cases) {
        const std::string refused = c.refused_command;
        CLoopbackMailServer pop3({"+OK ready\r\n",
                                  [refused](const std::string& line) {
                                      // Refusing CAPA means no TLS is on offer, and the log-on
                                      // then goes on without it.
                                      if (line.rfind("CAPA", 0) == 0)
                                          return std::string("-ERR no capabilities\r\n");
                                      if (!refused.empty() && line.rfind(refused, 0) == 0)
                                          return std::string("-ERR no\r\n");
                                      return std::string("+OK\r\n");
                                  },
                                  {},
                                  true});
        EXPECT_EQ(call(cnf_email, {t("127.0.0.1"), t("plc@example.test"), t(pop3.address()),
                                   t("operator"), t("secret")})
                      .integer(),
                  c.expected)
            << c.name;
        // After a refused USER there is no PASS to look for; in the other two cases both lines
        // must have arrived, one right after the other.
        if (c.expected != 10) {
            EXPECT_NE(pop3.received().find("USER operator\r\nPASS secret\r\n"), std::string::npos)
                << c.name;
        }
    }
}

// Without authentication the client greets with HELO. The recipients are split at the semicolon
// and trimmed for the RCPT lines, while the To header keeps the text as it was given.
TEST_F(MailFunctionsTest, SendingSpeaksTheDialogueByteForByte) {
    CLoopbackMailServer server(accepting_smtp());
    ASSERT_EQ(configure(server.address()), 0);
    EXPECT_EQ(send(u"Hi", u"l1\r\n.\r\nl3", u"a@x.test; b@x.test"), 0);
    // The Quit is sent without waiting for its reply; the next sending finds the
    // connection still open, says Quit on it once more and closes it, so by then every
    // byte has arrived.
    CLoopbackMailServer other(accepting_smtp());
    ASSERT_EQ(configure(other.address()), 0);
    EXPECT_EQ(send(u"x", u"y", u"c@x.test"), 0);

    const std::vector<std::string> lines = crlf_split(server.received());
    // Six lines up to the Date header and the eleven compared below make 17; the check also keeps
    // the indexes that follow within the list.
    ASSERT_GE(lines.size(), 17u) << server.received();
    EXPECT_EQ(lines[0], "HELO " + CSmtpClient::LocalDomainName());
    EXPECT_EQ(lines[1], "MAIL from:<plc@example.test>");
    EXPECT_EQ(lines[2], "RCPT to:<a@x.test>");
    EXPECT_EQ(lines[3], "RCPT to:<b@x.test>");
    EXPECT_EQ(lines[4], "DATA");
    // Only the beginning is compared, because the rest depends on the time of the run;
    // FormatDateTest covers the format.
    EXPECT_EQ(lines[5].rfind("Date: ", 0), 0u) << lines[5];
    const std::vector<std::string> rest(lines.begin() + 6, lines.end());
    // The first empty line ends the headers and the second precedes the body. The body line that
    // is a single dot goes out doubled, since a lone dot would end the message early.
    const std::vector<std::string> expected = {"From: plc@example.test",
                                               "Subject: Hi",
                                               "To: a@x.test; b@x.test",
                                               "",
                                               "",
                                               "l1",
                                               "..",
                                               "l3",
                                               ".",
                                               "Quit",
                                               "Quit"};
    EXPECT_EQ(rest, expected);
}

// Pieces like these are dropped before anything is sent for them, and a message left without
// recipients answers 10, the same code as a refused RCPT.
TEST_F(MailFunctionsTest, RecipientsOfTwoCharactersSendNoRcpt) {
    CLoopbackMailServer server(accepting_smtp());
    ASSERT_EQ(configure(server.address()), 0);
    EXPECT_EQ(send(u"Hi", u"text", u"ab"), 10);
    EXPECT_EQ(send(u"Hi", u"text", u" ; ;"), 10) << "only empty pieces";
    EXPECT_EQ(server.received().find("RCPT"), std::string::npos);
}

TEST_F(MailFunctionsTest, RefusalsGiveTheirStepsCodes) {
    struct CCase {
        const char* refused;
        int expected;
    };
    // The codes follow the order of the dialogue. A refusal of DATA and one of the final dot share
    // 11.
    const CCase cases[] = {{"HELO", 8}, {"MAIL", 9}, {"RCPT", 10}, {"DATA", 11}, {".", 11}};
    for (const CCase& c : cases) {
        CLoopbackMailServer server(accepting_smtp({}, c.refused));
        ASSERT_EQ(configure(server.address()), 0);
        EXPECT_EQ(send(u"Hi", u"text", u"a@x.test"), c.expected) << c.refused;
    }
}

TEST_F(MailFunctionsTest, SilentServerEndsEachWaitAfterTheTimeOut) {
    // The server accepts the connection but sends neither a greeting nor any reply. HELO must
    // still arrive, so a missing greeting does not stop the client; the time-out of 1 set by
    // configure() ends each wait.
    CLoopbackMailServer silent({"", [](const std::string&) { return std::string(); }, {}, true});
    ASSERT_EQ(configure(silent.address()), 0);
    EXPECT_EQ(send(u"Hi", u"text", u"a@x.test"), 8) << "no reply to HELO is a refusal";
    EXPECT_NE(silent.received().find("HELO "), std::string::npos);
}

TEST_F(MailFunctionsTest, AuthLoginSendsStandardBase64) {
    struct CCase {
        const char* user;
        const char* coded_user;
    };
    // Three bytes need no padding and two bytes need one "=". The terminator must not be coded
    // along: "ab" would then become "YWIA", as EncodeWide gives it, and not "YWI=".
    const CCase cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}};
    for (const CCase& c : cases) {
        CLoopbackMailServer server(accepting_smtp());
        ASSERT_EQ(configure(server.address(), 1, 1, c.user, "pw"), 0);
        EXPECT_EQ(send(u"Hi", u"text", u"a@x.test"), 0) << c.user;
        const std::vector<std::string> lines = crlf_split(server.received());
        ASSERT_GE(lines.size(), 5u);
        // With authentication type 1 the greeting is EHLO, which is what lets the server list its
        // extensions.
        EXPECT_EQ(lines[0], "EHLO " + CSmtpClient::LocalDomainName());
        EXPECT_EQ(lines[1], "AUTH LOGIN");
        EXPECT_EQ(lines[2], c.coded_user);
        EXPECT_EQ(lines[3], "cHc=");
        EXPECT_EQ(lines[4], "MAIL from:<plc@example.test>");
    }
}

TEST_F(MailFunctionsTest, CredentialsTravelOnlyAfterStartTls) {
    // The test server's certificate has to be trusted before the client connects, or the handshake
    // would not be accepted.
    test_support::trust_test_certificate();
    CLoopbackMailServer server(accepting_smtp("250-STARTTLS\r\n"));
    ASSERT_EQ(configure(server.address(), 2, 1, "abc", "pw"), 0);
    EXPECT_EQ(send(u"Hi", u"text", u"a@x.test"), 0);
    EXPECT_TRUE(server.tls_started());
    // What arrived before TLS began. It must hold the STARTTLS command but neither the AUTH
    // command nor the coded user, which may appear only in the full record checked last.
    const std::string clear = server.received_in_the_clear();
    EXPECT_NE(clear.find("STARTTLS\r\n"), std::string::npos);
    EXPECT_EQ(clear.find("AUTH"), std::string::npos) << clear;
    EXPECT_EQ(clear.find("YWJj"), std::string::npos);
    EXPECT_NE(server.received().find("AUTH LOGIN\r\nYWJj\r\ncHc=\r\n"), std::string::npos);
}

TEST_F(MailFunctionsTest, ServerNameNotInTheCertificateGetsNoCredentials) {
    test_support::trust_test_certificate();
    CLoopbackMailServer server(accepting_smtp("250-STARTTLS\r\n"));
    // "localhost" resolves to the server's address, but its certificate names 127.0.0.1.
    ASSERT_EQ(configure("localhost:" + std::to_string(server.port()), 2, 1, "abc", "pw"), 0);
    // TLS was offered but the name did not match, so sending stops with 12 instead of going on in
    // the clear.
    EXPECT_EQ(send(u"Hi", u"text", u"a@x.test"), 12);
    EXPECT_EQ(server.received().find("AUTH"), std::string::npos);
    EXPECT_EQ(server.received().find("YWJj"), std::string::npos);
}

TEST_F(MailFunctionsTest, PopLogOnTurnsToTlsWhenOffered) {
    test_support::trust_test_certificate();
    // Builds a fresh script for each of the two servers below.
    const auto pop3_script = [] {
        return CMailServerScript{"+OK ready\r\n",
                                 [](const std::string& line) {
                                     // STLS in the list of capabilities is the POP3 counterpart of
                                     // STARTTLS. A reply of several lines ends with a line holding
                                     // a single dot.
                                     if (line.rfind("CAPA", 0) == 0)
                                         return std::string("+OK\r\nUSER\r\nSTLS\r\n.\r\n");
                                     return std::string("+OK\r\n");
                                 },
                                 "STLS", true};
    };
    CLoopbackMailServer pop3(pop3_script());
    EXPECT_EQ(call(cnf_email, {t("127.0.0.1"), t("plc@example.test"), t(pop3.address()),
                               t("operator"), t("secret")})
                  .integer(),
              0);
    EXPECT_TRUE(pop3.tls_started());
    EXPECT_EQ(pop3.received_in_the_clear().find("USER"), std::string::npos);
    EXPECT_NE(pop3.received().find("USER operator\r\nPASS secret\r\n"), std::string::npos);

    // Same script, but reached under a name the certificate does not carry. The answer is 9, as
    // for a server that cannot be reached, and the user name is never sent.
    CLoopbackMailServer misnamed(pop3_script());
    EXPECT_EQ(call(cnf_email,
                   {t("127.0.0.1"), t("plc@example.test"),
                    t("localhost:" + std::to_string(misnamed.port())), t("operator"), t("secret")})
                  .integer(),
              9);
    EXPECT_EQ(misnamed.received().find("USER"), std::string::npos);
}

TEST_F(MailFunctionsTest, TextsThatWouldBreakALineAreRefusedAndNothingIsSent) {
    CLoopbackMailServer server(accepting_smtp());
    ASSERT_EQ(configure(server.address()), 0);
    struct CCase {
        const char* name;
        std::u16string subject, to;
        int expected;
    };
    // Cut down to its low byte, U+010A becomes a line feed (0x0A) and U+0100 a zero byte, so both
    // are refused like a real line break. The code names the argument: 1 for the subject, 3 for
    // the recipients.
    const CCase cases[] = {
        {"subject with U+010A", u"Hi\u010Ainjected", u"a@x.test", 1},
        {"subject with CR", u"Hi\rX", u"a@x.test", 1},
        {"subject with U+0100", u"Hi\u0100", u"a@x.test", 1},
        {"recipients with LF", u"Hi", u"a@x.test\nRCPT to:<evil@x.test>", 3},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(send(c.subject, u"body", c.to), c.expected) << c.name;
    // The texts are checked before the client connects, so not even a greeting was exchanged.
    EXPECT_EQ(server.connections(), 0);
    // A sender with a line break is already refused when the settings are stored, with the same
    // code 2 as a sender that is not a text.
    EXPECT_EQ(
        call(cnf_email, {t(server.address()), text(u"plc@x.test\r\nRCPT to:<e@x>")}).integer(), 2);
}

// Goes through the real library, which takes the server from the settings stored by configure().
// The copy recipient gets an RCPT of its own, the empty blind copy gets none, and the attachment's
// five bytes arrive as eight Base64 characters.
TEST_F(MailFunctionsTest, SendEmailExtSendsThroughOurMailLibrary) {
    test_support::write_bytes(tags.product.application_folder() / "report.txt", "a,b\r\n");
    CLoopbackMailServer server(accepting_smtp());
    ASSERT_EQ(configure(server.address()), 0);
    EXPECT_EQ(call(send_email_ext, {text(u"Subj"), text(u"Body"), text(u"a@x.test"),
                                    text(u"c@x.test"), text(u""), text(u"report.txt")})
                  .integer(),
              mail_sent);
    EXPECT_EQ(call(get_status_send_email_ext, {}).integer(), mail_sent);
    const std::string received = server.received();
    EXPECT_NE(received.find("RCPT TO:<a@x.test>\r\nRCPT TO:<c@x.test>\r\n"), std::string::npos);
    EXPECT_NE(received.find("Subject: Subj\r\n"), std::string::npos);
    EXPECT_NE(received.find("filename=\"report.txt\"\r\n\r\nYSxiDQo=\r\n"), std::string::npos);
}

// The bias is the number of minutes to add to local time to reach UTC, so its sign is the reverse
// of the one printed: -330 gives +0530 and 210 gives -0330. A bias of 0 is written as -0000.
TEST(FormatDateTest, ZoneOfTheBias) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 7;
    // The day of the week is taken from this field, so it has to agree with the date by hand: 7
    // December 2026 is a Monday.
    local.tm_wday = 1;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 3;
    struct CCase {
        int bias;
        const char* expected;
    };
    const CCase cases[] = {{0, "Mon, 07 Dec 2026 09:05:03 -0000"},
                           {-330, "Mon, 07 Dec 2026 09:05:03 +0530"},
                           {-30, "Mon, 07 Dec 2026 09:05:03 +0030"},
                           {210, "Mon, 07 Dec 2026 09:05:03 -0330"},
                           {-60, "Mon, 07 Dec 2026 09:05:03 +0100"}};
    for (const CCase& c : cases)
        EXPECT_EQ(CSmtpClient::FormatDate(local, c.bias), c.expected) << c.bias;
}

TEST(Base64Test, EncodeAndDecode) {
    CBase64 coder;
    struct CCase {
        std::string bytes;
        const char16_t* text;
    };
    // Covers the three lengths of the last group and the empty input. The bytes FF 00 7F show that
    // a zero byte does not end the input and that "/" is used; the explicit length keeps that zero
    // in the string.
    const CCase cases[] = {{"abc", u"YWJj"},
                           {"ab", u"YWI="},
                           {"a", u"YQ=="},
                           {"", u""},
                           {std::string("\xFF\x00\x7F", 3), u"/wB/"}};
    for (const CCase& c : cases) {
        std::u16string coded;
        coder.Encode(coded, reinterpret_cast<const unsigned char*>(c.bytes.data()),
                     static_cast<int>(c.bytes.size()));
        EXPECT_EQ(coded, c.text) << c.bytes;
    }
    unsigned char out[16];
    EXPECT_EQ(coder.Decode("YWI=", out), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ab");
    // A line break inside the text makes the decoder answer 0, as it does for an empty text and
    // for a null pointer.
    EXPECT_EQ(coder.Decode("YW\r\nJj", out), 0);
    EXPECT_EQ(coder.Decode("", out), 0);
    EXPECT_EQ(coder.Decode(nullptr, out), 0);
    EXPECT_EQ(coder.EncodeWide(u"ab"), u"YWIA") << "the terminator is encoded too";
}

// What the recording mail library was handed.
struct CMailCall {
    // In the order server, sender, to, copy, blind copy, subject, body, user, password; the
    // attachments and the authentication type are kept apart.
    std::vector<std::u16string> texts;
    std::vector<std::u16string> attachments;
    int auth_type = 0;
};
std::vector<CMailCall>& recorded_calls() {
    static std::vector<CMailCall> calls;
    return calls;
}

// Copies everything, so the test can look at it after the call has returned. The answer 42 is
// unlike the codes SENDEMAILEXT gives by itself, so seeing it proves that the library's answer is
// passed on.
int record_send_mail(const char16_t* server, const char16_t* sender, const char16_t* to,
                     const char16_t* copy_to, const char16_t* blind_copy_to,
                     const char16_t* subject, const char16_t* body,
                     const char16_t* const* attachments, int attachment_count, int auth_type,
                     const char16_t* user, const char16_t* password) {
    CMailCall call;
    call.texts = {server, sender, to, copy_to, blind_copy_to, subject, body, user, password};
    for (int i = 0; i < attachment_count; ++i)
        call.attachments.emplace_back(attachments[i]);
    call.auth_type = auth_type;
    recorded_calls().push_back(call);
    return 42;
}
int record_last_status() {
    return -7;
}

// Registers the recording library before the runtime starts (start-up binds it) and
// puts our own back afterwards.
struct CRecordingMailLibrary {
    CRecordingMailLibrary() {
        recorded_calls().clear();
        platform::register_module(
            u"PelMail.dll", {{"SendMail", 0, platform::to_entry_point(&record_send_mail)},
                             {"GetLastStatus", 0, platform::to_entry_point(&record_last_status)}});
    }
    ~CRecordingMailLibrary() { RegisterMailLibrary(); }
};

// The order of the base classes matters: the library is registered before the fixture is built and
// our own is put back only after the fixture is destroyed.
class SendEmailExtTest : public CRecordingMailLibrary, public MailFunctionsTest {};

// The copy recipients lose the blanks and the tab around them, the attachment becomes a full path
// in the application folder, and the server keeps its port. The user and password are the last two
// of the nine settings.
TEST_F(SendEmailExtTest, HandsTheTwelveArgumentsToTheLibrary) {
    test_support::write_bytes(tags.product.application_folder() / "report.txt", "data");
    ASSERT_EQ(call(cnf_email, {t("127.0.0.1:2525"), t("plc@example.test"), t(""), t(""), t(""),
                               integer(3), integer(1), t("op"), t("pw")})
                  .integer(),
              0);
    const auto outcome =
        call(send_email_ext, {text(u"Subj"), text(u"Body"), text(u"a@x.test"), text(u"  c@x.test "),
                              text(u"\tb@x.test"), text(u"report.txt")});
    EXPECT_EQ(outcome.integer(), 42);
    // Stops the test here if nothing was recorded, since the next line takes the first element.
    ASSERT_EQ(recorded_calls().size(), 1u);
    const CMailCall& made = recorded_calls()[0];
    const std::vector<std::u16string> expected = {u"127.0.0.1:2525",
                                                  u"plc@example.test",
                                                  u"a@x.test",
                                                  u"c@x.test",
                                                  u"b@x.test",
                                                  u"Subj",
                                                  u"Body",
                                                  u"op",
                                                  u"pw"};
    EXPECT_EQ(made.texts, expected);
    ASSERT_EQ(made.attachments.size(), 1u);
    EXPECT_EQ(std::filesystem::path(test_support::to_utf8(made.attachments[0])),
              tags.product.application_folder() / "report.txt");
    EXPECT_EQ(made.auth_type, 1);
    EXPECT_EQ(call(get_status_send_email_ext, {}).integer(), -7);
}

// Both a missing file (-4) and too few arguments (-3) are found before the library is called.
TEST_F(SendEmailExtTest, MissingAttachmentSendsNothing) {
    EXPECT_EQ(call(send_email_ext, {text(u"S"), text(u"B"), text(u"a@x.test"), text(u""), text(u""),
                                    text(u"missing.txt")})
                  .integer(),
              -4);
    EXPECT_EQ(call(send_email_ext, {text(u"S"), text(u"B")}).integer(), -3);
    EXPECT_TRUE(recorded_calls().empty());
}

// Hides the mail library before the runtime starts.
struct CHiddenMailLibrary {
    CHiddenMailLibrary() { platform::set_module_hidden(u"PelMail.dll", true); }
    ~CHiddenMailLibrary() { platform::set_module_hidden(u"PelMail.dll", false); }
};
// As above, the base order hides the library before the fixture is built and shows it again after
// the fixture is gone.
class MailLibraryMissingTest : public CHiddenMailLibrary, public MailFunctionsTest {};

// The lists include an empty one and one with a missing attachment, which would answer -3 or -4 if
// the library were there; its absence is reported first.
TEST_F(MailLibraryMissingTest, AnswersMinusOneWhateverTheArguments) {
    const std::vector<std::vector<CMathValue>> argument_lists = {
        {},
        {integer(1)},
        {text(u"S"), text(u"B"), text(u"a@x.test")},
        {text(u"S"), text(u"B"), text(u"a@x.test"), text(u""), text(u""), text(u"missing")}};
    for (const auto& arguments : argument_lists) {
        EXPECT_EQ(call(send_email_ext, arguments).integer(), -1);
        EXPECT_EQ(call(get_status_send_email_ext, arguments).integer(), -1);
    }
}

} // namespace
