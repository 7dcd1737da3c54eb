// The recursive-descent compiler of the expression language and the body of MTCompile.
// Precedence, loosest first: OR, XOR, AND, "|", "^", "&" (grouping to the right), "=" and
// "<>", the comparisons and shifts, "+" and "-", "*" and "/", then the prefix operators,
// whose operand is a whole multiplicative term (-A*B is -(A*B)), then the operands.
#include "script/expression_compiler.h"

#include "alarms/event_seams.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "script/expression_tokens.h"
#include "script/script_runtime.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"
#include "tags/vox_database.h"

#include <algorithm>
#include <cstring>

namespace {

// Thrown by the code sink when the compiled form would not fit the caller's block.
struct CCompiledFormTooLarge {};

// The operators of the two-operand levels 1 to 10; the token is the code written.
bool is_level_operator(int level, int16_t token) {
    switch (level) {
    case 1:
        return token == TokOr;
    case 2:
        return token == TokXor;
    case 3:
        return token == TokAnd;
    case 4:
        return token == TokBitOr;
    case 5:
        return token == TokBitXor;
    case 6:
        return token == TokBitAnd;
    case 7:
        return token == TokEqual || token == TokNotEqual;
    case 8:
        return token == TokLess || token == TokGreater || token == TokGreaterOrEqual ||
               token == TokLessOrEqual || token == TokShiftRight || token == TokShiftLeft;
    case 9:
        return token == TokAdd || token == TokSubtract;
    case 10:
        return token == TokMultiply || token == TokDivide;
    default:
        return false;
    }
}

constexpr int prefix_level = 11;
constexpr int system_warning_event = 6;
constexpr int right_grouping_level = 6;

void write_header(uint8_t* buffer, int size, int stamp) {
    buffer[0] = static_cast<uint8_t>(size & 0xFF);
    buffer[1] = static_cast<uint8_t>((size >> 8) & 0xFF);
    buffer[2] = static_cast<uint8_t>(stamp & 0xFF);
    buffer[3] = static_cast<uint8_t>((stamp >> 8) & 0xFF);
}

// A parse that ran out of memory: the compile fails with 3, and the trace and a System
// Warning event say so.
int32_t trace_parse_failure(const char16_t* text) noexcept {
    try {
        const std::u16string message = platform::Format(u"Exception: CParser::Parse() => Exp: '%s'",
                                                        text != nullptr ? text : u"");
        RuntimeTrace(message);
        EVGenerateGeneralEvent(system_warning_event, message);
    } catch (...) {
    }
    return CompileErrorOperandExpected;
}

} // namespace

void CompileContext::Write(const void* bytes, int count) {
    if (count <= 0)
        return;
    if (count > capacity_ - m_tokenBytes)
        throw CCompiledFormTooLarge{};
    m_code.Write(bytes, static_cast<uint32_t>(count));
    m_tokenBytes += count;
}

void CompileContext::emit_code(int16_t code) {
    put_int16(*this, code);
}

bool CompileContext::fail(int32_t error) {
    m_error = error;
    return false;
}

bool CompileContext::scan() {
    if (m_lexer.ScanToken())
        return true;
    return fail(m_lexer.m_error);
}

bool CompileContext::enter() {
    if (++nesting_ > max_expression_nesting) {
        --nesting_;
        return fail(CompileErrorOperandExpected);
    }
    return true;
}

int32_t CompileContext::Parse(const char16_t* text, uint8_t* out, int32_t capacity) {
    capacity_ = std::min(capacity, expression_max_size - expression_header_size);
    m_lexer.SetText(text, 0);
    m_tokenBytes = 0;
    m_error = 0;
    nesting_ = 0;
    try {
        if (!scan())
            return m_error;
        if (m_lexer.m_token == LexEnd)
            return 0;
        const bool compiled =
            m_lexer.m_token == TokFor ? compile_for_header() : compile_expression();
        if (!compiled)
            return m_error;
        if (m_lexer.m_token != LexEnd) {
            fail(CompileErrorTrailingTokens);
            return m_error;
        }
    } catch (const CCompiledFormTooLarge&) {
        m_tokenBytes = 0;
        fail(CompileErrorOperandExpected);
        return m_error;
    }
    if (m_tokenBytes > 0)
        std::memcpy(out, m_code.GetData(), static_cast<size_t>(m_tokenBytes));
    return 0;
}

