// What earlier subsystems may reach of the built-in function library: the life cycle of
// its runtime object, the settings of the runtime's one SMTP client that the settings
// getters report (held as 8-bit texts as the mail configuration function stores them;
// the SMTP client keeps its settings here), and the handler table the executor calls.
//
//   CSmtpClientSettings& settings = SmtpClientSettings();
//   settings.server = "mail.example.com";
#pragma once

#include <string>

class CBuiltinsRuntime;
void CreateRoom(CBuiltinsRuntime*& room);
void ShutDownRoom(CBuiltinsRuntime& room);
void DeleteRoom(CBuiltinsRuntime* room) noexcept;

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

// The handlers of the built-in functions, which the executor calls by catalogue number.
// A handler gets the result record (from the value pool, quality 192, type and payload
// not cleared), the argument count and the arguments, first argument first. It sets the
// result's type and payload (1 integer, 2 real, 3 text of at most 1025 characters, -1 no
// value), may clear the quality, keeps and frees no argument, and never throws.
struct CMathValue;
using BuiltinHandler = void (*)(CMathValue* result, int argument_count, CMathValue** arguments);
// Entry 0 is the FOR step, entry n + 1 the handler of catalogue function n.
inline constexpr int builtin_handler_count = 395;
extern const BuiltinHandler BuiltinHandlerTable[builtin_handler_count];
