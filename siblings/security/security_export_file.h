// The export file of the security system: every user with its salted key (never a
// password), sealed with a key derived from the file password, so that the file is
// imported only with the password it was written with and a changed file is refused.
//
//   WriteSecurityExportFile(path, users.Users(), u"file-password");   // mode 0600
//   std::optional<std::vector<CSecurityUser>> read = ReadSecurityExportFile(path,
//   u"file-password");
//
// File form (UTF-8, lines ending in LF):
//   # security system export
//   pbkdf2-sha256  iterations  salt  check          (TAB-separated, hex)
//   one line per user, as in the users file
//   mac  HMAC-SHA256 of every byte before this line, hex
// The file password derives 64 bytes with the salt: the first 32 are the check written
// in the file, the other 32 the key of the seal.
#pragma once

#include "siblings/security/security_users.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes the users to a new file of mode 0600 in place of any file there; false when it
// cannot be written.
bool WriteSecurityExportFile(const std::u16string& path, const std::vector<CSecurityUser>& users,
                             std::u16string_view file_password);
// The users of the file; nullopt when it cannot be read, is not of this form, was written
// with another password or was changed since.
std::optional<std::vector<CSecurityUser>> ReadSecurityExportFile(const std::u16string& path,
                                                                 std::u16string_view file_password);
