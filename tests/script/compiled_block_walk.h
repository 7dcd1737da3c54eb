// A reader of compiled expression blocks for the tests and the fuzz target, written from
// the byte format alone (not from the compiler): it walks every token of a block and
// fails at the first one that does not decode (an unknown code, an operand that passes
// the block, a string form that is not closed inside it).
//
//   std::vector<test_support::CDecodedToken> tokens;
//   ASSERT_TRUE(test_support::decode_block(block, sizeof block, tokens));
#pragma once

#include "exports/types.h"
#include "script/expression_tokens.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct CDecodedToken {
    int16_t code = 0;
    // Offset of the code from the start of the block.
    int offset = 0;
    CVar var = {};
    int32_t integer = 0;
    double real = 0.0;
    // Text constant, mnemonic default text.
    std::u16string text;
    // Mnemonic name.
    std::u16string name;
    int16_t kind = 0;
    int16_t count = 0;
};

inline bool is_plain_token(int16_t code) {
    switch (code) {
    case TokChanged:
    case TokNegate:
    case TokBitAnd:
    case TokMultiply:
    case TokAdd:
    case TokSubtract:
    case TokDivide:
    case TokLess:
    case TokEqual:
    case TokGreater:
    case TokBitXor:
    case TokBitOr:
    case TokGreaterOrEqual:
    case TokLessOrEqual:
    case TokNotEqual:
    case TokNot:
    case TokAnd:
    case TokOr:
    case TokXor:
    case TokFor:
    case TokShiftRight:
    case TokShiftLeft:
    case TokComplement:
    case TokIfCondition:
    case TokIfThen:
    case TokIfElse:
        return true;
    default:
        return false;
    }
}

// The operands of one token behind its code.
inline bool decode_operands(CExpressionReader& reader, CDecodedToken& token) {
    bool wide = true;
    switch (token.code) {
    case TokTag:
        return reader.read_var(token.var);
    case TokInteger:
        return reader.read_int32(token.integer);
    case TokReal:
        return reader.read_double(token.real);
    case TokText:
    case TokLabelledConstant:
        return read_string_form(reader, token.text);
    case TokMnemonic: {
        if (!read_name_string(reader, token.name, wide) || !reader.read_int16(token.kind))
            return false;
        if (token.kind == 0)
            return reader.read_var(token.var);
        if (token.kind == 2) {
            int32_t count = 0;
            return reader.read_int32(count) && read_counted_chars(reader, count, wide, token.text);
        }
        return reader.read_double(token.real);
    }
    case TokTagWithMnemonicIndex:
        return reader.read_var(token.var) && read_name_string(reader, token.name, wide);
    case TokForStep:
        return reader.read_int16(token.count);
    default:
        if (token.code >= TokCallBase && token.code < TokCallBase + 394)
            return reader.read_int16(token.count);
        return is_plain_token(token.code);
    }
}

// Every token of the block whose size field says `available` bytes or fewer.
inline bool decode_block(const uint8_t* block, int available, std::vector<CDecodedToken>& tokens) {
    tokens.clear();
    const int size = expression_block_size(block, available);
    if (size < expression_header_size || size > available)
        return false;
    CExpressionReader reader(block, size);
    while (reader.more()) {
        CDecodedToken token;
        token.offset = reader.position();
        if (!reader.read_int16(token.code) || !decode_operands(reader, token))
            return false;
        tokens.push_back(token);
    }
    return true;
}

// Whether the postfix stream leaves exactly one value on the stack and never takes from
// an empty one: operands push one value, the prefix operators, the CHANGED mark, the IF
// marks and the FOR mark take none, a two-operand operator takes two and gives one, a call
// or the FOR step takes its count and gives one. An empty stream is an empty expression.
inline bool leaves_one_value(const std::vector<CDecodedToken>& tokens) {
    int depth = 0;
    for (const CDecodedToken& token : tokens) {
        switch (token.code) {
        case TokTag:
        case TokInteger:
        case TokReal:
        case TokText:
        case TokLabelledConstant:
        case TokMnemonic:
        case TokTagWithMnemonicIndex:
            ++depth;
            break;
        case TokChanged:
            if (depth < 1)
                return false;
            break;
        case TokNegate:
        case TokNot:
        case TokComplement:
        case TokIfCondition:
        case TokIfThen:
        case TokIfElse:
            if (depth < 1)
                return false;
            break;
        case TokFor:
            break;
        default:
            if (token.code == TokForStep || token.code >= TokCallBase) {
                if (token.count < 0 || depth < token.count)
                    return false;
                depth -= token.count - 1;
            } else {
                if (depth < 2)
                    return false;
                --depth;
            }
        }
    }
    return tokens.empty() || depth == 1;
}

// The codes of the tokens, in order.
inline std::vector<int> token_codes(const std::vector<CDecodedToken>& tokens) {
    std::vector<int> codes;
    for (const CDecodedToken& token : tokens)
        codes.push_back(token.code);
    return codes;
}

} // namespace test_support
