// Reading the database configuration files with libexpat. No DOCTYPE is taken, so no
// entity is ever declared or loaded; the reader stops at the first refusal.
#include "siblings/ado/database_configuration.h"

#include "platform/file_system.h"
#include "platform/text.h"

#include <expat.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct CReading {
    XML_Parser parser = nullptr;
    HvADODBConfig* config = nullptr;
    int depth = 0;
    std::string error;

    void refuse(std::string why) {
        if (error.empty())
            error = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }
};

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

void XMLCALL start_element(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reading = *static_cast<CReading*>(data);
    const std::string_view element = name;
    ++reading.depth;
    if (reading.depth == 1) {
        if (element != "DatabaseConfiguration")
            reading.refuse("the document is not a DatabaseConfiguration");
        return;
    }
    if (reading.depth > 2 || (element != "Primary" && element != "Secondary")) {
        reading.refuse("unknown element " + std::string(element));
        return;
    }
    HvADOConfig& half = element == "Primary" ? reading.config->primary : reading.config->secondary;
    half.connection1.assign(u"sqlite");
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        std::string why;
        if (!take_attribute(half, attributes[i], attributes[i + 1], why)) {
            reading.refuse(std::string(element) + ": " + why);
            return;
        }
    }
}

void XMLCALL end_element(void* data, const XML_Char*) {
    --static_cast<CReading*>(data)->depth;
}

void XMLCALL refuse_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<CReading*>(data)->refuse("a DOCTYPE is not taken");
}

// Text between the elements may only be white space.
void XMLCALL character_data(void* data, const XML_Char* text, int length) {
    for (int i = 0; i < length; ++i) {
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') {
            static_cast<CReading*>(data)->refuse("text outside the attributes");
            return;
        }
    }
}

} // namespace

bool parse_database_configuration(std::string_view document, HvADODBConfig& config,
                                  std::string& error) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr) {
        error = "out of memory";
        return false;
    }
    CReading reading;
    reading.parser = parser;
    reading.config = &config;
    // Both halves start unused; the file says which are there.
    config.primary.connection1.clear();
    config.secondary.connection1.clear();
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, start_element, end_element);
    XML_SetCharacterDataHandler(parser, character_data);
    XML_SetStartDoctypeDeclHandler(parser, refuse_doctype);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    const bool parsed = XML_Parse(parser, document.data(), static_cast<int>(document.size()),
                                  XML_TRUE) == XML_STATUS_OK;
    if (!parsed && reading.error.empty()) {
        reading.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    error = reading.error;
    return parsed && error.empty();
}

bool load_database_configuration(std::u16string_view path, HvADODBConfig& config,
                                 std::string& error) {
    std::ifstream file(platform::resolve_path(path), std::ios::binary);
    if (!file) {
        error = "cannot open " + platform::utf16_to_utf8(path);
        return false;
    }
    const std::string document((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    if (!parse_database_configuration(document, config, error)) {
        error = platform::utf16_to_utf8(path) + ": " + error;
        return false;
    }
    return true;
}
