// The expression scanner: symbols with one character of look-ahead, numbers, quoted
// texts, names (operator words, functions, tag references) and # references with their
// defaults.
#include "script/math_lex.h"

#include "exports/db.h"
#include "platform/text.h"
#include "script/expression_tokens.h"
#include "script/script_runtime.h"
#include "tags/var_reference.h"

#include <cmath>

namespace {

// Splits an expression text into tokens, one for each ScanToken call, and leaves the token's data
// in public members. ScanToken skips white space, settles operator characters itself and passes
// numbers, quoted texts, names and # references to their own scan functions, which move m_index
// past what they take. A name is then looked up as operator word, function and tag, in that order.
// The literal and the mnemonic name are views into the scanned text, so that text has to outlive
// them. Errors go through fail, which sets m_error and returns false; a later success does not
// reset m_error.
bool is_letter_or_digit(char16_t c) {
    return platform::is_wide_alpha(c) || platform::is_wide_digit(c);
}

// A blank inside the brackets of a reference: space or tab.
bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The bracket state of a reference being scanned: blanks and "#" are taken only inside
// brackets, and one "+" only inside the first pair.
struct CBracketState {
    int depth = 0;
    // Set by the first "]" and not reset within a reference, which is what limits the "+" to the
    // first pair.
    bool closed = false;
    bool plus_taken = false;

    // Takes "[" and "]"; false for any other character.
    bool take_bracket(char16_t c) {
        if (c == u'[') {
            ++depth;
            return true;
        }
        // A "]" without its "[" leaves the depth at 0 instead of making it negative, so a later
        // "[" still counts as inside.
        if (c == u']') {
            if (depth > 0)
                --depth;
            closed = true;
            return true;
        }
        return false;
    }
    bool inside() const { return depth > 0; }
    // In Tank[#n+1]+2 the first plus lies inside the pair and belongs to the reference; the second
    // finds depth 0, is refused and so ends the name.
    bool take_plus() {
        if (depth == 0 || closed || plus_taken)
            return false;
        plus_taken = true;
        return true;
    }
};

} // namespace

int16_t OperatorWordCode(std::u16string_view name) {
    static constexpr struct {
        std::u16string_view word;
        int16_t code;
    } words[] = {{u"NOT", TokNot}, {u"AND", TokAnd}, {u"OR", TokOr},
                 {u"XOR", TokXor}, {u"FOR", TokFor}, {u"CHANGED", LexChanged}};
    // The shortest word, OR, has 2 characters and the longest, CHANGED, has 7, so other lengths
    // skip the comparisons. A longer word in the table needs a wider limit here.
    if (name.size() < 2 || name.size() > 7)
        return 0;
    for (const auto& entry : words) {
        if (platform::equal_ignoring_case(name, entry.word))
            return entry.code;
    }
    return 0;
}

void CMathLex::SetText(const char16_t* text, int index) {
    m_text = text != nullptr ? std::u16string_view(text) : std::u16string_view();
    m_index = index;
}

// At the end the index stays where it is, which is why step_back ignores the 0 returned here:
// moving back would deliver the last character a second time.
char16_t CMathLex::next_char() {
    if (m_index < 0 || static_cast<size_t>(m_index) >= m_text.size())
        return 0;
    return m_text[static_cast<size_t>(m_index++)];
}

void CMathLex::step_back(char16_t character) {
    if (character != 0 && m_index > 0)
        --m_index;
}

bool CMathLex::fail(int32_t error) {
    m_error = error;
    return false;
}

bool CMathLex::ScanToken() {
    // The index is -1 until SetText is called, and SetText stores what it is given, so a negative
    // one is taken as the beginning.
    if (m_index < 0)
        m_index = 0;
    char16_t c = next_char();
    while (c != 0 && platform::is_wide_space(c))
        c = next_char();
    // The end of the text and a // comment both return with this value. The comment also moves the
    // index to the end, so further calls keep giving LexEnd.
    m_token = LexEnd;
    if (c == 0)
        return true;
    char16_t next = 0;
    switch (c) {
    case u'/':
        next = next_char();
        if (next == u'/') {
            m_index = static_cast<int32_t>(m_text.size());
            return true;
        }
        step_back(next);
        m_token = TokDivide;
        return true;
    case u'>':
        next = next_char();
        // The second character is given back only when it completes no operator, so in "A>5" the 5
        // is still there for the next call.
        m_token = next == u'=' ? TokGreaterOrEqual : next == u'>' ? TokShiftRight : TokGreater;
        if (m_token == TokGreater)
            step_back(next);
        return true;
    case u'<':
        next = next_char();
        m_token = next == u'='   ? TokLessOrEqual
                  : next == u'>' ? TokNotEqual
                  : next == u'<' ? TokShiftLeft
                                 : TokLess;
        if (m_token == TokLess)
            step_back(next);
        return true;
    case u'!':
        next = next_char();
        if (next == u'=') {
            m_token = TokNotEqual;
            return true;
        }
        step_back(next);
        return fail(LexErrorBadCharacter);
    case u'*':
    case u'+':
    case u'-':
    case u'(':
    case u')':
    case u'&':
    case u'|':
    case u'^':
    case u'=':
    case u',':
    case u'~':
        // These tokens are their own character codes, as LexOpen (40), LexClose (41), LexComma
        // (44) and LexTilde (126) show.
        m_token = static_cast<int16_t>(c);
        return true;
    default:
        break;
    }
    if (platform::is_wide_digit(c) || c == u'.') {
        // scan_number reads from m_index, so the first character has to be given back to be part
        // of the number.
        step_back(c);
        return scan_number();
    }
    if (c == u'"')
        return scan_text();
    bool after_dollar = false;
    // The "$" is left out of the name, because the start passed on is that of the character after
    // it. Numbers and quotes were tested above, so a digit or a quote directly behind "$" is a bad
    // character.
    if (c == u'$') {
        c = next_char();
        if (c == 0)
            return fail(LexErrorBadCharacter);
        after_dollar = true;
    }
    if (platform::is_wide_alpha(c) || c == u':' || c == u'@' || c == u'_' ||
        (after_dollar && c == u'.'))
        return scan_name(m_index - 1);
    if (c == u'#')
        return scan_mnemonic(m_index - 1);
    return fail(LexErrorBadCharacter);
}

