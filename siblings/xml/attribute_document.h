// The configuration files of our database libraries are XML documents whose data is all
// in attributes, read here with libexpat. No DOCTYPE is taken, so no entity is ever
// declared or loaded; text between the elements may only be white space; reading stops at
// the first refusal, and every error names its line.
//
//   std::string error;
//   bool ok = read_attribute_document(text, [](int depth, std::string_view element,
//                                              const char** attributes) -> std::string {
//       return depth == 1 && element == "Root" ? "" : "unknown element";
//   }, error);
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Takes one element: its depth (1 for the root), its name and its attributes (name, value,
// ..., null). An empty text takes it; any other text is the refusal.
using CAttributeElementTaker =
    std::function<std::string(int depth, std::string_view element, const char** attributes)>;

// False with `error` ("line N: ...") at the first refusal or malformed text.
bool read_attribute_document(std::string_view document, const CAttributeElementTaker& take_element,
                             std::string& error);
