// Our "PelMail.dll": a MIME message with copy and blind-copy recipients and attachments,
// received by a loopback SMTP server and taken apart again; the outcome codes that
// GetLastStatus repeats.
#include "platform/mail_library_forms.h"
#include "platform/module_table.h"
#include "siblings/mail/mail_library.h"

#include "tests/support/loopback_mail_server.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::CLoopbackMailServer;
using test_support::CMailServerScript;
using test_support::to_u16;

// Calls the mail library through the entry points found in the module table, as a host would, and
// checks what a server on the loopback interface received. accepting_smtp scripts the server's
// replies. mail_data undoes the SMTP dot doubling, attachments_of splits the multipart message and
// decode_base64 restores the bytes, so a sent file can be compared with its source. A CMailEntries
// object has to exist before a send, because it registers and loads the library and holds the
// function pointers, which are used only while it lives.
struct CMailEntries {
    MailSendMail* send = nullptr;
    MailGetLastStatus* last_status = nullptr;
    platform::ModuleHandle module = 0;
    CMailEntries() {
        RegisterMailLibrary();
        // The library is registered first, so that this load by name finds it.
        module = platform::load_module(u"PelMail.dll");
        send =
            platform::from_entry_point<MailSendMail>(platform::get_entry_point(module, "SendMail"));
        last_status = platform::from_entry_point<MailGetLastStatus>(
            platform::get_entry_point(module, "GetLastStatus"));
    }
    ~CMailEntries() { platform::free_module(module); }
};

// Refusal goes by the start of the command: "RCPT" lets MAIL pass with 250 and answers each
// recipient with 550. The reply function keeps its own copy of refuse, because it is called after
// this function has returned.
CMailServerScript accepting_smtp(std::string refuse = {}) {
    return {"220 ready\r\n",
            [refuse](const std::string& line) -> std::string {
                // rfind with position 0 tests for a prefix. An empty prefix would match every line
                // and refuse everything, hence the check before it.
                if (!refuse.empty() && line.rfind(refuse, 0) == 0)
                    return "550 no\r\n";
                // The client sends the message text only after a 354, so DATA needs a reply of its
                // own.
                if (line.rfind("DATA", 0) == 0)
                    return "354 go\r\n";
                return "250 ok\r\n";
            },
            {},
            true};
}

// Gives the 6-bit value of a Base64 character, 'A' 0, 'a' 26, '0' 52, '/' 63, and -1 for others,
// such as '=' and line ends.
int base64_value(char c) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t position = alphabet.find(c);
    return position == std::string::npos ? -1 : static_cast<int>(position);
}

// Decodes Base64 text, skipping line ends and padding.
std::string decode_base64(const std::string& text) {
    std::string out;
    uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = base64_value(c);
        if (value < 0)
            continue;
        // bits counts the low bits not yet written out. "YWI=" has the values 24, 22 and 8: after
        // two characters 12 bits are there, 0x61 goes out and 4 stay; the third makes 10, 0x62
        // goes out, and the last 2 bits are dropped.
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    return out;
}

// The mail data as the server received it (between DATA and the final "."), with the
// transparency dots taken out again.
std::string mail_data(const std::string& received) {
    // The + 4 lands on the line end after DATA and the + 2 steps over it, to the first byte of the
    // message.
    const size_t start = received.find("\r\n", received.find("DATA\r\n") + 4) + 2;
    // A text line with a lone dot travels as two dots, so this finds the true end. The + 2 below
    // keeps the line end of the last line.
    const size_t end = received.find("\r\n.\r\n", start);
    std::string data = received.substr(start, end + 2 - start);
    std::string out;
    bool line_start = true;
    for (size_t i = 0; i < data.size(); ++i) {
        // Only the first dot of a line goes: ".." becomes ".", because line_start is already false
        // at the second one.
        if (line_start && data[i] == '.') {
            line_start = false;
            continue;
        }
        out += data[i];
        line_start = data[i] == '\n';
    }
    return out;
}

// The attachments of a multipart message by file name, decoded.
std::map<std::string, std::string> attachments_of(const std::string& message) {
    // The search text is 10 characters long, so at is the first character of the boundary. In the
    // body each delimiter has "--" before it.
    const size_t at = message.find("boundary=\"") + 10;
    const std::string boundary = "--" + message.substr(at, message.find('"', at) - at);
    std::map<std::string, std::string> found;
    size_t part = message.find(boundary);
    while (part != std::string::npos) {
        // The closing delimiter starts with the same text, so it ends the last part; no other
        // follows it, and the loop stops there.
        const size_t next = message.find(boundary, part + boundary.size());
        if (next == std::string::npos)
            break;
        const std::string text = message.substr(part, next - part);
        const size_t name_at = text.find("filename=\"");
        if (name_at != std::string::npos) {
            const size_t name_start = name_at + 10;
            const std::string name =
                text.substr(name_start, text.find('"', name_start) - name_start);
            // The content starts after the blank line that ends the part's headers. The line end
            // before the next delimiter is no Base64 character and drops out in decoding.
            found[name] = decode_base64(text.substr(text.find("\r\n\r\n") + 4));
        }
        part = next;
    }
    return found;
}

