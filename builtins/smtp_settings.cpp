// The process-wide SMTP client settings.
#include "builtins/smtp_settings.h"

CSmtpClientSettings& SmtpClientSettings() {
    static CSmtpClientSettings settings;
    return settings;
}
