// Reading the database configuration files, attribute documents of
// siblings/xml/attribute_document.h.
#include "siblings/ado/database_configuration.h"

#include "platform/file_system.h"
#include "platform/text.h"
#include "siblings/xml/attribute_document.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Fills the two halves of a database configuration from an XML document.
// load_database_configuration reads the file whole and hands its bytes to
// parse_database_configuration, which gives the document reader a callback for the elements. The
// callback picks the half by element name and passes each attribute to take_attribute. The first
// refusal becomes the error text, to which each level adds its own place in front.
bool read_number(const char* text, int32_t& number) {
    const char* end = text + std::strlen(text);
    const auto [stop, failure] = std::from_chars(text, end, number);
    return failure == std::errc() && stop == end && end != text;
}

// Takes one attribute of a half; false when the name or value is refused.
bool take_attribute(HvADOConfig& half, std::string_view name, const char* value,
                    std::string& error) {
    const auto text = [&] { return platform::utf8_to_utf16(value); };
    if (name == "engine") {
        const std::string_view engine = value;
        // The engine name must match exactly, letter case included; SQLite in capitals is refused.
        if (engine != "sqlite" && engine != "postgresql") {
            error = "unknown engine \"" + std::string(engine) + "\"";
            return false;
        }
        half.connection1.assign(text());
    } else if (name == "database") {
        half.connection2.assign(text());
    } else if (name == "table") {
        half.table_name.assign(text());
    } else if (name == "useDefaults" || name == "create" || name == "timeout") {
        int32_t number = 0;
        // The whole value must be a number that is zero or more: an empty value, 30s and -1 are
        // all refused.
        if (!read_number(value, number) || number < 0) {
            error = "attribute " + std::string(name) + " is not a number";
            return false;
        }
        (name == "useDefaults" ? half.use_defaults
         : name == "create"    ? half.create_missing_table
                               : half.connect_timeout) = number;
    } else {
        error = "unknown attribute " + std::string(name);
        return false;
    }
    return true;
}

} // namespace

bool parse_database_configuration(std::string_view document, HvADODBConfig& config,
                                  std::string& error) {
    // Both halves start unused; the file says which are there.
    config.primary.connection1.clear();
    // An empty connection1 marks a half as unused. Fields not cleared here and not named in the
    // document keep what the caller's record held.
    config.secondary.connection1.clear();
    // An empty string returned from here accepts the element; other text is the reason for
    // refusing it.
    const auto take_element = [&config](int depth, std::string_view element,
                                        const char** attributes) -> std::string {
        if (depth == 1)
            return element == "DatabaseConfiguration"
                       ? ""
                       : "the document is not a DatabaseConfiguration";
        // The halves stand directly below the root and hold no elements, so anything deeper is
        // refused, whatever its name.
        if (depth > 2 || (element != "Primary" && element != "Secondary"))
            return "unknown element " + std::string(element);
        HvADOConfig& half = element == "Primary" ? config.primary : config.secondary;
        // Set before the attributes are read, so a half without an engine attribute uses sqlite,
        // and one that names an engine overrides it.
        half.connection1.assign(u"sqlite");
        // Names and values alternate in the array, which ends with a null name.
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            std::string why;
            if (!take_attribute(half, attributes[i], attributes[i + 1], why))
                return std::string(element) + ": " + why;
        }
        return "";
    };
    return read_attribute_document(document, take_element, error);
}

bool load_database_configuration(std::u16string_view path, HvADODBConfig& config,
                                 std::string& error) {
    // Binary mode hands the bytes to the XML reader without any change to line ends.
    std::ifstream file(platform::resolve_path(path), std::ios::binary);
    if (!file) {
        error = "cannot open " + platform::utf16_to_utf8(path);
        return false;
    }
    const std::string document((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    if (!parse_database_configuration(document, config, error)) {
        // Puts the path before the parser's message, giving for instance "AlarmHistory.xml:
        // Primary: unknown attribute port".
        error = platform::utf16_to_utf8(path) + ": " + error;
        return false;
    }
    return true;
}