TEST(MailLibraryTest, SendsEveryRecipientAndEveryAttachmentByteForByte) {
    const CMailEntries mail;
    ASSERT_NE(mail.send, nullptr);
    test_support::ProductFolder product;
    std::string binary;
    // 7 and 256 have no common factor, so each run of 256 steps yields every byte value once, zero
    // and line ends included. 1000 is one more than a multiple of 3, so the Base64 ends in
    // padding.
    for (int i = 0; i < 1000; ++i)
        binary += static_cast<char>(i * 7 % 256);
    const std::filesystem::path first = product.application_folder() / "values.bin";
    const std::filesystem::path second = product.application_folder() / "short.txt";
    test_support::write_bytes(first, binary);
    test_support::write_bytes(second, "ab");
    // paths points into these two strings, so they have to live until the send has returned.
    const std::u16string first_path = to_u16(first.string());
    const std::u16string second_path = to_u16(second.string());
    const char16_t* paths[] = {first_path.c_str(), second_path.c_str()};

    CLoopbackMailServer server(accepting_smtp());
    const std::u16string address = to_u16(server.address());
    EXPECT_EQ(mail.send(address.c_str(), u"plc@x.test", u"a@x.test; b@x.test", u"c@x.test",
                        u"d@x.test", u"Report", u"line 1\r\n.\r\nline 3", paths, 2, 0, u"", u""),
              mail_sent);
    EXPECT_EQ(mail.last_status(), mail_sent);

    const std::string received = server.received();
    for (const char* rcpt : {"a@x.test", "b@x.test", "c@x.test", "d@x.test"})
        EXPECT_NE(received.find("RCPT TO:<" + std::string(rcpt) + ">\r\n"), std::string::npos)
            << rcpt;
    const std::string message = mail_data(received);
    EXPECT_NE(message.find("To: a@x.test, b@x.test\r\n"), std::string::npos);
    EXPECT_NE(message.find("Cc: c@x.test\r\n"), std::string::npos);
    EXPECT_EQ(message.find("d@x.test"), std::string::npos) << "blind copies stay out of it";
    // The lone dot in the middle line would have ended the mail early had the sender not doubled
    // it.
    EXPECT_NE(message.find("line 1\r\n.\r\nline 3"), std::string::npos);
    const std::map<std::string, std::string> attachments = attachments_of(message);
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments.at("values.bin"), binary);
    EXPECT_EQ(attachments.at("short.txt"), "ab");
}

TEST(MailLibraryTest, OutcomeCodes) {
    const CMailEntries mail;
    int refused_port = 0;
    {
        // This server is made only to get a port number; after the block nobody listens there, so
        // a connection is refused.
        CLoopbackMailServer gone(CMailServerScript{});
        refused_port = gone.port();
    }
    CLoopbackMailServer refusing_rcpt(accepting_smtp("RCPT"));
    CLoopbackMailServer refusing_mail(accepting_smtp("MAIL"));
    struct CCase {
        const char* name;
        std::u16string server, to, subject;
        int expected;
    };
    // The order of the library's checks shows in these cases. The subject with a line break goes
    // to a server that would refuse the recipient, yet its own code is expected. A list of only
    // separators still gets as far as MAIL, whose refusal is then reported.
    const CCase cases[] = {
        {"name not resolved", u"mail.invalid:25", u"a@x.test", u"S", mail_server_not_found},
        {"refused", u"127.0.0.1:" + to_u16(std::to_string(refused_port)), u"a@x.test", u"S",
         mail_cannot_connect},
        {"subject breaks a line", to_u16(refusing_rcpt.address()), u"a@x.test", u"S\r\nBcc: e",
         mail_text_breaks_a_line},
        {"recipient refused", to_u16(refusing_rcpt.address()), u"a@x.test", u"S",
         mail_recipient_refused},
        {"no recipient", to_u16(refusing_mail.address()), u" ; ", u"S", mail_sender_refused},
    };
    for (const CCase& c : cases) {
        EXPECT_EQ(mail.send(c.server.c_str(), u"plc@x.test", c.to.c_str(), u"", u"",
                            c.subject.c_str(), u"body", nullptr, 0, 0, u"", u""),
                  c.expected)
            << c.name;
        EXPECT_EQ(mail.last_status(), c.expected) << c.name;
    }
    // The server refuses recipients, so this code shows that attachments are read before any
    // recipient is sent.
    const char16_t* missing[] = {u"/nonexistent/file.bin"};
    EXPECT_EQ(mail.send(to_u16(refusing_rcpt.address()).c_str(), u"plc@x.test", u"a@x.test", u"",
                        u"", u"S", u"body", missing, 1, 0, u"", u""),
              mail_attachment_unreadable);
}

} // namespace
