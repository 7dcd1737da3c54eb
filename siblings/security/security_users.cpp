// The users file of the security core and the derivation of the password keys.
#include "siblings/security/security_users.h"

#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

constexpr size_t salt_size = 16;
constexpr size_t key_size = 32;
constexpr char key_scheme[] = "pbkdf2-sha256";
// Fields 0 to 10: name, group, full name, four levels, key scheme, iterations, salt and key. A
// blocked user's line has the mark as a twelfth field. parse_line and line_of must keep the same
// order.
constexpr size_t field_count = 11;
constexpr char blocked_mark[] = "blocked";

// The key that PBKDF2-HMAC-SHA256 derives from the password (as UTF-8) and the salt;
// empty when the derivation fails.
std::string derive_key(std::u16string_view password, const std::string& salt, uint32_t iterations,
                       size_t size = key_size) {
    std::string secret = platform::utf16_to_utf8(password);
    std::string key(size, '\0');
    // OpenSSL takes the count as an int, so larger values are refused before the cast; 0 is
    // refused too.
    if (iterations == 0 || iterations > 0x7FFFFFFFu ||
        PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(key.size()),
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        key.clear();
    // Wipes the UTF-8 copy of the password on success and failure alike.
    OPENSSL_cleanse(secret.data(), secret.size());
    return key;
}

std::string to_hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xAF would be negative and give a negative index.
        // As unsigned it splits into 10 and 15 and gives "af".
        const auto value = static_cast<unsigned char>(byte);
        text += digits[value >> 4];
        text += digits[value & 0x0F];
    }
    return text;
}

