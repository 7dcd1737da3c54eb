// Our own mail library, registered in the module table as "PelMail.dll" with its two
// entry points (platform/mail_library_forms.h). SendMail sends a MIME message (a text part
// and each attachment in Base64) with copy and blind-copy recipients over the SMTP
// dialogue of platform/mail_connection.h: HELO, or EHLO with STARTTLS when the server
// offers it and AUTH LOGIN for authentication type 1. GetLastStatus gives the outcome of
// the last sending. The library never traces and never calls the runtime.
//
//   RegisterMailLibrary();
#pragma once

// The outcomes of SendMail, which GetLastStatus repeats. The failures are -11 and below,
// apart from the codes -1 to -4 that SENDEMAILEXT gives of its own.
enum CMailOutcome : int {
    mail_sent = 0,
    mail_nothing_sent_yet = 1,       // GetLastStatus before any sending
    mail_bad_arguments = -11,        // a null text, or a negative attachment count
    mail_text_breaks_a_line = -12,   // sender, a recipient or the subject holds CR, LF or NUL
    mail_server_not_found = -13,     // the server name does not resolve
    mail_cannot_connect = -14,       // no connection to the server
    mail_greeting_refused = -15,     // no greeting, or HELO / EHLO refused
    mail_tls_failed = -16,           // STARTTLS refused, or the certificate check failed
    mail_login_refused = -17,        // AUTH LOGIN, the user or the password refused
    mail_sender_refused = -18,       // MAIL FROM refused
    mail_recipient_refused = -19,    // a RCPT refused, or no recipient at all
    mail_data_refused = -20,         // DATA or the message refused
    mail_attachment_unreadable = -21 // an attachment cannot be read
};

void RegisterMailLibrary();
