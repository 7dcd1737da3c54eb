// Reading attribute documents with libexpat: see attribute_document.h.
#include "siblings/xml/attribute_document.h"

#include <expat.h>

namespace {

struct CReading {
    XML_Parser parser = nullptr;
    const CAttributeElementTaker* take_element = nullptr;
    int depth = 0;
    std::string error;

    // Keeps the first reason, since expat may still make a callback after being stopped. XML_FALSE
    // makes the stop final, so XML_Parse returns an error.
    void refuse(std::string why) {
        if (error.empty()) {
            error =
                "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + std::move(why);
        }
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL start_element(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reading = *static_cast<CReading*>(data);
    // The root element is at depth 1. A non-empty answer from take_element is a refusal and
    // becomes the error text.
    ++reading.depth;
    std::string why = (*reading.take_element)(reading.depth, name, attributes);
    if (!why.empty())
        reading.refuse(std::move(why));
}

void XMLCALL end_element(void* data, const XML_Char*) {
    --static_cast<CReading*>(data)->depth;
}

// Without a DOCTYPE a document cannot declare entities of its own, so none are expanded.
void XMLCALL refuse_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<CReading*>(data)->refuse("a DOCTYPE is not taken");
}

void XMLCALL character_data(void* data, const XML_Char* text, int length) {
    // Blanks and line breaks between elements are let through, as indentation arrives here as
    // well.
    for (int i = 0; i < length; ++i) {
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') {
            static_cast<CReading*>(data)->refuse("text outside the attributes");
            return;
        }
    }
}

} // namespace

bool read_attribute_document(std::string_view document, const CAttributeElementTaker& take_element,
                             std::string& error) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr) {
        error = "out of memory";
        return false;
    }
    CReading reading;
    reading.parser = parser;
    reading.take_element = &take_element;
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, start_element, end_element);
    XML_SetCharacterDataHandler(parser, character_data);
    XML_SetStartDoctypeDeclHandler(parser, refuse_doctype);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // XML_TRUE marks this as the whole document, so an unclosed or empty one is an error too.
    const bool parsed = XML_Parse(parser, document.data(), static_cast<int>(document.size()),
                                  XML_TRUE) == XML_STATUS_OK;
    // A refusal has set its own text, which is kept over expat's general message about the stop.
    // The line number and code are read before the parser is freed.
    if (!parsed && reading.error.empty()) {
        reading.error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser));
    }
    XML_ParserFree(parser);
    error = reading.error;
    return parsed && error.empty();
}
