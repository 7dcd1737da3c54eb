// The listings of a compiled expression (see expression_listings.h).
#include "script/expression_listings.h"

#include "platform/format.h"
#include "platform/text.h"
#include "script/expression_tokens.h"
#include "script/math_conversions.h"
#include "script/mnemonic_token.h"
#include "tags/mneumonic_value.h"
#include "tags/screen_list.h"
#include "tags/tag_read.h"
#include "tags/var_reference.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// One token as the listings see it.
struct CListedToken {
    int16_t code = 0;
    CVar var = {};
    std::u16string name;
    CMneumonicValue fallback;
    // Holds the string of a TokText or TokLabelledConstant. The numeric constants are skipped, so
    // their values are not kept.
    std::u16string text;
};

// Reads the token at the cursor and moves behind it; false when it does not fit.
bool next_token(CExpressionReader& reader, CListedToken& token) {
    if (!reader.read_int16(token.code))
        return false;
    bool wide = true;
    switch (token.code) {
    case TokTag: {
        if (!reader.read_var(token.var))
            return false;
        int16_t next = 0;
        // A TokChanged behind a tag belongs to that tag and goes with it. Peeking leaves any other
        // code in place for the next call.
        if (reader.peek_int16(next) && next == TokChanged)
            reader.skip(2);
        return true;
    }
    case TokInteger:
        return reader.skip(4);
    case TokReal:
        return reader.skip(8);
    case TokText:
    case TokLabelledConstant:
        return read_string_form(reader, token.text);
    case TokMnemonic:
        return read_mnemonic_token(reader, token.name, token.fallback);
    case TokTagWithMnemonicIndex:
        return reader.read_var(token.var) && read_name_string(reader, token.name, wide);
    default:
        // These codes carry one more 16-bit field, for example 1027 for catalogue function 3. Left
        // unskipped, that field would be taken for the next token's code. The other codes that get
        // here stand alone.
        if (token.code == TokForStep || token.code >= TokCallBase)
            return reader.skip(2);
        return true;
    }
}

// Walks the tokens while `take` wants more; `take` returns false to stop.
template <class Take> void walk(const uint8_t* block, int available, Take&& take) {
    const int size = expression_block_size(block, available);
    // Covers a null block, one shorter than its header, a negative size field and a block without
    // tokens.
    if (size <= expression_header_size)
        return;
    CExpressionReader reader(block, std::min(size, available));
    CListedToken token;
    while (reader.more()) {
        // Starts each token empty, so that no name, text or default of the token before shows
        // through.
        token = CListedToken{};
        // A token that does not fit ends the walk quietly; what the caller has listed so far
        // stays.
        if (!next_token(reader, token) || !take(token))
            return;
    }
}

bool screen_value(const std::u16string& name, const char16_t* screen, CMneumonicValue& value) {
    return screen != nullptr && FindMneumonicValue(name, screen, value);
}

// The reference a TokMnemonic reads when its value is a tag.
bool mnemonic_var(const CListedToken& token, const char16_t* screen, CVar& var,
                  CMneumonicValue& value) {
    // The screen's value wins over the default compiled into the token. `value` is filled even
    // when the result is false, and the mnemonic listing relies on that.
    const bool on_screen = screen_value(token.name, screen, value);
    if (!on_screen)
        value = token.fallback;
    if (value.kind != CMneumonicValue::kind_tag)
        return false;
    // The compiled reference is the base into which a screen's tag is merged. When the default is
    // no tag, the base is an empty reference.
    var = token.fallback.kind == CMneumonicValue::kind_tag ? token.fallback.var : CVar{};
    if (on_screen)
        ReplaceVarFromAnotherVar(var, value.var, value.array_flag != 0);
    return true;
}

int mnemonic_index(const CMneumonicValue& value) {
    if (value.kind == CMneumonicValue::kind_tag) {
        // The quality is required by the call but not looked at: the index comes from whatever
        // value the tag gives.
        uint16_t quality = 0;
        return ReadIntValue(value.var, &quality, nullptr, read_normal);
    }
    if (value.kind == CMneumonicValue::kind_text)
        return platform::real_to_int32(platform::text_to_double(std::u16string_view(
            value.text.GetString(), static_cast<size_t>(value.text.GetLength()))));
    return platform::real_to_int32(value.number);
}

