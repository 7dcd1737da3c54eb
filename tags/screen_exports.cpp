// The exports of screens and mnemonics: registering and removing a screen with its
// mnemonic list, looking a mnemonic up, and the operand parse of VXGetVarCte. Each
// holds RuntimeLock.
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "platform/text.h"
#include "tags/mneumonic_value.h"
#include "tags/screen_list.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"

namespace {

// Turns the names and operand texts of callers into lookups in the runtime's screen list. Raw
// pointers become views, with null read as empty text, and the exported calls do their work inside
// run_locked. An operand passes through stages: parse_operand trims it and chooses between number,
// mnemonic and tag, parse_mnemonic_operand weighs the screen's value against the default, and
// fill_operand copies the choice into the caller's structure. A mnemonic is found only after its
// screen was added; before that the default applies.
std::u16string_view text_of(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text, platform::wide_length(text))
                           : std::u16string_view();
}

std::u16string_view trim(std::u16string_view text) {
    while (!text.empty() && platform::is_wide_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && platform::is_wide_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The default behind the ":" of "#name:default": a tag (resolved or not), a quoted text
// or a number.
CMneumonicValue default_of(std::u16string_view text) {
    CMneumonicValue value;
    if (text.empty())
        return value;
    if (platform::is_wide_alpha(text.front()) || text.front() == u'@') {
        value.kind = CMneumonicValue::kind_tag;
        ParseVarText(value.var, text, nullptr);
    } else if (text.front() == u'"') {
        value.kind = CMneumonicValue::kind_text;
        // Drops the first and last character, so "Off" with its quotes, five characters long,
        // yields the three of Off.
        value.text = text.substr(1, text.size() - 2);
    } else {
        value.number = platform::text_to_double(text);
    }
    return value;
}

void fill_operand(CTagOrConstant& operand, std::u16string_view name, const CMneumonicValue& value) {
    if (value.kind == CMneumonicValue::kind_tag) {
        operand.kind = CTagOrConstant::kind_tag;
        operand.var = value.var;
    } else if (value.kind == CMneumonicValue::kind_text) {
        operand.kind = CTagOrConstant::kind_mnemonic_text;
        // The operand carries the mnemonic's name along with its text: name #Title with the value
        // Pump gives "#Title:Pump". The name is used as written in the operand, not in its
        // normalised upper-case form.
        std::u16string text(name);
        text += u":";
        text += text_of(value.text.GetString());
        operand.text = text;
    } else {
        operand.kind = CTagOrConstant::kind_number;
        operand.number = value.number;
    }
}

// "#name:default": the screen's value of the mnemonic, else the default.
void parse_mnemonic_operand(CTagOrConstant& operand, std::u16string_view text,
                            const char16_t* screen) {
    const size_t colon = text.find(u':');
    // Without a colon the count is npos and the name is the whole text.
    const std::u16string_view name = text.substr(0, colon);
    const CMneumonicValue fallback =
        colon == std::u16string_view::npos ? CMneumonicValue() : default_of(text.substr(colon + 1));
    // A default that is a tag with member bits set wins outright: the screen is not even asked for
    // its value of the mnemonic.
    const bool member_default =
        fallback.kind == CMneumonicValue::kind_tag && (fallback.var.member & var_member_mask) != 0;
    CMneumonicValue value;
    if (member_default || !FindMneumonicValue(name, screen, value))
        value = fallback;
    fill_operand(operand, name, value);
}

int parse_operand(CTagOrConstant& operand, std::u16string_view text, const char16_t* screen) {
    // The caller's structure is reset first, so nothing of an earlier parse survives in the fields
    // that this one leaves alone.
    operand = CTagOrConstant();
    text = trim(text);
    // The order of the tests matters: digits, signs and texts shorter than two characters, the
    // empty one included, are settled as numbers before "#" is looked at. So "-3.5" and "7" are
    // numbers, and a lone letter also takes this path.
    if (text.size() < 2 || platform::is_wide_digit(text.front()) || text.front() == u'-' ||
        text.front() == u'+') {
        operand.number = platform::text_to_double(text);
        return 1;
    }
    if (text.front() == u'#') {
        parse_mnemonic_operand(operand, text, screen);
        return 1;
    }
    operand.kind = CTagOrConstant::kind_tag;
    // Only a tag can make the parse report 0. The kind is already set to tag by then, so a caller
    // must go by the return value and not by the kind.
    return ParseVarText(operand.var, text, screen) ? 1 : 0;
}

bool is_empty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

} // namespace

extern "C" {

VX_EXPORT int VXAddScreen(const char16_t* screen, const char16_t* mnemonics) {
    return run_locked(u"VXAddScreen", 0, [&] {
        if (is_empty(screen))
            return 0;
        TagsRuntime().m_screens.Add(text_of(screen), text_of(mnemonics));
        // Also 1 when the screen was registered before; Add then ignores the new list, so the
        // result does not tell whether the list was used.
        return 1;
    });
}

VX_EXPORT int VXRemoveScreen(const char16_t* screen) {
    return run_locked(u"VXRemoveScreen", 0, [&] {
        if (is_empty(screen))
            return 0;
        TagsRuntime().m_screens.Remove(text_of(screen));
        return 1;
    });
}

VX_EXPORT int VXHasScreenListOfMneumonics(const char16_t* screen) {
    return run_locked(u"VXHasScreenListOfMneumonics", 0, [&] {
        if (is_empty(screen))
            return 0;
        const CScreenNode* node = TagsRuntime().m_screens.FindScreen(text_of(screen));
        // A registered screen whose list gave no mnemonics answers 0, the same as an unknown
        // screen.
        return node != nullptr && !node->mnemonics.empty() ? 1 : 0;
    });
}

VX_EXPORT int VXGetMneumonicValue(const char16_t* mnemonic, const char16_t* screen,
                                  CMneumonicValue* value) {
    return run_locked(u"VXGetMneumonicValue", 0, [&] {
        CMneumonicValue found;
        // The lookup fills a local, so the caller's value is left untouched when the mnemonic is
        // not found.
        if (value == nullptr || !FindMneumonicValue(text_of(mnemonic), screen, found))
            return 0;
        *value = found;
        return 1;
    });
}

VX_EXPORT int VXGetVarCte(CTagOrConstant* operand, const char16_t* text, const char16_t* screen) {
    return run_locked(u"VXGetVarCte", 0, [&] {
        return operand != nullptr ? parse_operand(*operand, text_of(text), screen) : 0;
    });
}

} // extern "C"