// FOR(start, end, step): 135, the three arguments, then the step call -1 with count 3.
bool CompileContext::compile_for_header() {
    emit_code(TokFor);
    int count = 0;
    if (!compile_arguments(TokFor, count))
        return false;
    if (count != 3)
        return fail(CompileErrorArgumentCount);
    if (!close_parenthesis())
        return false;
    emit_code(TokForStep);
    put_int16(*this, 3);
    return true;
}

bool CompileContext::compile_expression() {
    if (!enter())
        return false;
    const bool compiled = compile_level(1);
    leave();
    return compiled;
}

bool CompileContext::compile_level(int level) {
    if (level == prefix_level)
        return compile_prefix();
    if (!compile_level(level + 1))
        return false;
    while (is_level_operator(level, m_lexer.m_token)) {
        const int16_t code = m_lexer.m_token;
        if (!scan())
            return false;
        if (level == right_grouping_level) {
            if (!enter())
                return false;
            const bool compiled = compile_level(right_grouping_level);
            leave();
            if (!compiled)
                return false;
        } else if (!compile_level(level + 1)) {
            return false;
        }
        emit_code(code);
    }
    return true;
}

bool CompileContext::compile_prefix() {
    const int16_t token = m_lexer.m_token;
    const int16_t code = token == TokSubtract ? TokNegate
                         : token == LexTilde  ? TokComplement
                         : token == TokNot    ? TokNot
                                              : 0;
    if (code == 0)
        return compile_operand();
    if (!scan() || !enter())
        return false;
    const bool compiled = compile_level(prefix_level - 1);
    leave();
    if (!compiled)
        return false;
    emit_code(code);
    return true;
}

bool CompileContext::compile_operand() {
    const CMathLex& lex = m_lexer;
    switch (lex.m_token) {
    case TokTag:
        emit_code(TokTag);
        put_var(*this, lex.m_var);
        return scan();
    case TokInteger:
        emit_code(TokInteger);
        put_int32(*this, lex.m_integer);
        return scan();
    case TokReal:
        emit_code(TokReal);
        put_double(*this, lex.m_real);
        return scan();
    case TokText:
    case TokLabelledConstant:
        if (lex.m_literal.size() > static_cast<size_t>(expression_max_text))
            return fail(CompileErrorTextTooLong);
        emit_code(lex.m_token);
        put_string_form(*this, lex.m_literal);
        return scan();
    case LexGroupReference:
        if (!scan())
            return false;
        if (lex.m_token != LexOpen)
            return fail(CompileErrorOpenMissing);
        [[fallthrough]];
    case LexOpen:
        if (!scan() || !compile_expression())
            return false;
        return close_parenthesis();
    case TokMnemonic: {
        emit_code(TokMnemonic);
        put_name_string(*this, lex.m_mnemonicName);
        const CMneumonicValue& value = lex.m_mnemonicDefault;
        put_int16(*this, value.kind);
        if (value.kind == CMneumonicValue::kind_tag) {
            put_var(*this, value.var);
        } else if (value.kind == CMneumonicValue::kind_text) {
            const std::u16string_view text(value.text.GetString());
            put_int32(*this, static_cast<int32_t>(text.size()));
            for (char16_t character : text)
                put_int16(*this, static_cast<int16_t>(character));
        } else {
            put_double(*this, value.number);
        }
        return scan();
    }
    case TokTagWithMnemonicIndex:
        emit_code(TokTagWithMnemonicIndex);
        put_var(*this, lex.m_var);
        put_name_string(*this, lex.m_mnemonicName);
        return scan();
    case LexChanged:
        return compile_changed();
    default:
        if (lex.m_token >= TokCallBase)
            return compile_call();
        return fail(CompileErrorOperandExpected);
    }
}

