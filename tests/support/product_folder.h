// Test fixture of a product folder in a fresh temporary directory: the bin folder
// with the host's path and its program INI, the application-selection INI and an
// application with its file and folders. Every subsystem's tests start from it.
//
//   test_support::ProductFolder product;              // complete sample product
//   product.write_program_ini(u"[Install]\r\nVersion=\r\n");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

enum class TextEncoding { utf16_with_mark, utf16_without_mark, ansi, utf8_with_mark };

// Every encoding a text file of an application may have, with a name for messages.
struct NamedTextEncoding {
    const char* name;
    TextEncoding encoding;
};
inline constexpr NamedTextEncoding every_text_encoding[] = {
    {"UTF-16 with mark", TextEncoding::utf16_with_mark},
    {"UTF-16 without mark", TextEncoding::utf16_without_mark},
    {"ANSI", TextEncoding::ansi},
    {"UTF-8 with mark", TextEncoding::utf8_with_mark},
};

// Writes a text file exactly: the text's characters in the chosen encoding (ANSI is
// Windows-1252; characters without a byte become '?'); line ends are as given.
void write_text_file(const std::filesystem::path& path, std::u16string_view text,
                     TextEncoding encoding = TextEncoding::utf16_with_mark);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string read_bytes(const std::filesystem::path& path);
// The text of a UTF-16LE file, without its byte-order mark; empty when it is missing.
std::u16string read_utf16_text(const std::filesystem::path& path);
// The UTF-16 bytes of a text, little-endian, as a file holds them.
std::string utf16le_bytes(std::u16string_view text);
std::u16string to_u16(std::string_view utf8);
std::string to_utf8(std::u16string_view text);
std::u16string path_text(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct ProductFolderOptions {
    std::u16string host_name = u"vxhost";
    std::u16string install_version = u"1.0";
    int company_id = 0;                        // 80 selects "QRVAPP.INI"
    std::u16string application_name = u"Demo"; // folder "Apps/<name>", file "<name>.app"
    bool write_selection_file = true;
    bool write_application_file = true;
};

class ProductFolder {
public:
    explicit ProductFolder(ProductFolderOptions options = {});

    const std::filesystem::path& root() const { return temporary_.path(); }
    std::filesystem::path bin() const { return root() / "bin"; }
    std::filesystem::path host_path() const;
    std::filesystem::path program_ini() const;
    std::filesystem::path selection_ini() const;
    std::filesystem::path application_folder() const;
    std::filesystem::path application_file() const;
    // A folder of the application: "screen", "database", "config", "hst", "alarm",
    // "symbol", "web", "web/Dump".
    std::filesystem::path application_subfolder(std::string_view name) const;

    // Replace the sample files (UTF-16 with mark unless told otherwise).
    void write_program_ini(std::u16string_view text,
                           TextEncoding encoding = TextEncoding::utf16_with_mark) const;
    void write_selection_ini(std::u16string_view text,
                             TextEncoding encoding = TextEncoding::utf16_with_mark) const;
    void write_application_file(std::u16string_view text,
                                TextEncoding encoding = TextEncoding::utf16_with_mark) const;

    // The sample texts the constructor writes.
    std::u16string default_program_ini() const;
    std::u16string default_selection_ini() const;
    static std::u16string default_application_file();

private:
    TemporaryFolder temporary_;
    ProductFolderOptions options_;
};

} // namespace test_support
