// Builds sample product folders for the tests with plain standard-library file code,
// so that a fault of the runtime's own file layer cannot hide in its fixtures.
#include "tests/support/product_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace test_support {

namespace {

// Created below the application's folder by the ProductFolder constructor; an entry may be a
// nested path such as "web/Dump".
constexpr const char* application_subfolders[] = {"screen", "database", "config", "hst",
                                                  "alarm",  "symbol",   "web",    "web/Dump"};

// Windows-1252 byte of a character, '?' when it has none.
char ansi_byte(char16_t c) {
    // Entry i is the character of byte 0x80 + i, so 0x20AC at index 0 gives 0x80. The search below
    // runs the table backwards, from character to byte.
    static const char16_t high_table[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // These characters have the same number in both sets, so 0xE9 stays 0xE9; only 0x80 to 0x9F
    // need the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (high_table[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

// The lead byte tells how many bytes follow, and each of those adds six bits: E2 82 AC starts as
// 0x2, becomes 0x82 and ends as 0x20AC. Expects well-formed UTF-8 and reports no error for other
// input.
std::u16string to_u16(std::string_view utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = b;
        int extra = 0;
        if (b >= 0xF0)
            cp = b & 0x07, extra = 3;
        else if (b >= 0xE0)
            cp = b & 0x0F, extra = 2;
        else if (b >= 0xC0)
            cp = b & 0x1F, extra = 1;
        // The size check keeps a sequence cut off at the end of the text from reading past it.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        // Above 0xFFFF a character takes two units: 0x1F600 less 0x10000 is 0xF600, whose upper
        // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Joins surrogate pairs, then writes one to four bytes by the size of the number. A surrogate
// without its partner is not rejected; it is written as three bytes like any other unit in that
// range.
std::string to_utf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // The reverse of the split in to_u16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
            // = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Steps over the low half, which has been used; the loop's own step then moves to the
            // next character.
            ++i;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // The first byte carries the upper bits and each later byte six more: 0xE9 becomes
            // 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Takes the path's native bytes as UTF-8.
std::u16string path_text(const fs::path& path) {
    return to_u16(path.string());
}

// Puts the low byte first whatever the machine's own byte order: 0x20AC becomes AC 20. No byte
// order mark is added; write_text_file does that where one is wanted.
std::string utf16le_bytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Makes missing parent folders and replaces an existing file, so a test can write the same fixture
// twice. Throws when the stream reports an error, which stops the test at the fixture.
void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as empty, the same as an empty file.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes the bytes as little-endian UTF-16 with or without a mark. An odd byte at the end is
// ignored, since each step needs two.
std::u16string read_utf16_text(const fs::path& path) {
    const std::string bytes = read_bytes(path);
    size_t start = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
    std::u16string text;
    // The casts matter where char is signed: a byte such as 0xAC would otherwise become negative
    // and fill the upper half with ones.
    for (size_t i = start; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// Builds all the bytes, mark included, before writing them in binary mode, so the line ends in the
// text reach the file unchanged.
void write_text_file(const fs::path& path, std::u16string_view text, TextEncoding encoding) {
    std::string bytes;
    switch (encoding) {
    case TextEncoding::utf16_with_mark:
        bytes = "\xFF\xFE" + utf16le_bytes(text);
        break;
    case TextEncoding::utf16_without_mark:
        bytes = utf16le_bytes(text);
        break;
    case TextEncoding::ansi:
        for (char16_t c : text)
            bytes += ansi_byte(c);
        break;
    case TextEncoding::utf8_with_mark:
        bytes = "\xEF\xBB\xBF" + to_utf8(text);
        break;
    }
    write_bytes(path, bytes);
}

// An unset or empty TMPDIR means /tmp. mkdtemp replaces the six X in the pattern itself, so
// afterwards the pattern is the path of the new folder.
TemporaryFolder::TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/voxtane-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Gives the owner back the rights a test may have taken from the folder, without which its entries
// could not be removed. Errors go into `ignored`, because a destructor must not throw.
TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

// options_ is set before the body runs, and the path methods and default texts used here depend on
// it. The two optional files are left out on request, so a test can see what happens without them.
ProductFolder::ProductFolder(ProductFolderOptions options) : options_(std::move(options)) {
    fs::create_directories(bin());
    // An empty file with the execute bit takes the host's place: it has the right name and rights
    // but holds no program.
    write_bytes(host_path(), "");
    fs::permissions(host_path(), fs::perms::owner_exec, fs::perm_options::add);
    write_program_ini(default_program_ini());
    for (const char* name : application_subfolders)
        fs::create_directories(application_subfolder(name));
    if (options_.write_selection_file)
        write_selection_ini(default_selection_ini());
    if (options_.write_application_file)
        write_application_file(default_application_file());
}

fs::path ProductFolder::host_path() const {
    return bin() / to_utf8(options_.host_name);
}

// Sits beside the host and shares its name: a host "sample.exe" gives "sample.ini", and a name
// without an extension just gains ".ini".
fs::path ProductFolder::program_ini() const {
    fs::path ini = host_path();
    ini.replace_extension(".ini");
    return ini;
}

// The company number chooses the file name: 80 gives QRVAPP.INI, any other number VUVUZ.INI.
fs::path ProductFolder::selection_ini() const {
    return root() / (options_.company_id == 80 ? "QRVAPP.INI" : "VUVUZ.INI");
}

fs::path ProductFolder::application_folder() const {
    return root() / "Apps" / to_utf8(options_.application_name);
}

// The application's name is used twice: "Demo" gives Apps/Demo/Demo.app under the root.
fs::path ProductFolder::application_file() const {
    return application_folder() / (to_utf8(options_.application_name) + ".app");
}

fs::path ProductFolder::application_subfolder(std::string_view name) const {
    return application_folder() / name;
}

// Replaces the whole file, so a test passes the complete text and not just the keys it changes.
void ProductFolder::write_program_ini(std::u16string_view text, TextEncoding encoding) const {
    write_text_file(program_ini(), text, encoding);
}

void ProductFolder::write_selection_ini(std::u16string_view text, TextEncoding encoding) const {
    write_text_file(selection_ini(), text, encoding);
}

void ProductFolder::write_application_file(std::u16string_view text, TextEncoding encoding) const {
    write_text_file(application_file(), text, encoding);
}

// CompanyID comes from the same option that selection_ini() uses, so the number in this file and
// the name of the selection file agree.
std::u16string ProductFolder::default_program_ini() const {
    return u"[Install]\r\nVersion=" + options_.install_version +
           u"\r\nLanguage=EN\r\n[OEM]\r\nCompanyID=" + to_u16(std::to_string(options_.company_id)) +
           u"\r\nProductName=Sample Runtime\r\n[International]\r\nOrder=DMY\r\nSeparator=/\r\n";
}

// Uses the same path methods as the code that creates the files, so the entries point at this
// fixture's own application.
std::u16string ProductFolder::default_selection_ini() const {
    return u"[Application]\r\nConfiguration=" + path_text(application_file()) + u"\r\nDirectory=" +
           path_text(application_folder()) + u"\r\n";
}

// Static because nothing in it depends on the options: CompanyID is 0 here whatever company_id is.
std::u16string ProductFolder::default_application_file() {
    return u"[Info]\r\nProductID=1\r\nCompanyID=0\r\nAuthor=Test\r\nRevision=1\r\n"
           u"[Options]\r\nLocalLog=FALSE\r\n";
}

} // namespace test_support
