// The sealed export file of the security system's users.
#include "siblings/security/security_export_file.h"

#include "platform/file_system.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// An array and not a pointer, because the reader uses sizeof to skip the title: 26 bytes with the
// terminating zero, thus 25 characters. The title is also part of the sealed bytes.
constexpr char export_title[] = "# security system export\n";
constexpr char export_scheme[] = "pbkdf2-sha256";
constexpr char seal_word[] = "mac\t";
constexpr size_t export_salt_size = 16;
constexpr size_t half_size = 32;

// The check and the seal key the file password derives with the salt; both empty when
// the derivation fails.
struct CExportKeys {
    // Written to the file in hex, so that a wrong password is noticed; the seal key is never
    // written.
    std::string check;
    std::string seal_key;
    ~CExportKeys() {
        // Wipes the derived bytes before the strings release their memory.
        OPENSSL_cleanse(check.data(), check.size());
        OPENSSL_cleanse(seal_key.data(), seal_key.size());
    }
};

CExportKeys derive_keys(std::u16string_view password, const std::string& salt,
                        uint32_t iterations) {
    std::string both = DeriveSecurityKey(password, salt, iterations, 2 * half_size);
    CExportKeys keys;
    // A failed derivation gives an empty string, and both keys then stay empty. Otherwise bytes 0
    // to 31 become the check and bytes 32 to 63 the seal key.
    if (both.size() == 2 * half_size) {
        keys.check = both.substr(0, half_size);
        keys.seal_key = both.substr(half_size);
    }
    OPENSSL_cleanse(both.data(), both.size());
    return keys;
}

std::string seal_of(const std::string& key, const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest,
             &size) == nullptr)
        return {};
    // The size is 32 for SHA-256. A failure gives an empty seal, which the writer tests for and
    // equal_secret refuses.
    return std::string(reinterpret_cast<const char*>(digest), size);
}

bool equal_secret(const std::string& a, const std::string& b) {
    // Two empty strings do not count as equal, so a failed derivation or seal can never match.
    // CRYPTO_memcmp takes the same time wherever the first difference lies.
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Unlike a split that keeps a last empty part, getline adds none after a closing delimiter: "a",
// LF, "b", LF gives two parts, and an empty text gives none.
std::vector<std::string> split_at(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, delimiter))
        parts.push_back(part);
    return parts;
}

} // namespace

bool WriteSecurityExportFile(const std::u16string& path, const std::vector<CSecurityUser>& users,
                             std::u16string_view file_password) {
    // Each export draws a new salt, so the same users and password give other keys each time.
    const std::string salt = RandomSecurityBytes(export_salt_size);
    if (salt.empty())
        return false;
    const CExportKeys keys = derive_keys(file_password, salt, security_key_iterations);
    if (keys.check.empty())
        return false;
    std::string bytes = export_title;
    bytes += std::string(export_scheme) + '\t' + std::to_string(security_key_iterations) + '\t' +
             SecurityHex(salt) + '\t' + SecurityHex(keys.check) + '\n';
    for (const CSecurityUser& user : users)
        bytes += SecurityUserLine(user);
    // Taken once the title, the scheme line and all user lines are in place; bytes added between
    // here and the seal line would make the reader refuse the file.
    const std::string seal = seal_of(keys.seal_key, bytes);
    if (seal.empty())
        return false;
    bytes += seal_word + SecurityHex(seal) + '\n';
    return WriteOwnerOnlyFile(platform::resolve_path(path), bytes);
}

std::optional<std::vector<CSecurityUser>>
ReadSecurityExportFile(const std::u16string& path, std::u16string_view file_password) {
    std::ifstream file(platform::resolve_path(path), std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The last match is the seal line. A user named "mac" has a line with the same beginning, so a
    // search from the front could stop too early.
    const size_t seal_at = bytes.rfind(std::string("\n") + seal_word);
    if (bytes.rfind(export_title, 0) != 0 || seal_at == std::string::npos)
        return std::nullopt;
    // The line feed before the seal word belongs to the sealed bytes, hence the + 1.
    const std::string body = bytes.substr(0, seal_at + 1);
    std::vector<std::string> lines = split_at(body.substr(sizeof export_title - 1), '\n');
    // Happens when the seal line directly follows the title.
    if (lines.empty())
        return std::nullopt;
    const std::vector<std::string> scheme = split_at(lines[0], '\t');
    if (scheme.size() != 4 || scheme[0] != export_scheme)
        return std::nullopt;
    const std::optional<std::string> salt = SecurityBytesOfHex(scheme[2]);
    const std::optional<std::string> check = SecurityBytesOfHex(scheme[3]);
    // sizeof counts the terminating zero, which here stands for the leading line feed: 1 + 4 = 5
    // bytes to the first hex digit. The final 1 leaves out the closing line feed, tested below.
    const std::optional<std::string> seal = SecurityBytesOfHex(
        bytes.substr(seal_at + sizeof seal_word, bytes.size() - seal_at - sizeof seal_word - 1));
    char* end = nullptr;
    const unsigned long iterations = std::strtoul(scheme[1].c_str(), &end, 10);
    if (!salt || !check || !seal || end == scheme[1].c_str() || *end != '\0' || iterations == 0 ||
        iterations > 0x7FFFFFFFul || bytes.back() != '\n')
        return std::nullopt;
    // The count comes from the file, so files written with another count can still be read.
    const CExportKeys keys = derive_keys(file_password, *salt, static_cast<uint32_t>(iterations));
    if (!equal_secret(keys.check, *check) || !equal_secret(seal_of(keys.seal_key, body), *seal))
        return std::nullopt;
    std::vector<CSecurityUser> users;
    for (size_t at = 1; at < lines.size(); ++at) {
        std::optional<CSecurityUser> user = ParseSecurityUserLine(lines[at]);
        if (!user)
            return std::nullopt;
        users.push_back(std::move(*user));
    }
    return users;
}
