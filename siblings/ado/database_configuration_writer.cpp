// Writing database configuration files: the attribute document, then a new file renamed
// over the old one under its update lock, so a reader sees the old or the new file whole.
#include "siblings/ado/database_configuration_writer.h"

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/file_update_lock.h"
#include "platform/text.h"

namespace {

// A text for an attribute in double quotes. Line ends and tabs are written as character
// references, since an XML reader turns them into blanks otherwise.
std::string attribute_value(std::u16string_view text) {
    std::string escaped;
    for (const char character : platform::utf16_to_utf8(text)) {
        switch (character) {
        case '"':
            escaped += "&quot;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '\n':
            escaped += "&#10;";
            break;
        case '\r':
            escaped += "&#13;";
            break;
        case '\t':
            escaped += "&#9;";
            break;
        default:
            escaped += character;
        }
    }
    return escaped;
}

// The numbers the reader takes are never negative.
std::string number_value(int32_t number) {
    return std::to_string(number < 0 ? 0 : number);
}

std::string half_element(const char* element, const HvADOConfig& half) {
    std::string line = std::string("  <") + element;
    if (!half.connection1.empty())
        line += " engine=\"" + attribute_value(half.connection1.view()) + "\"";
    if (!half.connection2.empty())
        line += " database=\"" + attribute_value(half.connection2.view()) + "\"";
    if (!half.table_name.empty())
        line += " table=\"" + attribute_value(half.table_name.view()) + "\"";
    if (half.use_defaults != 0)
        line += " useDefaults=\"1\"";
    line += " create=\"" + number_value(half.create_missing_table) + "\"";
    line += " timeout=\"" + number_value(half.connect_timeout) + "\"";
    return line + "/>\n";
}

bool half_is_used(const HvADOConfig& half) {
    return !half.connection1.empty() || half.use_defaults != 0;
}

} // namespace

std::string database_configuration_document(const HvADODBConfig& config) {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DatabaseConfiguration>\n";
    if (half_is_used(config.primary))
        document += half_element("Primary", config.primary);
    if (half_is_used(config.secondary))
        document += half_element("Secondary", config.secondary);
    return document + "</DatabaseConfiguration>\n";
}

bool save_database_configuration(std::u16string_view path, const HvADODBConfig& config,
                                 std::string& error) {
    const std::string document = database_configuration_document(config);
    const std::u16string target(path);
    platform::file_update_lock lock;
    lock.lock(target); // a file not there yet has no other writer to wait for
    const std::u16string written = target + u"_NEW_";
    CFile file;
    CFileException failure;
    if (!file.Open(written, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive,
                   &failure)) {
        error = "cannot write " + platform::utf16_to_utf8(written);
        return false;
    }
    lock.give_access_rights_to(file.descriptor());
    try {
        file.Write(document.data(), static_cast<uint32_t>(document.size()));
        file.Flush();
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        platform::delete_file(written);
        error = "cannot write " + platform::utf16_to_utf8(written);
        return false;
    }
    if (platform::rename_file(written, target, true))
        return true;
    platform::delete_file(written);
    error = "cannot replace " + platform::utf16_to_utf8(target);
    return false;
}
