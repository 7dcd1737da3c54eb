// The one-line location of a compile error in the product's words: which document,
// which part, line or row and column, and optionally the compiler's text and the
// offending tag or expression. Hosts ask for it through VXGenerateFormatedMessage.
//
//   CCompileErrorPlace place{u"C:\\App\\Screen\\Main.scr", 1, -2};
//   compile_error_location(place);   // "- Main.scr (Screen Logic: While Open)"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The fixed words of the location texts, by their numbers 129..162; empty for any other
// number.
std::u16string_view compile_error_word(int number);

struct CCompileErrorPlace {
    std::u16string_view source; // file path or name, not empty
    uint32_t kind = 0;          // 0 named source, 1 screen, 2 and 5 document, 3 4 6 7 scripts
    int32_t position = 0;       // screen part or object ID, line or row, selector, position
    int32_t column = 0;         // column or field number
    std::u16string_view error_text;
    std::u16string_view tag_text;
};

// The location line; nothing for a kind above 7 or a screen position without a meaning.
std::optional<std::u16string> compile_error_location(const CCompileErrorPlace& place);