// "0x" numbers are 32 unsigned bits taken as a signed integer (saturating at 0xFFFFFFFF);
// other numbers are decimal reals, kept as integers when they are whole and fit 32 bits.
bool CMathLex::scan_number() {
    const std::u16string_view rest = m_text.substr(static_cast<size_t>(m_index));
    size_t consumed = 0;
    if (rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
        const uint32_t bits = platform::text_to_ulong(rest, &consumed, 0);
        m_index += static_cast<int32_t>(consumed);
        // The bits are kept and only the reading changes: 0xFFFFFFFF becomes -1.
        m_integer = static_cast<int32_t>(bits);
        m_token = TokInteger;
        return true;
    }
    const double value = platform::text_to_double(rest, &consumed);
    // A "." that starts no number.
    if (consumed == 0) {
        ++m_index;
        return fail(LexErrorBadCharacter);
    }
    m_index += static_cast<int32_t>(consumed);
    // 2.0 becomes the integer 2, while 2.5 and 2147483648 stay reals. A minus is a token of its
    // own, so -2147483648 is scanned as a minus and a real. The upper bound also keeps infinity
    // away from the cast.
    if (value >= -2147483648.0 && value <= 2147483647.0 && std::trunc(value) == value) {
        m_integer = static_cast<int32_t>(value);
        m_token = TokInteger;
    } else {
        m_real = value;
        m_token = TokReal;
    }
    return true;
}

// Everything up to the next double quote; there is no escape.
bool CMathLex::scan_text() {
    const size_t start = static_cast<size_t>(m_index);
    const size_t close = m_text.find(u'"', start);
    if (close == std::u16string_view::npos) {
        m_index = static_cast<int32_t>(m_text.size());
        return fail(LexErrorUnclosedText);
    }
    m_literal = m_text.substr(start, close - start);
    m_index = static_cast<int32_t>(close + 1);
    m_token = TokText;
    return true;
}

// Takes the longest run of reference characters. The character at `start` was already read by
// ScanToken, and the index ends on the first character that does not belong.
bool CMathLex::scan_name(int32_t start) {
    CBracketState brackets;
    for (;;) {
        const char16_t c = next_char();
        if (c == 0)
            break;
        if (is_letter_or_digit(c) || c == u'_' || c == u':' || c == u'.' ||
            brackets.take_bracket(c))
            continue;
        if (c == u'-') {
            // A minus needs a second look: "->" is part of the name, while in "A-1" both
            // characters are given back and the name is A.
            const char16_t after = next_char();
            if (after == u'>')
                continue;
            step_back(after);
            step_back(c);
            break;
        }
        if ((is_blank(c) || c == u'#') && brackets.inside())
            continue;
        if (c == u'+' && brackets.take_plus())
            continue;
        step_back(c);
        break;
    }
    return classify_name(
        m_text.substr(static_cast<size_t>(start), static_cast<size_t>(m_index - start)));
}

// Operator word, then function name (which hides a tag of that name), then tag reference.
bool CMathLex::classify_name(std::u16string_view name) {
    const int16_t word = OperatorWordCode(name);
    if (word != 0) {
        // Without permission the word is an error; it is not tried as a function or tag name.
        if ((word == TokFor || word == LexChanged) && m_allow == 0)
            return fail(LexErrorBadCharacter);
        m_token = word;
        return true;
    }
    int number = 0;
    if (ScriptRuntime().m_catalogue.find(name, number)) {
        m_token = static_cast<int16_t>(TokCallBase + number);
        return true;
    }
    if (!resolve_tag(name, m_var))
        return false;
    // scan_name takes a "#" only inside brackets, so finding one means that the index is given by
    // a mnemonic.
    if (name.find(u'#') == std::u16string_view::npos) {
        m_token = TokTag;
        return true;
    }
    // An index mnemonic (Tank[#n:2]): its name from the "#" up to ":" or "+".
    CVarTextParts parts;
    if (!SplitVarText(name, parts, CVarTextWanted{}, OpenTagDatabase()) ||
        parts.index_prefix.empty())
        return fail(LexErrorUnknownName);
    m_mnemonicName = parts.index_prefix;
    m_token = TokTagWithMnemonicIndex;
    return true;
}

