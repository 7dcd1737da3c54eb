// The operands of a TokMnemonic token: the mnemonic's name, then its default by kind (a
// tag reference image, a counted text in the name's width, or a real), read the same way
// by the executor and the listings.
#pragma once

#include "script/expression_tokens.h"
#include "tags/mneumonic_value.h"

#include <string>

// Reads the name and the default at the cursor; false when they run past the block.
inline bool read_mnemonic_token(CExpressionReader& reader, std::u16string& name,
                                CMneumonicValue& fallback) {
    bool wide = true;
    int16_t kind = 0;
    if (!read_name_string(reader, name, wide) || !reader.read_int16(kind))
        return false;
    fallback.kind = kind;
    if (kind == CMneumonicValue::kind_tag)
        return reader.read_var(fallback.var);
    if (kind == CMneumonicValue::kind_text) {
        int32_t count = 0;
        std::u16string text;
        if (!reader.read_int32(count) || !read_counted_chars(reader, count, wide, text))
            return false;
        fallback.text = text.c_str();
        return true;
    }
    return reader.read_double(fallback.number);
}