// CHANGED(tag): the tag token followed by the mark -2; only a plain tag is tested.
bool CompileContext::compile_changed() {
    if (!open_parenthesis())
        return false;
    if (m_lexer.m_token != TokTag)
        return fail(CompileErrorArgumentCount);
    emit_code(TokTag);
    put_var(*this, m_lexer.m_var);
    if (!scan())
        return false;
    // More than the tag inside the parentheses (CHANGED(A + 1)) is not a plain tag.
    if (m_lexer.m_token != LexClose && m_lexer.m_token != LexEnd)
        return fail(CompileErrorArgumentCount);
    if (!close_parenthesis())
        return false;
    emit_code(TokChanged);
    return true;
}

bool CompileContext::compile_call() {
    const int16_t call = m_lexer.m_token;
    int count = 0;
    if (!compile_arguments(call, count))
        return false;
    if (!close_parenthesis())
        return false;
    if (!ScriptRuntime().m_catalogue.compiler_admits(call - TokCallBase, count))
        return fail(CompileErrorArgumentCount);
    emit_code(call);
    put_int16(*this, static_cast<int16_t>(count));
    return true;
}

// Behind a function name, CHANGED or FOR: scans past the "(" that must follow (else
// error 5) to the first token inside.
bool CompileContext::open_parenthesis() {
    if (!scan())
        return false;
    if (m_lexer.m_token != LexOpen)
        return fail(CompileErrorOpenMissing);
    return scan();
}

// The ")" that closes a group, a call, CHANGED or a FOR header (else error 4), and the
// token behind it.
bool CompileContext::close_parenthesis() {
    if (m_lexer.m_token != LexClose)
        return fail(CompileErrorCloseMissing);
    return scan();
}

// The "(" and the arguments of a call or a FOR header, up to (not including) ")"; IF
// (function 0) gets its marks behind the first three.
bool CompileContext::compile_arguments(int16_t call, int& count) {
    count = 0;
    if (!open_parenthesis())
        return false;
    if (m_lexer.m_token == LexClose)
        return true;
    for (;;) {
        if (!compile_expression())
            return false;
        ++count;
        if (call == TokCallBase && count <= 3)
            emit_code(static_cast<int16_t>(TokIfCondition + count - 1));
        if (m_lexer.m_token != LexComma)
            return true;
        if (!scan())
            return false;
        if (m_lexer.m_token == LexClose)
            return fail(CompileErrorCloseMissing);
    }
}

int CompileExpression(const char16_t* text, uint8_t* buffer, int size, int allow, int* force) {
    if (buffer == nullptr || size < expression_header_size)
        return CompileErrorOperandExpected;
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CVoxDatabase* database = OpenTagDatabase();
    // No database: an empty block, so that no caller runs the bytes of an old compile.
    if (database == nullptr) {
        write_header(buffer, expression_header_size, 0);
        return 0;
    }
    const int version = database->Version();
    const int stamp = expression_block_stamp(buffer);
    if (force != nullptr && *force == 0 && version != 0 && version == stamp)
        return 0;
    if (force != nullptr)
        *force = 1;
    int32_t error = 0;
    int32_t token_bytes = 0;
    try {
        CompileContext context(allow);
        error = context.Parse(text, buffer + expression_header_size, size - expression_header_size);
        token_bytes = context.m_tokenBytes;
    } catch (...) {
        // Memory ran short (std::bad_alloc, or the code buffer's E_OUTOFMEMORY signal):
        // a failed compile, so that the caller never keeps the bytes of an earlier one.
        error = trace_parse_failure(text);
        token_bytes = 0;
    }
    write_header(buffer, error == 0 ? token_bytes + expression_header_size : expression_header_size,
                 version & 0xFFFF);
    return error;
}