bool CMathLex::resolve_tag(std::u16string_view text, CVar& var) {
    if (!ParseVarText(var, text, nullptr))
        return fail(LexErrorUnknownName);
    // A negative index is checked with its sign turned: for -3 the database is asked about size 3.
    // Tag 0 and indexes from 0 up skip the check.
    if (var.tag != 0 && var.index < 0 && DBVerifyTagSize(var.tag, -var.index) == 0)
        return fail(LexErrorIndexBeyondArray);
    return true;
}

// Takes the whole reference first, default included, and splits it at the colon only afterwards.
// The loop therefore has to decide for each character whether it can belong to a name or to a
// default.
bool CMathLex::scan_mnemonic(int32_t start) {
    CBracketState brackets;
    bool quote_open = false;
    bool quote_done = false;
    // Whether, looking back from the end of the text taken so far, a ":" or "#" comes
    // before any letter: a minus then starts a negative default (#Set:-5), not a
    // subtraction (#Level-1).
    bool default_sign_allowed = true;
    for (;;) {
        const char16_t c = next_char();
        if (c == 0)
            break;
        // In #Set:-5 the S clears the flag and the colon sets it again, so the minus is taken. In
        // #Level-1 it is still cleared at the minus, which ends the reference.
        if (c == u':' || c == u'#')
            default_sign_allowed = true;
        else if (platform::is_wide_alpha(c))
            default_sign_allowed = false;
        // Between the quotes everything is text, including blanks, brackets and minus signs that
        // would end the reference elsewhere.
        if (quote_open) {
            if (c == u'"') {
                quote_open = false;
                quote_done = true;
            }
            continue;
        }
        if (is_letter_or_digit(c) || c == u'_' || c == u':' || c == u'.' || c == u'@' ||
            brackets.take_bracket(c))
            continue;
        if (is_blank(c) && brackets.inside())
            continue;
        // One quoted part is allowed; a further quote ends the reference and is left for the next
        // token.
        if (c == u'"' && !quote_done) {
            quote_open = true;
            continue;
        }
        if (c == u'+' && brackets.take_plus())
            continue;
        if (c == u'-') {
            const char16_t after = next_char();
            if (after == u'>')
                continue;
            step_back(after);
            if (platform::is_wide_digit(after) && default_sign_allowed)
                continue;
            step_back(c);
            break;
        }
        step_back(c);
        break;
    }
    // Testing for the group first cannot hide an unclosed quote: with a quote open the loop stops
    // only at the end of the text, where no "(" follows.
    if (static_cast<size_t>(m_index) < m_text.size() &&
        m_text[static_cast<size_t>(m_index)] == u'(') {
        m_token = LexGroupReference;
        return true;
    }
    if (quote_open)
        return fail(LexErrorUnclosedText);
    const std::u16string_view reference =
        m_text.substr(static_cast<size_t>(start), static_cast<size_t>(m_index - start));
    // The first colon divides: "#Set:-5" gives the name "#Set" and the default "-5". Without a
    // colon the whole reference is the name and the default is empty.
    const size_t colon = reference.find(u':');
    m_mnemonicName = reference.substr(0, colon);
    const std::u16string_view default_text =
        colon == std::u16string_view::npos ? std::u16string_view() : reference.substr(colon + 1);
    if (!set_mnemonic_default(default_text))
        return false;
    m_token = TokMnemonic;
    return true;
}

// Nothing: the number 0; a letter or "@": a tag; a quote: the text inside; else the
// leading number.
bool CMathLex::set_mnemonic_default(std::u16string_view text) {
    // Starting from a fresh value keeps the tag or text of an earlier mnemonic out of this one.
    m_mnemonicDefault = CMneumonicValue();
    if (text.empty())
        return true;
    const char16_t first = text.front();
    if (platform::is_wide_alpha(first) || first == u'@') {
        if (!resolve_tag(text, m_mnemonicDefault.var))
            return false;
        m_mnemonicDefault.kind = CMneumonicValue::kind_tag;
        m_mnemonicDefault.array_flag = text.find(u'[') != std::u16string_view::npos ? 1 : 0;
        return true;
    }
    if (first == u'"') {
        m_mnemonicDefault.kind = CMneumonicValue::kind_text;
        // Cuts off both quotes: a quoted two-letter text has 4 characters, of which 2 are taken
        // from index 1. The size test keeps the unsigned subtraction from wrapping on a lone
        // quote.
        m_mnemonicDefault.text.Assign(text.substr(1, text.size() >= 2 ? text.size() - 2 : 0));
        return true;
    }
    m_mnemonicDefault.number = platform::text_to_double(text);
    return true;
}
