// What the foundation may read of the built-in function library: the settings of the
// runtime's one SMTP client that the settings getters report, held as 8-bit texts as
// the mail configuration function stores them. The SMTP client keeps its settings here.
//
//   CSmtpClientSettings& settings = SmtpClientSettings();
//   settings.server = "mail.example.com";
#pragma once

#include <string>

struct CSmtpClientSettings {
    std::string server; // host name or dotted address, at most 254 characters
    int port = 25;
    std::string sender; // the sender address
    int auth_type = 0;  // 1: EHLO and AUTH LOGIN; anything else: HELO, no authentication
    std::string user;
    std::string password;
};

// The process-wide settings, made on first use. They have no lock of their own; the
// getters read them under RuntimeLock.
CSmtpClientSettings& SmtpClientSettings();
