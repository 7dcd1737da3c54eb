// The entry-point forms of the mail library "PelMail.dll", which the built-in functions
// SENDEMAILEXT and GETSTATUSSENDEMAILEXT call and our own library (siblings/mail/)
// implements. Texts are UTF-16 and terminated; they and the array of attachment paths
// belong to the caller.
//
//   auto send = platform::from_entry_point<MailSendMail>(entry);
//   int answer = send(u"127.0.0.1:25", u"plc@x.test", u"a@x.test", u"", u"", u"Hi", u"", nullptr,
//                     0, 0, u"", u"");
#pragma once

// server "name:port", sender, to, copy, blind copy, subject, body, attachment paths and
// their count (the paths null when 0), authentication type (1 AUTH LOGIN), SMTP user and
// SMTP password. Returns the library's answer.
using MailSendMail = int(const char16_t* server, const char16_t* sender, const char16_t* to,
                         const char16_t* copy_to, const char16_t* blind_copy_to,
                         const char16_t* subject, const char16_t* body,
                         const char16_t* const* attachments, int attachment_count, int auth_type,
                         const char16_t* user, const char16_t* password);
// The outcome of the library's last sending.
using MailGetLastStatus = int();
