// What earlier subsystems may reach of the built-in function library: the life cycle of
// its runtime object, the settings of the runtime's one SMTP client that the settings
// getters report (held as 8-bit texts as the mail configuration function stores them),
// and the handler table the executor calls.
//
//   const CSmtpClientSettings settings = SmtpClientSettingsSnapshot();
//   use(settings.server, settings.port);
#pragma once

#include "platform/secure_wipe.h"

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

    CSmtpClientSettings() = default;
    CSmtpClientSettings(const CSmtpClientSettings&) = default;
    CSmtpClientSettings& operator=(const CSmtpClientSettings&) = default;
    // A copy's password is wiped with it.
    ~CSmtpClientSettings() { platform::secure_wipe(password.data(), password.capacity()); }
};

// A copy of the SMTP client's settings, taken under the client's settings lock (a leaf:
// the getters take it inside RuntimeLock; a configuration or sending never waits for
// RuntimeLock while holding it).
CSmtpClientSettings SmtpClientSettingsSnapshot();
// The client's settings themselves, for tests that set up what the getters answer while
// no mail call runs.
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
