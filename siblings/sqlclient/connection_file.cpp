// Reading the connection files, attribute documents of siblings/xml/attribute_document.h.
#include "siblings/sqlclient/connection_file.h"

#include "platform/file_system.h"
#include "platform/text.h"
#include "siblings/xml/attribute_document.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// What the elements of one file set beside the record.
struct CReading {
    // Borrowed from the caller of parse_connection_file; it must be set before the first attribute
    // is taken.
    ConnectionConfig* config = nullptr;
    // Tells a port named in the file from one the record held beforehand, so that the default
    // fills in only for a missing attribute.
    bool port_given = false;
};

// The whole text must be the number: "", "12x", " 5", "+5" and values beyond 32 bits are refused.
// A minus sign passes here, so the caller checks the range.
bool read_number(const char* text, int32_t& number) {
    const char* end = text + std::strlen(text);
    const auto [stop, failure] = std::from_chars(text, end, number);
    return failure == std::errc() && stop == end && end != text;
}

// Takes one attribute; false with `error` set when the name or value is refused.
bool take_attribute(CReading& reading, std::string_view name, const char* value,
                    std::string& error) {
    ConnectionConfig& config = *reading.config;
    const std::string_view text = value;
    if (name == "engine") {
        if (text != "sqlite" && text != "postgresql") {
            error = "unknown engine \"" + std::string(text) + "\"";
            return false;
        }
        config.engine.assign(platform::utf8_to_utf16(text));
    } else if (name == "database") {
        config.database.assign(platform::utf8_to_utf16(text));
    } else if (name == "host") {
        config.host.assign(platform::utf8_to_utf16(text));
    } else if (name == "user") {
        config.user.assign(platform::utf8_to_utf16(text));
    } else if (name == "port" || name == "connectTimeout") {
        int32_t number = 0;
        const bool port = name == "port";
        // A port must lie in 1 to 65535, while a connectTimeout of 0 is accepted.
        if (!read_number(value, number) || number < 0 ||
            (port && (number == 0 || number > 65535))) {
            error = "attribute " + std::string(name) + " is not a valid number";
            return false;
        }
        (port ? config.port : config.connect_timeout_seconds) = number;
        // Or-ed with the earlier value so that a connectTimeout after the port does not clear the
        // mark.
        reading.port_given = reading.port_given || port;
    } else if (name == "delimiters") {
        if (text == "\"\"") {
            // Zero stands for the double quotes.
            config.delimiters = 0;
        } else if (text == "[]") {
            // The opening character sits in the low 16 bits and the closing one in the high 16:
            // 0x5B and 0x5D give 0x005D005B.
            config.delimiters = u'[' | (u']' << 16);
        } else {
            error = "delimiters must be \"\" or []";
            return false;
        }
    } else if (name.find("password") != std::string_view::npos ||
               name.find("Password") != std::string_view::npos) {
        // The value is not repeated: it is a secret.
        error = "a password is not taken in a connection file";
        return false;
    } else {
        error = "unknown attribute " + std::string(name);
        return false;
    }
    return true;
}

bool is_absolute(std::u16string_view path) {
    return !path.empty() && (path[0] == u'/' || path[0] == u'\\');
}

} // namespace

// Attributes go straight into `config` during reading, so after a refusal it may already hold some
// of the file's values.
bool parse_connection_file(std::string_view document, std::string_view folder,
                           ConnectionConfig& config, std::string& error) {
    CReading reading;
    reading.config = &config;
    // Answers with the reason for a refusal; an empty text means the element was taken.
    const auto take_element = [&reading](int depth, std::string_view element,
                                         const char** attributes) -> std::string {
        if (depth > 1 || element != "SqlConnection")
            return "unknown element " + std::string(element);
        // Names and values alternate in the array, and a null name ends it.
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            std::string why;
            if (!take_attribute(reading, attributes[i], attributes[i + 1], why))
                return why;
        }
        return "";
    };
    if (!read_attribute_document(document, take_element, error))
        return false;
    // Defaults and checks across attributes wait until the whole element is read, because the
    // attributes may come in any order.
    if (config.engine.empty())
        config.engine.assign(u"sqlite");
    const bool sqlite = config.engine.view() == u"sqlite";
    // Has to precede the joining with the folder below, which would make an empty name look like a
    // path.
    if (config.database.empty()) {
        error = "no database is named";
        return false;
    }
    if (!sqlite && config.delimiters != 0) {
        error = "delimiters [] are for SQLite only";
        return false;
    }
    if (sqlite && !is_absolute(config.database.view())) {
        // No separator is added, so the folder must bring its own: "/srv/app/" and "Demo.db" give
        // "/srv/app/Demo.db".
        config.database.assign(platform::utf8_to_utf16(folder) +
                               std::u16string(config.database.view()));
    }
    if (!sqlite && !reading.port_given)
        config.port = 5432;
    return true;
}

bool load_connection_file(std::u16string_view path, ConnectionConfig& config, std::string& error) {
    const std::string native = platform::resolve_path(path);
    std::ifstream file(native, std::ios::binary);
    if (!file) {
        error = "cannot open " + platform::utf16_to_utf8(path);
        return false;
    }
    const std::string document((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    // The slash stays in the folder: "/srv/app/main.xdc" gives "/srv/app/". A path without one
    // gives an empty folder, which leaves a relative database name as it stands.
    const size_t slash = native.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
    if (!parse_connection_file(document, folder, config, error)) {
        error = platform::utf16_to_utf8(path) + " " + error;
        return false;
    }
    return true;
}
