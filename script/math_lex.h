// CMathLex: the scanner of the expression language. It turns the text of one expression
// into the tokens the compiler reads one at a time, and resolves names while it scans:
// operator words, built-in function names (the function catalogue) and tag references
// (the tag database), so a tag token already carries its CVar and a call its number.
// Runs under RuntimeLock (the compiler holds it).
//
//   CMathLex lex(allow);  lex.SetText(u"A + 2", 0);
//   while (lex.ScanToken() && lex.m_token != 0) { ... }   // false: lex.m_error
#pragma once

#include "exports/types.h"
#include "tags/mneumonic_value.h"

#include <cstdint>
#include <string_view>

// Token codes the scanner delivers besides the ExpressionToken codes of the stream.
enum LexerToken : int16_t {
    LexEnd = 0,
    // A # reference directly followed by "(": the reference is dropped.
    LexGroupReference = 8,
    LexOpen = 40,
    LexClose = 41,
    LexComma = 44,
    LexTilde = 126,
    LexChanged = 136,
};

// Scanner errors (the compile errors they become).
enum LexerError : int32_t {
    LexErrorUnclosedText = 1,
    LexErrorUnknownName = 2,
    LexErrorBadCharacter = 3,
    LexErrorIndexBeyondArray = 8,
};

// The words NOT, AND, OR, XOR, FOR, CHANGED, compared ignoring case as whole words; 0
// when the name is none of them.
int16_t OperatorWordCode(std::u16string_view name);

class CLex {
public:
    virtual ~CLex() = default;
    // Scans the next token: true with m_token set, false with m_error set.
    virtual bool ScanToken() = 0;
};

class CMathLex : public CLex {
public:
    // allow: non-zero permits the words FOR and CHANGED.
    explicit CMathLex(int allow) : m_allow(allow) {}

    // The text (up to its first NUL; null is the empty text) and the index to scan from.
    void SetText(const char16_t* text, int index);
    bool ScanToken() override;

    int16_t m_token = LexEnd;
    // The expression, not owned.
    std::u16string_view m_text;
    int32_t m_index = -1;
    int32_t m_allow = 0;
    int32_t m_error = 0;
    int32_t m_integer = 0;
    double m_real = 0.0;
    // The text of a TokText (a view into m_text, without the quotes).
    std::u16string_view m_literal;
    // The reference of a TokTag or TokTagWithMnemonicIndex.
    CVar m_var = {};
    // The name of a TokMnemonic ("#Level"), or the index mnemonic of a
    // TokTagWithMnemonicIndex ("#n"); a view into m_text.
    std::u16string_view m_mnemonicName;
    // The default of a TokMnemonic.
    CMneumonicValue m_mnemonicDefault;

private:
    // The next raw character, 0 at the end of the text.
    char16_t next_char();
    // Gives the character back (nothing for 0, which was the end).
    void step_back(char16_t character);
    bool fail(int32_t error);
    bool scan_number();
    bool scan_text();
    bool scan_name(int32_t start);
    bool scan_mnemonic(int32_t start);
    bool classify_name(std::u16string_view name);
    // A tag reference text into `var`; false with the error set.
    bool resolve_tag(std::u16string_view text, CVar& var);
    bool set_mnemonic_default(std::u16string_view text);
};