// The reverse of to_hex, and as strict: "4f" gives one byte, while "4F", an odd number of digits
// and an empty text are refused.
std::optional<std::string> from_hex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t at = 0; at < text.size(); at += 2) {
        int value = 0;
        for (const char digit : text.substr(at, 2)) {
            value <<= 4;
            if (digit >= '0' && digit <= '9')
                value |= digit - '0';
            else if (digit >= 'a' && digit <= 'f')
                value |= digit - 'a' + 10;
            else
                return std::nullopt;
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Empty fields are kept, because the fields are known by position and a group or full name may be
// empty: "a", two TABs and "b" give three fields.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::optional<int32_t> to_level(const std::string& text) {
    // The longest 32-bit number, -2147483648, has 11 characters.
    if (text.empty() || text.size() > 11)
        return std::nullopt;
    size_t consumed = 0;
    const std::u16string wide = platform::utf8_to_utf16(text);
    const int32_t value = platform::text_to_long(wide, &consumed);
    // The whole text must be a number; "12x" is refused because the conversion does not consume
    // its last character.
    if (consumed != wide.size())
        return std::nullopt;
    return value;
}

std::optional<CSecurityUser> parse_line(const std::string& line) {
    const std::vector<std::string> fields = split_tabs(line);
    // A line of twelve fields counts only when the last is the blocked mark; with any other text
    // there the line is refused.
    const bool marked = fields.size() == field_count + 1 && fields[field_count] == blocked_mark;
    // The count is tested first, so that fields 0 and 7 surely exist when they are read.
    if ((fields.size() != field_count && !marked) || fields[0].empty() || fields[7] != key_scheme)
        return std::nullopt;
    CSecurityUser user;
    user.profile.name = platform::utf8_to_utf16(fields[0]);
    user.profile.group = platform::utf8_to_utf16(fields[1]);
    user.profile.full_name = platform::utf8_to_utf16(fields[2]);
    // In the order of fields 3 to 6; a swap here would give users the wrong ranges without any
    // error.
    int32_t* levels[] = {&user.profile.lo_level, &user.profile.hi_level, &user.profile.cnf_lo_level,
                         &user.profile.cnf_hi_level};
    for (size_t i = 0; i < 4; ++i) {
        const std::optional<int32_t> level = to_level(fields[3 + i]);
        if (!level)
            return std::nullopt;
        *levels[i] = *level;
    }
    const std::optional<int32_t> iterations = to_level(fields[8]);
    std::optional<std::string> salt = from_hex(fields[9]);
    std::optional<std::string> key = from_hex(fields[10]);
    // The key must have the 32 bytes that derive_key gives, or no password could match it; the
    // salt may have any length but zero.
    if (!iterations || *iterations <= 0 || !salt || !key || key->size() != key_size)
        return std::nullopt;
    user.iterations = static_cast<uint32_t>(*iterations);
    user.salt = std::move(*salt);
    user.key = std::move(*key);
    user.profile.blocked = marked;
    return user;
}

// The texts are written without escaping. A TAB or line end in one of them would break the line,
// so is_field_text has to be asked before such a text enters a profile.
std::string line_of(const CSecurityUser& user) {
    const CSecurityUserProfile& p = user.profile;
    std::ostringstream line;
    line << platform::utf16_to_utf8(p.name) << '\t' << platform::utf16_to_utf8(p.group) << '\t'
         << platform::utf16_to_utf8(p.full_name) << '\t' << p.lo_level << '\t' << p.hi_level << '\t'
         << p.cnf_lo_level << '\t' << p.cnf_hi_level << '\t' << key_scheme << '\t'
         << user.iterations << '\t' << to_hex(user.salt) << '\t' << to_hex(user.key);
    if (p.blocked)
        line << '\t' << blocked_mark;
    line << '\n';
    return line.str();
}

bool is_field_text(std::u16string_view text) {
    return text.find_first_of(u"\t\r\n") == std::u16string_view::npos;
}

// The name begins the user's line, and a line that begins with "#" is a comment to Load.
bool is_user_name(std::u16string_view name) {
    return !name.empty() && name.front() != u'#' && is_field_text(name);
}

bool write_owner_only(const std::string& native, const std::string& bytes) {
    using platform::file_operation;
    using platform::injected_file_fault;
    ::unlink(native.c_str());
    // The old file was unlinked above, and O_EXCL insists on creating a new one. Opening an
    // existing file would keep its mode, as 0600 applies only to a file that open creates.
    const int descriptor =
        injected_file_fault(file_operation::open, native)
            ? -1
            : ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    size_t written = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped: after 4096
    // of 10000 bytes it offers the remaining 5904.
    while (written < bytes.size()) {
        const ssize_t count =
            injected_file_fault(file_operation::write, native)
                ? -1
                : ::write(descriptor, bytes.data() + written, bytes.size() - written);
        // A count of 0 is a failure too, otherwise the loop might never end. The partial file
        // stays behind; Save deletes it.
        if (count <= 0) {
            ::close(descriptor);
            return false;
        }
        written += static_cast<size_t>(count);
    }
    const bool synced =
        !injected_file_fault(file_operation::fsync, native) && ::fsync(descriptor) == 0;
    // close stands first so that the descriptor is closed even when the sync failed. Success needs
    // both, since Save then puts the file in place of the present one.
    return ::close(descriptor) == 0 && synced;
}

// A new salt and the key the password derives with it; false when either cannot be had.
bool make_key(CSecurityUser& user, std::u16string_view password) {
    // The count is stored with each user, so a change of the constant affects only keys made
    // afterwards; older ones are still checked with their own count.
    user.iterations = security_key_iterations;
    user.salt.assign(salt_size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(user.salt.data()),
                   static_cast<int>(user.salt.size())) != 1)
        return false;
    user.key = derive_key(password, user.salt, user.iterations);
    return !user.key.empty();
}

} // namespace

bool CSecurityUserFile::Load() {
    // Cleared before the file is opened, so a file that cannot be opened leaves no users, not the
    // earlier ones.
    users_.clear();
    std::ifstream file(platform::resolve_path(path_), std::ios::binary);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line)) {
        // The file is read as binary, so a CR before the line feed is still there; left in place
        // it would end up in the last field and make the line unreadable.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        // Of two lines whose names differ only in case, the first is kept. Lines that cannot be
        // parsed are skipped, and the result is still true.
        if (std::optional<CSecurityUser> user = parse_line(line);
            user && Find(user->profile.name) == nullptr)
            users_.push_back(std::move(*user));
    }
    return true;
}

bool CSecurityUserFile::Save() const {
    std::string bytes = "# users of the security system: name, group, full name, levels, key\n";
    for (const CSecurityUser& user : users_)
        bytes += line_of(user);
    // The bytes go to a second file beside the present one, which is touched only by the rename
    // after a complete, synced write. If either step fails, the second file is deleted.
    const std::u16string next = path_ + u".new";
    if (write_owner_only(platform::resolve_path(next), bytes) &&
        platform::rename_file(next, path_, true))
        return true;
    platform::delete_file(next);
    return false;
}

