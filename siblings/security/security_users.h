// The users of the security core and the file that keeps them, "users.sec" in the
// application's security folder. A password is never kept: each user holds a random
// salt and the PBKDF2-HMAC-SHA256 key derived from the password with it, and a log-on
// derives the key again and compares.
//
// File form (UTF-8, one user per line, fields separated by TAB, lines starting with "#"
// are comments):
//   name  group  full name  lo  hi  cnf lo  cnf hi  "pbkdf2-sha256"  iterations  salt  key
//   [ "blocked" ]
// where salt and key are lower-case hex. A line that does not have this form is skipped.
// The group field may name several groups separated by ";": the first is the group of
// the user tags.
//
//   CSecurityUserFile users(path);
//   users.Load();
//   users.AddUser({u"Ann", u"Operators", u"Ann Smith", 1, 5, 0, 0}, u"s3cret");
//   users.Save();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char16_t security_users_file_name[] = u"users.sec";
// Rounds of PBKDF2 for a new key (a user keeps the count its key was made with).
inline constexpr uint32_t security_key_iterations = 600000;

// What a user is, besides the password.
struct CSecurityUserProfile {
    std::u16string name;
    std::u16string group;
    std::u16string full_name;
    int32_t lo_level = 0;
    int32_t hi_level = 0;
    int32_t cnf_lo_level = 0;
    int32_t cnf_hi_level = 0;
    bool blocked = false;
};

struct CSecurityUser {
    CSecurityUserProfile profile;
    uint32_t iterations = 0;
    std::string salt; // raw bytes
    std::string key;  // raw bytes
};

class CSecurityUserFile {
public:
    explicit CSecurityUserFile(std::u16string path) : path_(std::move(path)) {}

    // Reads the file; false when it cannot be read (the list is then empty).
    bool Load();
    // Writes the whole list through a new file that replaces the old one, readable by its
    // owner only; false when it could not be written (the old file then stays).
    bool Save() const;

    // The user of that name (ignoring case), or null.
    const CSecurityUser* Find(std::u16string_view name) const;
    // Adds a user with a new salt and key. False for an empty name, a name that begins
    // with "#" (its line would read as a comment), a name or text that holds a TAB or a
    // line break, a name already there, or when no salt can be had.
    bool AddUser(const CSecurityUserProfile& profile, std::u16string_view password);
    // Gives the user a new salt and the key of the new password; false for an unknown user
    // or when no salt can be had.
    bool SetPassword(std::u16string_view name, std::u16string_view password);
    // Removes the user; false when there is none of that name.
    bool RemoveUser(std::u16string_view name);
    // Blocks or unblocks the user; false when there is none of that name.
    bool SetBlocked(std::u16string_view name, bool blocked);
    // The list in place of the present one (duplicates after the first are dropped).
    void ReplaceUsers(std::vector<CSecurityUser> users);

    const std::vector<CSecurityUser>& Users() const { return users_; }
    const std::u16string& Path() const { return path_; }

private:
    std::u16string path_;
    std::vector<CSecurityUser> users_;
};

// Whether the password derives the user's key (compared in constant time).
bool PasswordMatches(const CSecurityUser& user, std::u16string_view password);
// Whether a text can stand in a field of the file (no TAB, CR or LF).
bool IsSecurityFieldText(std::u16string_view text);

// The line form of one user (with its line feed), and the user a line describes.
std::string SecurityUserLine(const CSecurityUser& user);
std::optional<CSecurityUser> ParseSecurityUserLine(const std::string& line);
// PBKDF2-HMAC-SHA256 of the password (as UTF-8) and the salt, `size` bytes; empty when
// the derivation fails.
std::string DeriveSecurityKey(std::u16string_view password, const std::string& salt,
                              uint32_t iterations, size_t size);
// `size` random bytes; empty when none can be had.
std::string RandomSecurityBytes(size_t size);
// Writes the bytes to a new file of mode 0600 and makes it durable; false on failure.
bool WriteOwnerOnlyFile(const std::string& native_path, const std::string& bytes);
// Lower-case hex and back (nullopt for text that is not such hex).
std::string SecurityHex(const std::string& bytes);
std::optional<std::string> SecurityBytesOfHex(std::string_view text);