std::u16string var_text(const CVar& var) {
    std::u16string text;
    CVoxDatabase* database = OpenTagDatabase();
    // Without a database, or when formatting fails, the text is empty and the entry ends at its
    // colon.
    if (database == nullptr || !FormatVarText(var, *database, text))
        text.clear();
    return text;
}

// Appends the display form of a mnemonic's value.
void append_value_text(std::u16string& out, const CMneumonicValue& value, const CVar& tag_var,
                       bool whole_number) {
    switch (value.kind) {
    case CMneumonicValue::kind_tag:
        out.append(var_text(tag_var));
        break;
    case CMneumonicValue::kind_text:
        out.push_back(u'"');
        out.append(value.text.GetString(), static_cast<size_t>(value.text.GetLength()));
        out.push_back(u'"');
        break;
    default:
        // 5.0 takes the %d form and 2.5 the %f form, unless `whole_number` is set, which turns 2.5
        // into an integer too.
        if (whole_number || std::trunc(value.number) == value.number)
            out.append(platform::Format(u"%d", platform::real_to_int32(value.number)));
        else
            out.append(platform::Format(u"%f", value.number));
        break;
    }
}

void copy_entry(char16_t* out, std::u16string_view text) {
    if (out == nullptr)
        return;
    // Longer text is cut, so a buffer needs room for math_text_max characters and the closing
    // zero.
    const size_t kept = std::min(text.size(), static_cast<size_t>(math_text_max));
    std::copy_n(text.data(), kept, out);
    out[kept] = 0;
}

} // namespace

void ListExpressionVars(const uint8_t* block, int available, int& count, CVar* vars, int capacity,
                        const char16_t* screen) {
    // Set before the null check, so the caller reads 0 even without an array.
    count = 0;
    if (vars == nullptr)
        return;
    walk(block, available, [&](const CListedToken& token) {
        // Guards the first store when the capacity is zero or negative; the return at the end
        // stops the walk once the array is full.
        if (count >= capacity)
            return false;
        if (token.code == TokTag) {
            vars[count++] = token.var;
        } else if (token.code == TokMnemonic) {
            CVar var{};
            CMneumonicValue value;
            // References with tag 0 are left out here, while a plain TokTag is listed as it
            // stands. Repeated references are listed again each time.
            if (mnemonic_var(token, screen, var, value) && var.tag != 0)
                vars[count++] = var;
        } else if (token.code == TokTagWithMnemonicIndex) {
            CVar var = token.var;
            CMneumonicValue value;
            if (screen_value(token.name, screen, value))
                var.index = static_cast<int16_t>(-std::clamp(mnemonic_index(value), 0, 32767));
            if (var.tag != 0)
                vars[count++] = var;
        }
        return count < capacity;
    });
}

void ListExpressionMnemonics(const uint8_t* block, int available, int& count, char16_t** texts,
                             int capacity, const char16_t* screen) {
    count = 0;
    if (texts == nullptr)
        return;
    walk(block, available, [&](const CListedToken& token) {
        if (count >= capacity)
            return false;
        if (token.code == TokMnemonic) {
            CVar var{};
            CMneumonicValue value;
            // The result can be ignored: for a value that is no tag, `var` stays empty and the
            // text comes from `value` alone.
            mnemonic_var(token, screen, var, value);
            std::u16string entry = token.name;
            entry.push_back(u':');
            append_value_text(entry, value, var, false);
            // A null buffer still counts as an entry, so positions in `texts` keep matching the
            // order of the tokens.
            copy_entry(texts[count++], entry);
        } else if (token.code == TokTagWithMnemonicIndex) {
            std::u16string entry = token.name;
            entry.push_back(u':');
            CMneumonicValue value;
            // This token carries no default, so without a screen value the entry is just the name
            // and its colon.
            if (screen_value(token.name, screen, value))
                append_value_text(entry, value, value.var, true);
            copy_entry(texts[count++], entry);
        } else if (token.code == TokLabelledConstant) {
            copy_entry(texts[count++], token.text);
        }
        return count < capacity;
    });
}