const CSecurityUser* CSecurityUserFile::Find(std::u16string_view name) const {
    // Names are compared without regard to case, so "Anna" and "ANNA" are one user. The pointer
    // returned is into users_ and holds only until the list is next changed.
    for (const CSecurityUser& user : users_)
        if (platform::equal_ignoring_case(user.profile.name, name))
            return &user;
    return nullptr;
}

bool CSecurityUserFile::AddUser(const CSecurityUserProfile& profile, std::u16string_view password) {
    // These tests keep each user's line readable for Load and the names unique for Find. They come
    // before the key, whose derivation is slow by design.
    if (!is_user_name(profile.name) || !is_field_text(profile.group) ||
        !is_field_text(profile.full_name) || Find(profile.name) != nullptr)
        return false;
    CSecurityUser user;
    user.profile = profile;
    if (!make_key(user, password))
        return false;
    users_.push_back(std::move(user));
    return true;
}

bool CSecurityUserFile::SetPassword(std::u16string_view name, std::u16string_view password) {
    // Find is const and returns a const pointer; the cast is allowed because this method is not
    // const and the users themselves are not.
    CSecurityUser* user = const_cast<CSecurityUser*>(Find(name));
    if (user == nullptr)
        return false;
    // make_key overwrites the salt before it can fail, so it works on a copy. After a failure the
    // user still has the old salt and key, which belong together.
    CSecurityUser changed = *user;
    if (!make_key(changed, password))
        return false;
    *user = std::move(changed);
    return true;
}

bool CSecurityUserFile::RemoveUser(std::u16string_view name) {
    const CSecurityUser* user = Find(name);
    if (user == nullptr)
        return false;
    // The distance from the first element is the index to erase. Later users move up, so pointers
    // from earlier calls of Find no longer hold.
    users_.erase(users_.begin() + (user - users_.data()));
    return true;
}

bool CSecurityUserFile::SetBlocked(std::u16string_view name, bool blocked) {
    CSecurityUser* user = const_cast<CSecurityUser*>(Find(name));
    if (user == nullptr)
        return false;
    // Changes only the list in memory; change_users saves it afterwards.
    user->profile.blocked = blocked;
    return true;
}

void CSecurityUserFile::ReplaceUsers(std::vector<CSecurityUser> users) {
    users_.clear();
    // Each user is looked up among those already taken, so the first of two equal names wins, as
    // in Load.
    for (CSecurityUser& user : users)
        if (Find(user.profile.name) == nullptr)
            users_.push_back(std::move(user));
}

bool PasswordMatches(const CSecurityUser& user, std::u16string_view password) {
    // Derives with the user's own salt and count, so that the same password leads to the same key.
    // The blocked state plays no part here.
    const std::string key = derive_key(password, user.salt, user.iterations);
    return !key.empty() && key.size() == user.key.size() &&
           CRYPTO_memcmp(key.data(), user.key.data(), key.size()) == 0;
}

bool IsSecurityFieldText(std::u16string_view text) {
    return is_field_text(text);
}

std::string SecurityUserLine(const CSecurityUser& user) {
    // Lets the export file use the same line form as the users file; a change to line_of or
    // parse_line therefore affects both.
    return line_of(user);
}

std::optional<CSecurityUser> ParseSecurityUserLine(const std::string& line) {
    return parse_line(line);
}

std::string DeriveSecurityKey(std::u16string_view password, const std::string& salt,
                              uint32_t iterations, size_t size) {
    // Unlike the users' keys, the size is up to the caller; the export file asks for 64 bytes and
    // splits them.
    return derive_key(password, salt, iterations, size);
}

std::string RandomSecurityBytes(size_t size) {
    std::string bytes(size, '\0');
    // A failure gives an empty string instead of zero bytes, so the caller must test for empty
    // before using it as a salt.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(size)) != 1)
        return {};
    return bytes;
}

bool WriteOwnerOnlyFile(const std::string& native_path, const std::string& bytes) {
    return write_owner_only(native_path, bytes);
}

std::string SecurityHex(const std::string& bytes) {
    return to_hex(bytes);
}

std::optional<std::string> SecurityBytesOfHex(std::string_view text) {
    return from_hex(text);
}
