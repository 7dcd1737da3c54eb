// The expression compiler: a recursive-descent parser over CMathLex that appends the
// postfix token stream of a compiled expression to its code buffer, and CompileExpression,
// the body of MTCompile (header, stamp, buffer reuse, the force flag).
//
//   uint8_t block[2048];  int force = 1;
//   int error = CompileExpression(u"A + 2 * 3", block, sizeof block, 0, &force);
//
// Bounds that the text cannot pass: groups, calls and prefix operators nest at most
// max_expression_nesting deep (deeper is error 3, never a deep recursion), and a
// compiled form that would pass 32767 bytes or the caller's buffer is a failed compile
// (error 3, size 4), never a cut or wrapped block.
#pragma once

#include "foundation/my_buffer.h"
#include "script/math_lex.h"

#include <cstdint>

// Nesting depth of groups, argument lists, prefix operators and "&" chains.
inline constexpr int max_expression_nesting = 128;

// Compile errors besides those of the scanner (LexerError).
enum CompileError : int32_t {
    CompileErrorOperandExpected = 3,
    CompileErrorCloseMissing = 4,
    CompileErrorOpenMissing = 5,
    CompileErrorArgumentCount = 6,
    CompileErrorTrailingTokens = 7,
    CompileErrorTextTooLong = 11,
};

// The state of one compile.
class CompileContext {
public:
    static constexpr int32_t code_growth_step = 16384;

    explicit CompileContext(int allow) : m_code(code_growth_step), m_lexer(allow) {}

    // Compiles the text into out[0 .. capacity): the token bytes without a header. The
    // error code (0 for success); m_tokenBytes holds the count on success.
    int32_t Parse(const char16_t* text, uint8_t* out, int32_t capacity);

    CMyBuffer m_code;
    int32_t m_tokenBytes = 0;
    int32_t m_error = 0;
    CMathLex m_lexer;

    // put_* sink: appends to the code buffer within the capacity of the compile.
    void Write(const void* bytes, int count);

private:
    bool scan();
    bool fail(int32_t error);
    bool enter();
    void leave() { --nesting_; }
    bool compile_for_header();
    bool compile_expression();
    bool compile_level(int level);
    bool compile_prefix();
    bool compile_operand();
    bool compile_call();
    bool compile_changed();
    bool open_parenthesis();
    bool close_parenthesis();
    bool compile_arguments(int16_t call, int& count);
    void emit_code(int16_t code);

    int32_t capacity_ = 0;
    int nesting_ = 0;
};

// MTCompile: compiles into a caller buffer of `size` bytes. See exports/mt.h.
int CompileExpression(const char16_t* text, uint8_t* buffer, int size, int allow, int* force);
