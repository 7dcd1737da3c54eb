// The process-wide SMTP client settings.
#include "builtins/builtin_seams.h"

CSmtpClientSettings& SmtpClientSettings() {
    static CSmtpClientSettings settings;
    return settings;
}
