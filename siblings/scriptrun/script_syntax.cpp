// The script parser: lines into tokens, tokens into procedures, statements and
// expressions, then the names of every procedure resolved. The first error ends the
// parse with its line.
#include "siblings/scriptrun/script_syntax.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Expression = std::unique_ptr<CScriptExpression>;

// Turns script text into a module of procedures and statements whose names are bound to slots. The
// text is first cut into logical lines of tokens; Parser then walks the lines with a line index
// and a token position and builds statements and expression trees by recursive descent. Resolver
// runs after the whole text is read, because a procedure may be called above the place where it is
// written. An error travels as a CScriptFailure, and the code that handles a procedure adds its
// name as the exception passes.
char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
// From 0xC0 on, every code unit counts as a letter except the multiplication sign (0xD7) and the
// division sign (0xF7), so names may be written in other alphabets.
bool is_letter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
// 0xA0 is the no-break space, which text pasted from a document may hold. Line ends are not blanks
// here: split_lines takes them off first.
bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == 0xA0;
}

// Widens a message part byte by byte. The step through unsigned char keeps a byte above 127 from
// being sign-extended into a wrong code unit. `text` must not be null.
std::u16string to_u16(const char* text) {
    std::u16string out;
    for (; *text != 0; ++text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

// Leaves the procedure name empty, because the place of the error may not know it; name_procedure
// fills it in while the exception passes through Parser::parse or Resolver::within.
[[noreturn]] void fail(int32_t code, std::u16string description, int line) {
    throw CScriptFailure(CScriptError{code, std::move(description), line, {}});
}

// One token of a line. `kind` tells which fields count: `number` is set for a number and `text`
// for the other kinds. The spelling of an identifier is kept as written, so comparisons have to go
// through SameScriptName or is_word.
struct Token {
    enum class Kind { identifier, tag, number, text, symbol };
    Kind kind = Kind::symbol;
    std::u16string text; // identifier, tag (without "$"), symbol, text constant
    CScriptValue number;
    // Set when the constant held a doubled quote; parse_primary refuses such a constant.
    bool text_has_quote = false;
};

// One logical line: a physical line together with the lines that continue it. `number` is that of
// the first physical line, and errors in the continued part carry it too.
struct Line {
    int number = 0;
    std::vector<Token> tokens;
    // The first error met while splitting the line into tokens. The parser reports it when
    // it reaches the line, so that earlier lines are checked first and the error names
    // the procedure that holds the line.
    std::optional<CScriptError> error;
};

// Reads "$name" as the expression language takes a tag name: letters, digits, "_",
// ":", ".", "@", a bracketed part taken whole, and "->".
size_t scan_tag(std::u16string_view text, size_t at, int line, std::u16string& name) {
    // `at` is the index just after the "$", and the returned index is the first one behind the
    // name. For "$Tank[i].Level + 1" the name becomes "Tank[i].Level" and the scan stops at the
    // blank.
    size_t i = at;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (is_letter(c) || is_digit(c) || c == u'_' || c == u':' || c == u'.' || c == u'@') {
            ++i;
        } else if (c == u'[') {
            // The bracketed part ends at the first "]", so brackets do not nest. Because a missing
            // "]" fails here, parse_primary can rely on finding one after each "[".
            const size_t close = text.find(u']', i);
            if (close == std::u16string_view::npos)
                fail(script_error_code::syntax_error, u"Expected ']' in the tag name", line);
            i = close + 1;
        } else if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'>') {
            // "-" belongs to the name only together with ">". In "$a-1" the scan stops at the
            // minus, which then becomes an operator.
            i += 2;
        } else {
            break;
        }
    }
    if (i == at)
        fail(script_error_code::syntax_error, u"Expected a tag name after '$'", line);
    name.assign(text.substr(at, i - at));
    return i;
}

// Decimal, real and &H numbers as the language writes them: a decimal without a point
// or exponent in the 32-bit range is an integer, any other number a real; &H with up
// to four digits is a 16-bit value (so &HFFFF is -1), with more digits a 32-bit value.
size_t scan_number(std::u16string_view text, size_t at, int line, CScriptValue& value) {
    if (text[at] == u'&') {
        // The tokenizer comes here with "&" only when an "h" follows, so both characters can be
        // skipped unchecked.
        size_t i = at + 2;
        uint64_t number = 0;
        // isxdigit accepts only values that fit an unsigned char. Without the test for 128, the
        // code unit 0x0131 would be cut to 0x31 and pass as the digit 1.
        while (i < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i] < 128 ? text[i] : 0))) {
            const char16_t c = text[i];
            // For "&H1F" the value goes from 1 to 1 * 16 + 15 = 31.
            number =
                number * 16 + static_cast<uint64_t>(is_digit(c) ? c - u'0' : lower(c) - u'a' + 10);
            // Checked after each digit: the value before a step is at most 0xFFFFFFFF, so the
            // 64-bit sum cannot wrap however long the number is.
            if (number > 0xFFFFFFFFull)
                fail(script_error_code::overflow, u"Overflow in the number", line);
            ++i;
        }
        // Leading zeros count as digits. "&H0FFFF" therefore has five and stays 65535, while
        // "&HFFFF" has four and is read as a 16-bit value.
        const size_t digits = i - at - 2;
        if (digits == 0)
            fail(script_error_code::syntax_error, u"Expected hexadecimal digits after '&H'", line);
        bool long_form = false;
        // A closing "&" asks for the 32-bit reading: "&HFFFF&" is 65535 where "&HFFFF" is -1. It
        // belongs to the number and is not left over as a concatenation.
        if (i < text.size() && text[i] == u'&') {
            long_form = true;
            ++i;
        }
        int32_t result = static_cast<int32_t>(static_cast<uint32_t>(number));
        // Moves the upper half of the 16-bit range below zero: &H8000 is 32768 - 65536 = -32768,
        // while &H7FFF stays 32767.
        if (!long_form && digits <= 4 && number > 0x7FFF)
            result = static_cast<int32_t>(number) - 0x10000;
        value = CScriptValue::from_integer(result);
        return i;
    }
    size_t i = at;
    bool real = false;
    while (i < text.size() && is_digit(text[i]))
        ++i;
    if (i < text.size() && text[i] == u'.') {
        real = true;
        ++i;
        while (i < text.size() && is_digit(text[i]))
            ++i;
    }
    if (i < text.size() && lower(text[i]) == u'e') {
        // The exponent is looked at through `j`, and `i` moves only when a digit follows the "e"
        // and its optional sign. In "1e" the letter is left standing, and the check at the end of
        // the function refuses it.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (j < text.size() && is_digit(text[j])) {
            real = true;
            i = j;
            while (i < text.size() && is_digit(text[i]))
                ++i;
        }
    }
    // The range holds only digits, a point, "e" and a sign, so narrowing each code unit to char
    // loses nothing.
    std::string ascii;
    for (size_t k = at; k < i; ++k)
        ascii += static_cast<char>(text[k]);
    if (ascii == ".")
        fail(script_error_code::syntax_error, u"Expected a number", line);
    const double number = std::strtod(ascii.c_str(), nullptr);
    // 2147483647 is an integer and 2147483648 a real. The sign is a token of its own, so
    // "-2147483648" is a minus applied to a real.
    if (!real && number <= 2147483647.0)
        value = CScriptValue::from_integer(static_cast<int32_t>(number));
    else
        value = CScriptValue::from_real(number);
    // Refuses text such as "12ab", which would otherwise split silently into a number and a name.
    if (i < text.size() && (is_letter(text[i]) || text[i] == u'_'))
        fail(script_error_code::syntax_error, u"Expected the end of the number", line);
    return i;
}

// Splits one physical line into tokens; a ' starts a comment. Sets `continued` when
// the line ends with the continuation " _".
void tokenize(std::u16string_view text, int line, std::vector<Token>& tokens, bool& continued) {
    continued = false;
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        // The rest of the line is dropped together with any "_" at its end, so a comment cannot be
        // continued. A ' inside a text constant does not come here, because the branch for text
        // takes the constant whole.
        if (c == u'\'')
            return;
        Token token;
        if (is_letter(c)) {
            size_t j = i;
            while (j < text.size() && (is_letter(text[j]) || is_digit(text[j]) || text[j] == u'_'))
                ++j;
            token.kind = Token::Kind::identifier;
            token.text.assign(text.substr(i, j - i));
            i = j;
            // "Rem" starts a comment only as the first word of the logical line; behind other
            // tokens it is an ordinary identifier.
            if (SameScriptName(token.text, u"Rem") && tokens.empty())
                return;
        } else if (c == u'_') {
            // Only blanks or a comment may follow the "_". It also needs a blank after a name: in
            // "total_" the underscore is taken as part of the identifier and continues nothing.
            size_t j = i + 1;
            while (j < text.size() && is_blank(text[j]))
                ++j;
            if (j < text.size() && text[j] != u'\'')
                fail(script_error_code::syntax_error, u"Invalid character '_'", line);
            continued = true;
            return;
        } else if (c == u'$') {
            token.kind = Token::Kind::tag;
            i = scan_tag(text, i + 1, line, token.text);
        } else if (is_digit(c) || (c == u'.' && i + 1 < text.size() && is_digit(text[i + 1])) ||
                   (c == u'&' && i + 1 < text.size() && lower(text[i + 1]) == u'h')) {
            // "&" directly followed by "h" is taken as the start of a hexadecimal number, so
            // joining a name that begins with "h" needs a blank after the "&".
            token.kind = Token::Kind::number;
            i = scan_number(text, i, line, token.number);
        } else if (c == u'"') {
            token.kind = Token::Kind::text;
            size_t j = i + 1;
            for (;;) {
                if (j >= text.size())
                    fail(script_error_code::syntax_error, u"Unterminated string constant", line);
                if (text[j] == u'"') {
                    // Two quotes in a row stand for one inside the text, a single one ends it. The
                    // text "" right after the opening quote is thus its end when no further quote
                    // follows.
                    if (j + 1 < text.size() && text[j + 1] == u'"') {
                        token.text += u'"';
                        token.text_has_quote = true;
                        j += 2;
                        continue;
                    }
                    break;
                }
                token.text += text[j++];
            }
            i = j + 1;
        } else {
            static constexpr std::u16string_view two[] = {u"<>", u"<=", u">="};
            token.kind = Token::Kind::symbol;
            // Pairs are tried before single characters; otherwise "<=" would become "<" and "=",
            // which the comparison level cannot read. At the end of the line substr gives one
            // character, which matches no pair.
            for (std::u16string_view pair : two)
                if (text.substr(i, 2) == pair)
                    token.text.assign(pair);
            if (token.text.empty()) {
                // The list also holds characters that the parser refuses, such as "^" and "\", so
                // that the script gets a message about the operator instead of one about an
                // invalid character.
                if (std::u16string_view(u"+-*/\\^&=<>(),.").find(c) == std::u16string_view::npos) {
                    if (c == u':')
                        fail(script_error_code::not_supported,
                             u"The statement separator ':' is not supported; write one statement "
                             u"per line",
                             line);
                    fail(script_error_code::syntax_error,
                         u"Invalid character '" + std::u16string(1, c) + u"'", line);
                }
                token.text.assign(1, c);
            }
            i += token.text.size();
        }
        tokens.push_back(std::move(token));
    }
}

// Joins continued lines and drops those without tokens. A stored line therefore has a token or an
// error, and the parser can count on a first token once check_tokens has passed.
std::vector<Line> split_lines(std::u16string_view source) {
    std::vector<Line> lines;
    int number = 0;
    size_t start = 0;
    Line pending;
    bool open = false;
    // The test is <= because text that ends in a line feed has one more, empty line. That line
    // also closes a continuation left open just before it.
    while (start <= source.size()) {
        size_t end = source.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = source.size();
        std::u16string_view text = source.substr(start, end - start);
        // Takes the carriage return off a CR LF line end; left in place, it would be refused as an
        // invalid character.
        if (!text.empty() && text.back() == u'\r')
            text.remove_suffix(1);
        ++number;
        if (!open) {
            // Starts a new logical line. While `open` is set, the pending line keeps its number
            // and collects more tokens.
            pending = Line{};
            pending.number = number;
        }
        bool continued = false;
        try {
            tokenize(text, pending.number, pending.tokens, continued);
        } catch (const CScriptFailure& failure) {
            if (!pending.error)
                pending.error = failure.error();
            // An error closes the logical line, so the next physical line is read as one of its
            // own.
            continued = false;
        }
        open = continued;
        if (!open && (!pending.tokens.empty() || pending.error))
            lines.push_back(std::move(pending));
        if (end == source.size())
            break;
        start = end + 1;
    }
    // Reached with an open line when the text ends in "_" without a line feed. The tokens read so
    // far are still handed to the parser.
    if (open && !pending.tokens.empty())
        lines.push_back(std::move(pending));
    return lines;
}

// The test of the kind matters: the text constant "Then" and the tag $Then have the same text but
// are not the word.
bool is_word(const Token& token, std::u16string_view word) {
    return token.kind == Token::Kind::identifier && SameScriptName(token.text, word);
}
bool is_symbol(const Token& token, std::u16string_view symbol) {
    return token.kind == Token::Kind::symbol && token.text == symbol;
}

// Words that end or shape statements; an expression never takes one as a name.
bool is_reserved(std::u16string_view word) {
    // "Set" stands here and among the unsupported statements. At the start of a statement the
    // unsupported list is asked first and gives the more precise message; inside an expression
    // this list applies.
    static constexpr std::u16string_view words[] = {
        u"Then", u"To",  u"Step", u"Else",     u"ElseIf", u"End",  u"If",  u"For", u"Next",
        u"Dim",  u"Sub", u"Call", u"Exit",     u"And",    u"Or",   u"Not", u"Xor", u"Mod",
        u"Is",   u"Eqv", u"Imp",  u"Function", u"Const",  u"Each", u"In",  u"Set", u"New"};
    for (std::u16string_view reserved : words)
        if (SameScriptName(word, reserved))
            return true;
    return false;
}

// Words of the language that the engine does not run, with what the message calls them.
const char* unsupported_statement(std::u16string_view word) {
    static constexpr std::pair<std::u16string_view, const char*> words[] = {
        {u"Do", "Do loops"},
        {u"Loop", "Do loops"},
        {u"While", "While loops"},
        {u"Wend", "While loops"},
        {u"Select", "Select Case"},
        {u"Case", "Select Case"},
        {u"With", "With blocks"},
        {u"On", "On Error"},
        {u"Resume", "On Error"},
        {u"Set", "object assignment (Set)"},
        {u"ReDim", "arrays (ReDim)"},
        {u"Erase", "arrays (Erase)"},
        {u"Class", "classes"},
        {u"Property", "properties"},
        {u"GoTo", "GoTo"},
        {u"Randomize", "Randomize"},
        {u"Execute", "Execute"},
        {u"ExecuteGlobal", "ExecuteGlobal"},
        {u"Stop", "Stop"},
        {u"Private", nullptr},
        {u"Public", nullptr}};
    // "Private" and "Public" give null, the same answer as an unlisted word, so
    // parse_simple_statement goes on and handles them as declarations.
    for (const auto& [name, what] : words)
        if (SameScriptName(word, name))
            return what;
    return nullptr;
}

// The cursor is a pair: line_index_ picks the logical line and position_ the token in the loaded
// copy of it. A statement parser leaves line_index_ on the last line of its statement, and the
// loop that called it moves on. Expressions stay within one line. The first error leaves as an
// exception, and the parser is not used after it.
class Parser {
public:
    // The tokens hold copies, so `source` is needed only while the lines are split. `is_function`
    // is kept by reference and has to outlive the parser.
    Parser(std::u16string_view source, const CScriptFunctionCheck& is_function)
        : lines_(split_lines(source)), is_function_(is_function) {}

    CScriptModule parse();

private:
    // ---- lines and tokens
    bool more_lines() const { return line_index_ < lines_.size(); }
    // Valid only while more_lines() holds, since the index is not checked.
    const Line& current_line() const { return lines_[line_index_]; }
    int line_number() const {
        return line_index_ < lines_.size() ? lines_[line_index_].number
                                           : (lines_.empty() ? 1 : lines_.back().number);
    }
    // Bounded by end_ and not by the size of tokens_, because the one-line If moves end_ to hide
    // its Else part. Null means that the statement has no such token. The pointer is valid until
    // the next start_line.
    const Token* peek(size_t offset = 0) const {
        return position_ + offset < end_ ? &tokens_[position_ + offset] : nullptr;
    }
    bool at_end() const { return position_ >= end_; }
    bool next_is_word(std::u16string_view word, size_t offset = 0) const {
        const Token* token = peek(offset);
        return token != nullptr && is_word(*token, word);
    }
    bool next_is_symbol(std::u16string_view symbol) const {
        const Token* token = peek();
        return token != nullptr && is_symbol(*token, symbol);
    }
    // Throws the error of the current line's tokens, when it had one.
    void check_tokens() const {
        if (current_line().error)
            throw CScriptFailure(*current_line().error);
    }
    // Loads the current line into the token cursor. It has to run after line_index_ moves and
    // before the next token is read, or the cursor would still walk the old line.
    void start_line() {
        check_tokens();
        tokens_ = current_line().tokens;
        position_ = 0;
        end_ = tokens_.size();
        line_ = current_line().number;
    }
    // Uses the line loaded last. Code that finds an error on a line it has only looked at has to
    // set line_ first.
    [[noreturn]] void fail_here(int32_t code, std::u16string text) const {
        fail(code, std::move(text), line_);
    }
    void expect_word(std::u16string_view word) {
        if (!next_is_word(word))
            fail_here(script_error_code::syntax_error, u"Expected '" + std::u16string(word) + u"'");
        ++position_;
    }
    void expect_symbol(std::u16string_view symbol) {
        if (!next_is_symbol(symbol))
            fail_here(script_error_code::syntax_error,
                      u"Expected '" + std::u16string(symbol) + u"'");
        ++position_;
    }
    void expect_end() {
        if (!at_end())
            fail_here(script_error_code::syntax_error, u"Expected the end of the statement");
    }
    // `what` completes the sentence "Expected ..." and brings its own article. The name is
    // returned as a copy, because a reference into tokens_ would dangle after the next start_line.
    std::u16string expect_identifier(const char16_t* what) {
        const Token* token = peek();
        if (token == nullptr || token->kind != Token::Kind::identifier || is_reserved(token->text))
            fail_here(script_error_code::syntax_error, std::u16string(u"Expected ") + what);
        ++position_;
        return token->text;
    }

    // ---- blocks and statements
    void parse_procedure(CScriptModule& module);
    // Statements up to a line that starts with one of the ending words; the ending line
    // stays current and is returned in `ending`.
    std::vector<CScriptStatement> parse_block(std::initializer_list<std::u16string_view> endings,
                                              std::u16string& ending);
    bool line_ends_block(std::initializer_list<std::u16string_view> endings,
                         std::u16string& ending);
    void parse_statement_line(std::vector<CScriptStatement>& out);
    void parse_simple_statement(std::vector<CScriptStatement>& out);
    void parse_if(std::vector<CScriptStatement>& out);
    void parse_for(std::vector<CScriptStatement>& out);
    void parse_declaration(bool is_const, std::vector<CScriptStatement>& out);
    std::vector<Expression> parse_arguments_until_end();
    // One or more expressions separated by commas.
    void parse_argument_list(std::vector<Expression>& into);
    // A name followed by "." is an object's member, which the engine does not run.
    void refuse_member(const std::u16string& name) const {
        if (next_is_symbol(u"."))
            fail_here(script_error_code::not_supported,
                      u"Objects and their members ('" + name + u".') are not supported");
    }

    // ---- expressions
    // Bounds the nesting of brackets, prefix operators and blocks, so that no text can
    // exhaust the stack of the parser or of the engine that runs it.
    static constexpr int max_nesting = 100;
    // Counts one level for as long as the object lives, so each return path lowers the count
    // again. Copies are forbidden because each would lower it once more.
    struct Nesting {
        explicit Nesting(Parser& parser) : parser_(parser) {
            if (++parser_.nesting_ > max_nesting)
                parser_.fail_here(script_error_code::syntax_error,
                                  u"The statement is nested too deeply");
        }
        ~Nesting() { --parser_.nesting_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        Parser& parser_;
    };
    // Brackets, arguments and blocks draw on the same count. Inside 40 nested blocks an expression
    // has 60 levels left, and the outermost expression itself takes the first of them.
    Expression parse_expression() {
        const Nesting nesting(*this);
        return parse_xor();
    }
    Expression parse_xor();
    Expression parse_or();
    Expression parse_and();
    Expression parse_not();
    Expression parse_compare();
    Expression parse_concat();
    Expression parse_add();
    Expression parse_multiply();
    using Operand = Expression (Parser::*)();
    // A left-associative level of one operator (a word, or a symbol), stored as `op`.
    Expression parse_chain(std::u16string_view word, std::u16string_view symbol, const char16_t* op,
                           Operand operand);
    // The left-associative levels of "+ -" and "* /"; Mod and "\" are refused at both.
    Expression parse_arithmetic(std::u16string_view first, std::u16string_view second,
                                Operand operand);
    Expression parse_unary();
    Expression parse_primary();
    Expression binary(std::u16string op, Expression left, Expression right) const;
    // Settles the node's depth from its operands. A chain of operators is a tree as deep
    // as it is long, and each level a bracket of the text the expression compiler takes
    // (which takes 128 at most): a deeper one is refused here, with its line.
    static constexpr int max_expression_depth = 120;
    void settle_depth(CScriptExpression& node) const;

    std::vector<Line> lines_;
    // The current logical line. It is not moved by token functions, only by the code that handles
    // blocks.
    size_t line_index_ = 0;
    std::vector<Token> tokens_;
    size_t position_ = 0;
    // One past the last token the statement may read: the line's token count, or the position of
    // Else while the Then part of a one-line If is parsed.
    size_t end_ = 0;
    // The line put on new nodes and errors. It changes with start_line, so code that needs the
    // line where a block began saves it first.
    int line_ = 0;
    // Dim and Const names of the block being read (the procedure's, or the top level's).
    std::vector<std::pair<std::u16string, int>>* declared_ = nullptr;
    bool in_procedure_ = false;
    // Set together with in_procedure_ for a Function; "Exit Sub" and "Exit Function" are told
    // apart by it.
    bool in_function_ = false;
    // The number of For blocks open around the current line; "Exit For" needs at least one.
    // Procedures cannot start inside a block, so it is 0 when one begins.
    int for_depth_ = 0;
    int nesting_ = 0;
    // The procedure being read, once its name is known (named by its errors).
    std::u16string procedure_name_;
    // Copied into the module once the whole text is parsed and before names are resolved, so it
    // governs the entire script.
    bool option_explicit_ = false;
    const CScriptFunctionCheck& is_function_;
};

Expression make(CScriptExpression::Kind kind, int line) {
    auto expression = std::make_unique<CScriptExpression>();
    expression->kind = kind;
    expression->line = line;
    return expression;
}

// Needs the operands in place and their depths settled, which building from the leaves up ensures.
// Operands of depth 3 and 1 give a node of depth 4. Only the direct operands are read, so a long
// chain costs no repeated walks.
void Parser::settle_depth(CScriptExpression& node) const {
    int deepest = 0;
    for (const Expression& operand : node.operands)
        deepest = std::max(deepest, operand->depth);
    node.depth = deepest + 1;
    if (node.depth > max_expression_depth)
        fail_here(script_error_code::syntax_error, u"The statement is nested too deeply");
}

// Takes both operands over and records the line loaded at the time. `op` is taken by value, so the
// node does not depend on the token it came from.
Expression Parser::binary(std::u16string op, Expression left, Expression right) const {
    Expression node = make(CScriptExpression::Kind::binary, line_);
    node->op = std::move(op);
    node->operands.push_back(std::move(left));
    node->operands.push_back(std::move(right));
    settle_depth(*node);
    return node;
}

// The loosest level of the language handled here; the levels below are Or, And, Not, comparison,
// "&", "+ -", "* /" and the unary signs. "a Or b Xor c" becomes (a Or b) Xor c.
Expression Parser::parse_xor() {
    Expression left = parse_or();
    for (;;) {
        // Eqv and Imp bind more loosely still, so an expression has been read up to them when they
        // show up here, and they can be named in the message.
        if (next_is_word(u"Eqv") || next_is_word(u"Imp"))
            fail_here(script_error_code::not_supported,
                      u"The operator '" + peek()->text + u"' is not supported");
        if (!next_is_word(u"Xor"))
            return left;
        ++position_;
        left = binary(u"XOR", std::move(left), parse_or());
    }
}

// Just one of `word` and `symbol` is given, and an empty `word` selects the symbol. Each round
// makes the tree so far the left operand: "a & b & c" becomes (a & b) & c.
Expression Parser::parse_chain(std::u16string_view word, std::u16string_view symbol,
                               const char16_t* op, Operand operand) {
    Expression left = (this->*operand)();
    while (word.empty() ? next_is_symbol(symbol) : next_is_word(word)) {
        ++position_;
        left = binary(op, std::move(left), (this->*operand)());
    }
    return left;
}

Expression Parser::parse_or() {
    return parse_chain(u"Or", {}, u"OR", &Parser::parse_and);
}

Expression Parser::parse_and() {
    return parse_chain(u"And", {}, u"AND", &Parser::parse_not);
}

// Binds more loosely than a comparison: "Not a = b" is Not (a = b). On the right side of a
// comparison the word is not reached by this level, so "a = Not b" needs brackets.
Expression Parser::parse_not() {
    if (!next_is_word(u"Not"))
        return parse_compare();
    // "Not Not a" calls this method again without passing parse_expression, so it has to count its
    // own nesting.
    const Nesting nesting(*this);
    ++position_;
    Expression node = make(CScriptExpression::Kind::unary, line_);
    node->op = u"NOT";
    node->operands.push_back(parse_not());
    settle_depth(*node);
    return node;
}

// Comparisons chain from the left: "a = b = c" is (a = b) = c. In "x = a = b" the statement parser
// has already taken the first "=" as the assignment, and the second one is compared here.
Expression Parser::parse_compare() {
    Expression left = parse_concat();
    for (;;) {
        if (next_is_word(u"Is"))
            fail_here(script_error_code::not_supported, u"The operator 'Is' is not supported");
        const Token* token = peek();
        if (token == nullptr || token->kind != Token::Kind::symbol)
            return left;
        const std::u16string& op = token->text;
        if (op != u"=" && op != u"<>" && op != u"<" && op != u">" && op != u"<=" && op != u">=")
            return left;
        // Copied before the position moves on, as `op` refers to text inside the token.
        std::u16string taken = op;
        ++position_;
        left = binary(taken, std::move(left), parse_concat());
    }
}

// Looser than addition, so "n" & 1 + 2 joins the text with 3.
Expression Parser::parse_concat() {
    return parse_chain({}, u"&", u"&", &Parser::parse_add);
}

// Used for both arithmetic levels, with `operand` as the next tighter one. It groups from the
// left: "8 - 3 - 2" is (8 - 3) - 2 = 3, not 7.
Expression Parser::parse_arithmetic(std::u16string_view first, std::u16string_view second,
                                    Operand operand) {
    Expression left = (this->*operand)();
    for (;;) {
        if (next_is_word(u"Mod"))
            fail_here(script_error_code::not_supported, u"The operator 'Mod' is not supported");
        if (next_is_symbol(u"\\"))
            fail_here(script_error_code::not_supported,
                      u"The integer division '\\' is not supported");
        if (!next_is_symbol(first) && !next_is_symbol(second))
            return left;
        std::u16string op = peek()->text;
        ++position_;
        left = binary(op, std::move(left), (this->*operand)());
    }
}

Expression Parser::parse_add() {
    return parse_arithmetic(u"+", u"-", &Parser::parse_multiply);
}

Expression Parser::parse_multiply() {
    return parse_arithmetic(u"*", u"/", &Parser::parse_unary);
}

// The signs bind tighter than "*" and "/", and since the operand of those is read here, "2 * -3"
// needs no brackets. Repeated signs recurse, each counted as a nesting level.
Expression Parser::parse_unary() {
    if (next_is_symbol(u"-") || next_is_symbol(u"+")) {
        const Nesting nesting(*this);
        const bool minus = peek()->text == u"-";
        ++position_;
        Expression operand = parse_unary();
        // A leading plus leaves no node behind; only the minus changes the tree.
        if (!minus)
            return operand;
        Expression node = make(CScriptExpression::Kind::unary, line_);
        node->op = u"-";
        node->operands.push_back(std::move(operand));
        settle_depth(*node);
        return node;
    }
    Expression operand = parse_primary();
    // Looked for right behind the operand, so the power sign gets its own message and not one
    // about an unexpected token.
    if (next_is_symbol(u"^"))
        fail_here(script_error_code::not_supported, u"The power operator '^' is not supported");
    return operand;
}

Expression Parser::parse_primary() {
    const Token* token = peek();
    if (token == nullptr)
        fail_here(script_error_code::syntax_error, u"Expected an expression");
    // The token is consumed before it is examined. `token` stays valid through the nested calls
    // below because an expression does not load another line.
    ++position_;
    switch (token->kind) {
    case Token::Kind::number: {
        Expression node = make(CScriptExpression::Kind::literal, line_);
        node->literal = token->number;
        return node;
    }
    case Token::Kind::text: {
        // tokenize has already merged the doubled quotes, so the flag is what tells that the
        // constant held one.
        if (token->text_has_quote)
            fail_here(script_error_code::not_supported,
                      u"A text constant holding a double quote is not supported");
        Expression node = make(CScriptExpression::Kind::literal, line_);
        node->literal = CScriptValue::from_text(token->text);
        return node;
    }
    case Token::Kind::tag: {
        Expression node = make(CScriptExpression::Kind::tag, line_);
        const std::u16string& name = token->text;
        // Splits the name at its first bracket pair: "Tank[i].Level" gives the head "Tank", the
        // index "i" and the tail ".Level". A later pair stays in the tail as text, as in
        // "a[1].b[2]" with the tail ".b[2]".
        const size_t open = name.find(u'[');
        if (open == std::u16string::npos) {
            node->tag_head = name;
        } else {
            const size_t close = name.find(u']', open);
            node->tag_head = name.substr(0, open);
            node->tag_index = name.substr(open + 1, close - open - 1);
            node->tag_tail = name.substr(close + 1);
            node->tag_has_index = true;
        }
        return node;
    }
    case Token::Kind::symbol:
        if (token->text == u"(") {
            // Brackets leave no node of their own: the inner tree already holds the grouping, and
            // "(a)" is the same node as "a".
            Expression inner = parse_expression();
            expect_symbol(u")");
            return inner;
        }
        fail_here(script_error_code::syntax_error,
                  u"Expected an expression before '" + token->text + u"'");
    case Token::Kind::identifier:
        break;
    }
    const std::u16string& word = token->text;
    if (SameScriptName(word, u"True") || SameScriptName(word, u"False")) {
        Expression node = make(CScriptExpression::Kind::literal, line_);
        // True is 1 and not -1, the same value from_variant gives a Boolean argument.
        node->literal = CScriptValue::from_integer(SameScriptName(word, u"True") ? 1 : 0);
        return node;
    }
    if (SameScriptName(word, u"Empty") || SameScriptName(word, u"Null") ||
        SameScriptName(word, u"Nothing"))
        fail_here(script_error_code::not_supported, u"'" + word + u"' is not supported");
    if (is_reserved(word))
        fail_here(script_error_code::syntax_error,
                  u"Expected an expression before '" + word + u"'");
    refuse_member(word);
    Expression node = make(CScriptExpression::Kind::name, line_);
    // A name without brackets stays a plain name here. Whether it is a variable or a Function
    // called without arguments can be told only when all procedures are known, so Resolver
    // decides.
    node->name = word;
    if (next_is_symbol(u"(")) {
        ++position_;
        // Arrays do not exist in this language subset, so a name followed by "(" is read as a
        // call. Resolver gives the message about arrays when the name turns out to be a variable.
        node->kind = CScriptExpression::Kind::call;
        node->has_parentheses = true;
        if (!next_is_symbol(u")"))
            parse_argument_list(node->operands);
        expect_symbol(u")");
        // Runs after the arguments are in, since the depth of a call comes from the deepest of
        // them; without arguments it is 1.
        settle_depth(*node);
    }
    return node;
}

// Arguments cannot be left out: in "a,,b" or after a closing comma, parse_expression finds no
// operand and fails.
void Parser::parse_argument_list(std::vector<Expression>& into) {
    for (;;) {
        into.push_back(parse_expression());
        if (!next_is_symbol(u","))
            return;
        ++position_;
    }
}

std::vector<Expression> Parser::parse_arguments_until_end() {
    std::vector<Expression> arguments;
    if (at_end())
        return arguments;
    parse_argument_list(arguments);
    expect_end();
    return arguments;
}

// Only looks at the current line: it reads the stored tokens and leaves the token cursor alone, so
// the caller has to run start_line before it parses the ending. Returns false for an ordinary
// statement and throws for an ending that fits no open block.
bool Parser::line_ends_block(std::initializer_list<std::u16string_view> endings,
                             std::u16string& ending) {
    // A line that could not be split has an incomplete token list, so its error has to come out
    // before the tokens are judged.
    check_tokens();
    const std::vector<Token>& tokens = current_line().tokens;
    if (tokens.empty() || tokens[0].kind != Token::Kind::identifier)
        return false;
    std::u16string first = tokens[0].text;
    std::u16string word;
    // Joins "End" and the next word with one blank, so the spacing in the script does not matter.
    // A bare "End" matches no ending and is later refused as an unexpected word.
    if (SameScriptName(first, u"End") && tokens.size() > 1 &&
        tokens[1].kind == Token::Kind::identifier)
        word = u"End " + tokens[1].text;
    else
        word = first;
    for (std::u16string_view candidate : endings) {
        if (SameScriptName(word, candidate)) {
            // Stores the spelling of the list and not that of the script, which lets the callers
            // compare `ending` with == although the script may say "end if".
            ending.assign(candidate);
            return true;
        }
    }
    // An ending that belongs to no open block is an error at once.
    static constexpr std::u16string_view all[] = {u"End If", u"ElseIf",  u"Else",
                                                  u"Next",   u"End Sub", u"End Function"};
    // Only endings the caller did not ask for get this far, such as "Next" directly inside an If
    // block.
    for (std::u16string_view candidate : all) {
        if (SameScriptName(word, candidate)) {
            // The line was not loaded with start_line, so line_ still holds an earlier one and has
            // to be set for the message.
            line_ = current_line().number;
            if (candidate == u"Next")
                fail_here(script_error_code::block_mismatch, u"'Next' without 'For'");
            if (candidate == u"End Sub" || candidate == u"End Function")
                fail_here(script_error_code::block_mismatch,
                          u"'" + std::u16string(candidate) +
                              u"' without a matching procedure start");
            fail_here(script_error_code::block_mismatch,
                      u"'" + std::u16string(candidate) + u"' without 'If'");
        }
    }
    return false;
}

// Nested blocks come back here through parse_if and parse_for, each with its own endings. The
// ending line is left current, because the caller has to check the rest of it.
std::vector<CScriptStatement>
Parser::parse_block(std::initializer_list<std::u16string_view> endings, std::u16string& ending) {
    const Nesting nesting(*this);
    std::vector<CScriptStatement> statements;
    while (more_lines()) {
        if (line_ends_block(endings, ending))
            return statements;
        parse_statement_line(statements);
        // The statement leaves its last line current: for a block that is its "End If" or "Next",
        // for others the line itself. One step is right in both cases.
        ++line_index_;
    }
    // An empty `ending` tells the caller that the text ran out. It has to be cleared because
    // parse_if passes the same string again, and an old "Else" in it would look like a new ending.
    ending.clear();
    return statements;
}

void Parser::parse_statement_line(std::vector<CScriptStatement>& out) {
    start_line();
    // If and For check the end of their lines themselves. When they return, the cursor may stand
    // on the closing line, so the expect_end at the bottom is not for them.
    if (next_is_word(u"If")) {
        parse_if(out);
        return;
    }
    if (next_is_word(u"For")) {
        parse_for(out);
        return;
    }
    // Parser::parse picks out procedures at the top level before it comes here, so a procedure
    // start seen at this point lies inside a block or another procedure.
    if (next_is_word(u"Sub") || next_is_word(u"Function") ||
        ((next_is_word(u"Public") || next_is_word(u"Private")) &&
         (next_is_word(u"Sub", 1) || next_is_word(u"Function", 1))))
        fail_here(script_error_code::block_mismatch,
                  u"A procedure cannot start inside another block");
    parse_simple_statement(out);
    expect_end();
}

// Reads the names after Dim, Const, Public or Private. Names go to the list of the procedure or of
// the top level, whichever declared_ points to, even when the line stands inside an If or For:
// blocks have no scope of their own.
void Parser::parse_declaration(bool is_const, std::vector<CScriptStatement>& out) {
    for (;;) {
        std::u16string name = expect_identifier(u"a variable name");
        if (!is_const && next_is_symbol(u"("))
            fail_here(script_error_code::not_supported,
                      u"Arrays are not supported ('" + name + u"')");
        declared_->emplace_back(name, line_);
        // A constant is also an assignment at the place where it stands, marked so that Resolver
        // lets this one through. "Const a = 1, b = 2" adds two statements; Dim adds none.
        if (is_const) {
            expect_symbol(u"=");
            CScriptStatement statement;
            statement.kind = CScriptStatement::Kind::assign;
            statement.defines_constant = true;
            statement.line = line_;
            statement.target = make(CScriptExpression::Kind::name, line_);
            statement.target->name = name;
            statement.value = parse_expression();
            out.push_back(std::move(statement));
        }
        if (!next_is_symbol(u","))
            return;
        ++position_;
    }
}

// Reads one statement that fits on a line and leaves the check for leftover tokens to the caller,
// because the one-line If uses it for its Then and Else parts. If and For are not handled here and
// end at the check for reserved words.
void Parser::parse_simple_statement(std::vector<CScriptStatement>& out) {
    const Token* first = peek();
    if (first == nullptr)
        fail_here(script_error_code::syntax_error, u"Expected a statement");
    CScriptStatement statement;
    statement.line = line_;
    if (first->kind == Token::Kind::tag) {
        statement.kind = CScriptStatement::Kind::assign_tag;
        // Goes through parse_primary so that a tag is split into head, index and tail in the same
        // way as one that is read.
        statement.target = parse_primary();
        expect_symbol(u"=");
        statement.value = parse_expression();
        out.push_back(std::move(statement));
        return;
    }
    if (first->kind != Token::Kind::identifier)
        fail_here(script_error_code::syntax_error, u"Expected a statement");
    // A copy, since the word is still needed for messages and nodes after the cursor has moved on.
    const std::u16string word = first->text;
    if (SameScriptName(word, u"Dim")) {
        ++position_;
        parse_declaration(false, out);
        return;
    }
    if (SameScriptName(word, u"Const")) {
        ++position_;
        parse_declaration(true, out);
        return;
    }
    if (SameScriptName(word, u"Option")) {
        ++position_;
        expect_word(u"Explicit");
        if (in_procedure_)
            fail_here(script_error_code::syntax_error,
                      u"'Option Explicit' belongs before every procedure");
        option_explicit_ = true;
        return;
    }
    if (SameScriptName(word, u"Exit")) {
        ++position_;
        // Each form is accepted only where it has something to leave: "Exit Sub" not in a
        // Function, "Exit For" only inside a For. Whatever does not fit falls through to the
        // error.
        if (next_is_word(u"Sub") && in_procedure_ && !in_function_)
            statement.kind = CScriptStatement::Kind::exit_sub;
        else if (next_is_word(u"Function") && in_function_)
            statement.kind = CScriptStatement::Kind::exit_function;
        else if (next_is_word(u"For") && for_depth_ > 0)
            statement.kind = CScriptStatement::Kind::exit_for;
        else
            fail_here(script_error_code::syntax_error, u"Invalid 'Exit' statement");
        ++position_;
        out.push_back(std::move(statement));
        return;
    }
    if (SameScriptName(word, u"Err")) {
        ++position_;
        expect_symbol(u".");
        if (!next_is_word(u"Raise"))
            fail_here(script_error_code::not_supported,
                      u"Only 'Err.Raise' of the Err object is supported");
        ++position_;
        statement.kind = CScriptStatement::Kind::raise;
        const bool parenthesised = next_is_symbol(u"(");
        if (parenthesised)
            ++position_;
        parse_argument_list(statement.arguments);
        if (parenthesised)
            expect_symbol(u")");
        if (statement.arguments.size() > 3)
            fail_here(script_error_code::wrong_argument_count,
                      u"Wrong number of arguments: 'Err.Raise'");
        out.push_back(std::move(statement));
        return;
    }
    // Asked before the declarations and the reserved words, so that "Set" or "Do" is named as a
    // missing feature and not as a syntax error.
    if (const char* what = unsupported_statement(word)) {
        std::u16string text = u"'" + word + u"' is not supported (" + to_u16(what) + u")";
        fail_here(script_error_code::not_supported, text);
    }
    if (SameScriptName(word, u"Public") || SameScriptName(word, u"Private")) {
        if (in_procedure_)
            fail_here(script_error_code::syntax_error,
                      u"'" + word + u"' is not allowed inside a procedure");
        ++position_;
        parse_declaration(false, out);
        return;
    }
    if (SameScriptName(word, u"Call")) {
        ++position_;
        statement.kind = CScriptStatement::Kind::call;
        const std::u16string name = expect_identifier(u"a procedure name");
        refuse_member(name);
        // The call node is built here by hand and not by parse_primary, because after Call the
        // argument list may be absent but must stand in brackets when present.
        statement.value = make(CScriptExpression::Kind::call, line_);
        statement.value->name = name;
        if (next_is_symbol(u"(")) {
            ++position_;
            statement.value->has_parentheses = true;
            if (!next_is_symbol(u")"))
                parse_argument_list(statement.value->operands);
            expect_symbol(u")");
        }
        out.push_back(std::move(statement));
        return;
    }
    if (is_reserved(word))
        fail_here(script_error_code::syntax_error, u"Unexpected '" + word + u"'");
    ++position_;
    refuse_member(word);
    // At the start of a statement "=" after a name is an assignment; a comparison can only stand
    // further right.
    if (next_is_symbol(u"=")) {
        ++position_;
        statement.kind = CScriptStatement::Kind::assign;
        statement.target = make(CScriptExpression::Kind::name, line_);
        statement.target->name = word;
        statement.value = parse_expression();
        out.push_back(std::move(statement));
        return;
    }
    // A call statement: "Name", "Name a, b" or "Name(a)".
    statement.kind = CScriptStatement::Kind::call;
    statement.value = make(CScriptExpression::Kind::call, line_);
    statement.value->name = word;
    statement.value->has_parentheses = true;
    // "Name(a)" is a call with its argument list unless more follows, as in
    // "Name (a) + 1, b", whose first argument starts with the parenthesis.
    const size_t arguments_start = position_;
    if (next_is_symbol(u"(")) {
        // Steps back to the name so that parse_primary can read "Name(a)" as one call. If tokens
        // are left over, that reading is dropped and the cursor returns to the bracket. For "Name
        // (a) + 1, b" the second reading gives the two arguments (a) + 1 and b.
        --position_;
        Expression call = parse_primary();
        if (at_end()) {
            statement.value = std::move(call);
            out.push_back(std::move(statement));
            return;
        }
        position_ = arguments_start;
    }
    // Gives an empty list for a bare "Name", which calls the procedure without arguments.
    statement.value->operands = parse_arguments_until_end();
    out.push_back(std::move(statement));
}

// Fills two parallel lists: bodies[i] belongs to conditions[i], the first pair being the If and
// each further one an ElseIf. The Else part is kept apart in else_body, with has_else telling an
// empty Else from none.
void Parser::parse_if(std::vector<CScriptStatement>& out) {
    CScriptStatement statement;
    statement.kind = CScriptStatement::Kind::if_block;
    statement.line = line_;
    ++position_;
    statement.conditions.push_back(parse_expression());
    expect_word(u"Then");
    if (!at_end()) {
        // One-line form: If c Then statement [Else statement].
        size_t else_at = position_;
        // The first Else belongs to this If, since a second If cannot stand on the same line:
        // parse_simple_statement refuses it.
        while (else_at < end_ && !is_word(tokens_[else_at], u"Else"))
            ++else_at;
        const size_t line_end = end_;
        std::vector<CScriptStatement> then_body;
        // Hides Else and what follows, so the Then statement sees the end of its input there.
        // Without this, a call such as "Log a" would try to read Else as part of its arguments.
        end_ = else_at;
        parse_simple_statement(then_body);
        expect_end();
        statement.bodies.push_back(std::move(then_body));
        if (else_at < line_end) {
            position_ = else_at + 1;
            end_ = line_end;
            statement.has_else = true;
            parse_simple_statement(statement.else_body);
            expect_end();
        }
        // Gives the cursor the whole line back; after the Else part, or without one, position_
        // already stands at its end.
        end_ = line_end;
        out.push_back(std::move(statement));
        return;
    }
    // Saved because line_ moves on with the body; a missing "End If" is reported at the If that
    // lacks it and not at the end of the script.
    const int if_line = line_;
    ++line_index_;
    std::u16string ending;
    statement.bodies.push_back(parse_block({u"ElseIf", u"Else", u"End If"}, ending));
    for (;;) {
        if (ending.empty())
            fail(script_error_code::block_mismatch, u"Expected 'End If'", if_line);
        // parse_block has only looked at the ending line, so it is loaded here before its
        // condition or closing words are read.
        start_line();
        if (ending == u"ElseIf") {
            if (statement.has_else)
                fail_here(script_error_code::block_mismatch, u"'ElseIf' after 'Else'");
            ++position_;
            statement.conditions.push_back(parse_expression());
            expect_word(u"Then");
            expect_end();
            ++line_index_;
            statement.bodies.push_back(parse_block({u"ElseIf", u"Else", u"End If"}, ending));
            continue;
        }
        if (ending == u"Else") {
            if (statement.has_else)
                fail_here(script_error_code::block_mismatch, u"'Else' without 'If'");
            ++position_;
            expect_end();
            statement.has_else = true;
            ++line_index_;
            // ElseIf and Else stay among the endings even after Else, so a second one comes back
            // to this loop and gets the message that fits.
            statement.else_body = parse_block({u"ElseIf", u"Else", u"End If"}, ending);
            continue;
        }
        // Steps over "End" and "If", which are two tokens. The line stays current, and the loop
        // that called moves past it.
        position_ += 2;
        expect_end();
        break;
    }
    out.push_back(std::move(statement));
}

void Parser::parse_for(std::vector<CScriptStatement>& out) {
    CScriptStatement statement;
    statement.kind = CScriptStatement::Kind::for_loop;
    statement.line = line_;
    ++position_;
    if (next_is_word(u"Each"))
        fail_here(script_error_code::not_supported, u"'For Each' is not supported");
    const std::u16string name = expect_identifier(u"the loop variable");
    statement.target = make(CScriptExpression::Kind::name, line_);
    statement.target->name = name;
    expect_symbol(u"=");
    // The expression ends by itself at "To", which is no operator on any level; the same holds for
    // "Step" after the end value.
    statement.start = parse_expression();
    expect_word(u"To");
    statement.end = parse_expression();
    // Without "Step" the pointer stays null, and code that walks the loop has to test it, as
    // resolve_block does.
    if (next_is_word(u"Step")) {
        ++position_;
        statement.step = parse_expression();
    }
    expect_end();
    const int for_line = line_;
    ++line_index_;
    // Raised only around the body, so that "Exit For" is accepted there and refused again after
    // "Next".
    ++for_depth_;
    std::u16string ending;
    statement.body = parse_block({u"Next"}, ending);
    --for_depth_;
    // The text ended before "Next". The saved line names the For, since line_ has moved through
    // the body.
    if (ending.empty())
        fail(script_error_code::block_mismatch, u"Expected 'Next'", for_line);
    start_line();
    ++position_;
    // The name after "Next" is optional, but when given it has to be the variable of this loop.
    // This catches crossed loops such as "For i", "For j", "Next i".
    if (!at_end()) {
        const std::u16string next_name = expect_identifier(u"the loop variable");
        if (!SameScriptName(next_name, name))
            fail_here(script_error_code::block_mismatch,
                      u"'Next " + next_name + u"' does not close 'For " + name + u"'");
    }
    expect_end();
    out.push_back(std::move(statement));
}

// Called with the current line at the procedure's header and returns with it at the closing line.
// The header alone does not enter the procedure into the module; that happens once the whole body
// has been parsed.
void Parser::parse_procedure(CScriptModule& module) {
    start_line();
    if (next_is_word(u"Public") || next_is_word(u"Private"))
        ++position_;
    CScriptProcedure procedure;
    procedure.is_function = next_is_word(u"Function");
    procedure.line = line_;
    ++position_;
    procedure.name = expect_identifier(u"a procedure name");
    // Set as soon as it is known, so that an error in the parameter list or the body carries the
    // procedure's name.
    procedure_name_ = procedure.name;
    if (next_is_symbol(u"(")) {
        ++position_;
        if (!next_is_symbol(u")")) {
            for (;;) {
                CScriptParameter parameter;
                // "ByVal" matters to Resolver: a parameter without it cannot be assigned in the
                // body.
                if (next_is_word(u"ByVal")) {
                    parameter.by_value = true;
                    ++position_;
                } else if (next_is_word(u"ByRef")) {
                    ++position_;
                } else if (next_is_word(u"Optional") || next_is_word(u"ParamArray")) {
                    fail_here(script_error_code::not_supported,
                              u"'" + peek()->text + u"' parameters are not supported");
                }
                parameter.name = expect_identifier(u"a parameter name");
                if (next_is_symbol(u"("))
                    fail_here(script_error_code::not_supported,
                              u"Array parameters are not supported");
                procedure.parameters.push_back(std::move(parameter));
                if (!next_is_symbol(u","))
                    break;
                ++position_;
            }
        }
        expect_symbol(u")");
    }
    expect_end();
    const std::u16string expected = procedure.is_function ? u"End Function" : u"End Sub";
    in_procedure_ = true;
    in_function_ = procedure.is_function;
    // Points into the local `procedure` and is good until that is moved into the module.
    // Parser::parse sets the pointer anew before it reads a top-level statement.
    declared_ = &procedure.declared;
    ++line_index_;
    std::u16string ending;
    // Both endings are listed, so that a Function closed by "End Sub" comes back here and is told
    // which ending was expected.
    procedure.body = parse_block({u"End Sub", u"End Function"}, ending);
    if (ending.empty())
        fail(script_error_code::block_mismatch, u"Expected '" + expected + u"'", procedure.line);
    if (ending != expected) {
        // The wrong ending has only been looked at, so line_ has to be set to its line for the
        // message.
        line_ = current_line().number;
        fail_here(script_error_code::block_mismatch, u"Expected '" + expected + u"'");
    }
    start_line();
    position_ += 2;
    expect_end();
    in_procedure_ = false;
    in_function_ = false;
    // Otherwise an error in the header of the next procedure, before its name is read, would be
    // put on this one.
    procedure_name_.clear();
    module.procedures.push_back(std::move(procedure));
}

// ---- name resolution

class Resolver {
public:
    // Keeps references only and changes the module in place. The list of top-level names is a
    // local of Parser::parse, which outlives the run.
    Resolver(CScriptModule& module, std::vector<std::pair<std::u16string, int>>& top_declared,
             const CScriptFunctionCheck& is_function)
        : module_(module), top_declared_(top_declared), is_function_(is_function) {}

    // The order matters. Module variables have to be complete before the locals are prepared,
    // because an undeclared name assigned in a procedure becomes a local only when no module
    // variable has it. All slots have to exist before bodies are resolved, since names are
    // replaced by slot numbers there.
    void run() {
        for (size_t i = 0; i < module_.procedures.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (SameScriptName(module_.procedures[i].name, module_.procedures[j].name))
                    within(module_.procedures[i], [&] {
                        fail(script_error_code::syntax_error,
                             u"Name redefined: '" + module_.procedures[i].name + u"'",
                             module_.procedures[i].line);
                    });
        for (const auto& [name, line] : top_declared_)
            add_module_variable(name, line, true);
        // Declared variables take the low slots and those found through assignments the slots from
        // this index on. With two Dim names and one undeclared, it is 2.
        module_.first_undeclared_module_variable =
            static_cast<int>(module_.module_variables.size());
        collect_assigned(module_.top_level, nullptr);
        for (CScriptProcedure& procedure : module_.procedures)
            within(procedure, [&] { prepare_locals(procedure); });
        procedure_ = nullptr;
        // Constants of the top level are gathered before any body is resolved, so that procedures
        // are refused an assignment to them as well.
        collect_constants(module_.top_level, module_constants_);
        resolve_block(module_.top_level);
        for (CScriptProcedure& procedure : module_.procedures) {
            procedure_ = &procedure;
            // The list serves one procedure at a time; names left from the previous one would
            // forbid valid assignments.
            local_constants_.clear();
            collect_constants(procedure.body, local_constants_);
            within(procedure, [&] { resolve_block(procedure.body); });
        }
    }

private:
    // Runs a step on the procedure; its error names the procedure.
    template <class Step> static void within(const CScriptProcedure& procedure, Step step) {
        try {
            step();
        } catch (CScriptFailure& failure) {
            // Changes the exception object in place, and the plain throw passes that same object
            // on with the name in it.
            failure.name_procedure(procedure.name);
            throw;
        }
    }

    // The index found is also the variable's slot, so the lists may grow at the end but must not
    // be reordered once slots are handed out. Returns -1 when the name is absent.
    static int find(const std::vector<std::u16string>& names, std::u16string_view name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (SameScriptName(names[i], name))
                return static_cast<int>(i);
        return -1;
    }

    // A declared name must be new, while an undeclared one that already exists is simply the same
    // variable. A name that belongs to a procedure is refused in both cases, so at module level
    // the two cannot be confused.
    void add_module_variable(const std::u16string& name, int line, bool declared) {
        if (find(module_.module_variables, name) >= 0) {
            if (declared)
                fail(script_error_code::syntax_error, u"Name redefined: '" + name + u"'", line);
            return;
        }
        if (module_.find_procedure(name) >= 0)
            fail(script_error_code::syntax_error, u"Name redefined: '" + name + u"'", line);
        module_.module_variables.push_back(name);
    }

    // Variables that the block assigns without declaring them become variables of their
    // scope (the module's for top-level code), unless Option Explicit is on.
    void collect_assigned(std::vector<CScriptStatement>& block, CScriptProcedure* procedure) {
        // Walks nested blocks in the order of the text, which sets the order of the slots. The
        // loop variable of a For counts as assigned. Reading a name creates nothing: a name that
        // is read but not assigned fails later in resolve_name.
        for (CScriptStatement& statement : block) {
            if (statement.kind == CScriptStatement::Kind::assign ||
                statement.kind == CScriptStatement::Kind::for_loop) {
                const std::u16string& name = statement.target->name;
                if (procedure == nullptr) {
                    if (find(module_.module_variables, name) < 0) {
                        if (module_.option_explicit)
                            fail(script_error_code::undefined_name,
                                 u"Variable is undefined: '" + name + u"'", statement.line);
                        add_module_variable(name, statement.line, false);
                    }
                } else if (find(procedure->locals, name) < 0 &&
                           find(module_.module_variables, name) < 0) {
                    // The name of a procedure cannot become a local by assignment. A Function's
                    // own name is not affected, because prepare_locals has already put it among
                    // the locals for the result.
                    if (module_.option_explicit || module_.find_procedure(name) >= 0)
                        fail(module_.find_procedure(name) >= 0 ? script_error_code::syntax_error
                                                               : script_error_code::undefined_name,
                             module_.find_procedure(name) >= 0
                                 ? u"Cannot assign to the procedure '" + name + u"'"
                                 : u"Variable is undefined: '" + name + u"'",
                             statement.line);
                    procedure->locals.push_back(name);
                }
            }
            for (std::vector<CScriptStatement>& body : statement.bodies)
                collect_assigned(body, procedure);
            collect_assigned(statement.else_body, procedure);
            collect_assigned(statement.body, procedure);
        }
    }

    // Lays out the slots: parameters, the result of a Function, declared names, then undeclared
    // ones. Function f(a, b) with "Dim c" and an assignment to d gives a 0, b 1, f 2, c 3 and d 4,
    // with result_slot 2 and first_undeclared_local 4. resolve_name relies on the parameters being
    // first.
    void prepare_locals(CScriptProcedure& procedure) {
        for (const CScriptParameter& parameter : procedure.parameters) {
            if (find(procedure.locals, parameter.name) >= 0)
                fail(script_error_code::syntax_error, u"Name redefined: '" + parameter.name + u"'",
                     procedure.line);
            procedure.locals.push_back(parameter.name);
        }
        if (procedure.is_function) {
            procedure.result_slot = static_cast<int>(procedure.locals.size());
            procedure.locals.push_back(procedure.name);
        }
        // Checked against the locals only, so a Dim may reuse the name of a module variable, which
        // it then hides inside the procedure.
        for (const auto& [name, line] : procedure.declared) {
            if (find(procedure.locals, name) >= 0)
                fail(script_error_code::syntax_error, u"Name redefined: '" + name + u"'", line);
            procedure.locals.push_back(name);
        }
        procedure.first_undeclared_local = static_cast<int>(procedure.locals.size());
        collect_assigned(procedure.body, &procedure);
    }

    // Settles where a name lives; `assigned` for the target of an assignment.
    void resolve_name(CScriptExpression& expression, bool assigned) {
        const std::u16string& name = expression.name;
        // Inside a Function its own name is its result when assigned and a recursive
        // call when read.
        const bool own_function_read = !assigned && procedure_ != nullptr &&
                                       procedure_->is_function &&
                                       SameScriptName(procedure_->name, name);
        // Locals are searched before module variables, so the inner name wins. The skipped case
        // falls through to the procedure search below, as no module variable can share a
        // procedure's name.
        if (procedure_ != nullptr && !own_function_read) {
            const int local = find(procedure_->locals, name);
            if (local >= 0) {
                // A local slot below the number of parameters is a parameter: with two parameters,
                // slots 0 and 1.
                if (assigned && local < static_cast<int>(procedure_->parameters.size()) &&
                    !procedure_->parameters[static_cast<size_t>(local)].by_value)
                    fail(script_error_code::not_supported,
                         u"Assigning the parameter '" + name +
                             u"', which is passed by reference, is not supported; declare it ByVal",
                         expression.line);
                expression.resolved = CScriptNameKind::local;
                expression.slot = local;
                return;
            }
        }
        const int module_slot = find(module_.module_variables, name);
        if (module_slot >= 0) {
            expression.resolved = CScriptNameKind::module;
            expression.slot = module_slot;
            return;
        }
        if (assigned)
            fail(script_error_code::syntax_error, u"Cannot assign to '" + name + u"'",
                 expression.line);
        const int procedure = module_.find_procedure(name);
        if (procedure >= 0) {
            expression.resolved = CScriptNameKind::procedure;
            expression.slot = procedure;
            return;
        }
        // Reached for a name that is read but is neither declared nor assigned in reach, even
        // without Option Explicit.
        fail(script_error_code::undefined_name,
             u"Variable is undefined: '" + name + u"' (tags are written $Name)", expression.line);
    }

    void resolve_call(CScriptExpression& expression, bool statement) {
        // Arguments are resolved first, so an error in one is reported before an error about the
        // call itself.
        for (auto& operand : expression.operands)
            resolve_expression(*operand);
        const std::u16string& name = expression.name;
        const int procedure = module_.find_procedure(name);
        const bool is_variable = (procedure_ != nullptr && find(procedure_->locals, name) >= 0) ||
                                 find(module_.module_variables, name) >= 0;
        // A Function's own name is among its locals because of the result slot, yet with arguments
        // it is a recursive call. For any other variable a call is an error.
        if (is_variable && !(procedure_ != nullptr && procedure_->is_function &&
                             SameScriptName(procedure_->name, name) && procedure >= 0)) {
            if (expression.has_parentheses && !statement)
                fail(script_error_code::not_supported,
                     u"Arrays are not supported ('" + name + u"(...)')", expression.line);
            fail(script_error_code::syntax_error, u"'" + name + u"' is a variable, not a procedure",
                 expression.line);
        }
        // The name is no procedure of the script, so the caller's check decides whether it is a
        // built-in function. When no check was given, the name is taken as built-in unverified.
        if (procedure < 0) {
            if (is_function_ && !is_function_(name))
                fail(script_error_code::undefined_procedure,
                     u"Sub or Function not defined: '" + name + u"'", expression.line);
            expression.resolved = CScriptNameKind::builtin;
            return;
        }
        const CScriptProcedure& target = module_.procedures[static_cast<size_t>(procedure)];
        // The counts have to match exactly, as parameters have no defaults.
        if (target.parameters.size() != expression.operands.size())
            fail(script_error_code::wrong_argument_count,
                 u"Wrong number of arguments: '" + target.name + u"'", expression.line);
        // A Sub is fine as a statement but cannot stand in an expression, where a value is needed.
        if (!statement && !target.is_function)
            fail(script_error_code::syntax_error,
                 u"'" + target.name + u"' is a Sub and gives no value", expression.line);
        expression.resolved = CScriptNameKind::procedure;
        expression.slot = procedure;
    }

    void resolve_tag_index(CScriptExpression& expression) {
        if (!expression.tag_has_index)
            return;
        // A view is trimmed for the lookup while tag_index keeps its text. "$a[ i ]" finds the
        // variable i; "$a[3]" and "$a[i+1]" are not plain names and stay as they are written.
        std::u16string_view index = expression.tag_index;
        while (!index.empty() && is_blank(index.front()))
            index.remove_prefix(1);
        while (!index.empty() && is_blank(index.back()))
            index.remove_suffix(1);
        if (index.empty() || !is_letter(index.front()))
            return;
        for (char16_t c : index)
            if (!is_letter(c) && !is_digit(c) && c != u'_')
                return;
        if (procedure_ != nullptr) {
            const int local = find(procedure_->locals, index);
            if (local >= 0) {
                expression.index_kind = CScriptNameKind::local;
                expression.index_slot = local;
                return;
            }
        }
        // When no variable has this name either, nothing is set and no error is raised, so the
        // index stays plain text.
        const int module_slot = find(module_.module_variables, index);
        if (module_slot >= 0) {
            expression.index_kind = CScriptNameKind::module;
            expression.index_slot = module_slot;
        }
    }

    void resolve_expression(CScriptExpression& expression) {
        switch (expression.kind) {
        case CScriptExpression::Kind::literal:
            return;
        case CScriptExpression::Kind::tag:
            resolve_tag_index(expression);
            return;
        case CScriptExpression::Kind::name:
            // Resolving the name comes first, since only then is it known to be a procedure. The
            // call path then applies its own checks: a Function with one parameter named without
            // arguments gets the error about the argument count.
            resolve_name(expression, false);
            if (expression.resolved == CScriptNameKind::procedure) {
                // A Function named without parentheses is a call without arguments.
                expression.kind = CScriptExpression::Kind::call;
                resolve_call(expression, false);
            }
            return;
        case CScriptExpression::Kind::call:
            resolve_call(expression, false);
            return;
        case CScriptExpression::Kind::unary:
        case CScriptExpression::Kind::binary:
            // The recursion is bounded, as the parser has limited the depth of the tree.
            for (auto& operand : expression.operands)
                resolve_expression(*operand);
            return;
        }
    }

    // Includes constants written inside If and For blocks, since these count for the whole
    // procedure or top level.
    static void collect_constants(const std::vector<CScriptStatement>& block,
                                  std::vector<std::u16string>& into) {
        for (const CScriptStatement& statement : block) {
            if (statement.defines_constant)
                into.push_back(statement.target->name);
            for (const std::vector<CScriptStatement>& body : statement.bodies)
                collect_constants(body, into);
            collect_constants(statement.else_body, into);
            collect_constants(statement.body, into);
        }
    }

    // A constant takes no assignment but the one of its Const statement.
    void refuse_constant(const CScriptExpression& target) const {
        // Needs target.resolved, so resolve_name has to run first. The list is chosen by where the
        // name was found: a local that hides a module constant of the same name may be assigned.
        const std::vector<std::u16string>& constants =
            target.resolved == CScriptNameKind::local ? local_constants_ : module_constants_;
        if (find(constants, target.name) >= 0)
            fail(script_error_code::syntax_error, u"Illegal assignment: '" + target.name + u"'",
                 target.line);
    }

    // Replaces the names in a block and its nested blocks by slots. It has to visit each
    // expression a statement can hold; one left out would keep an unresolved name.
    void resolve_block(std::vector<CScriptStatement>& block) {
        for (CScriptStatement& statement : block) {
            switch (statement.kind) {
            case CScriptStatement::Kind::assign:
                resolve_expression(*statement.value);
                resolve_name(*statement.target, true);
                // The assignment made by the Const statement itself is the one let through.
                if (!statement.defines_constant)
                    refuse_constant(*statement.target);
                break;
            case CScriptStatement::Kind::assign_tag:
                resolve_expression(*statement.value);
                resolve_tag_index(*statement.target);
                break;
            case CScriptStatement::Kind::call:
                resolve_call(*statement.value, true);
                break;
            case CScriptStatement::Kind::if_block:
                for (auto& condition : statement.conditions)
                    resolve_expression(*condition);
                for (auto& body : statement.bodies)
                    resolve_block(body);
                resolve_block(statement.else_body);
                break;
            case CScriptStatement::Kind::for_loop:
                // The loop variable is assigned by the loop, so the rules for assignments hold: it
                // can be neither a constant nor a parameter passed by reference.
                resolve_name(*statement.target, true);
                refuse_constant(*statement.target);
                resolve_expression(*statement.start);
                resolve_expression(*statement.end);
                if (statement.step)
                    resolve_expression(*statement.step);
                resolve_block(statement.body);
                break;
            case CScriptStatement::Kind::raise:
                for (auto& argument : statement.arguments)
                    resolve_expression(*argument);
                break;
            case CScriptStatement::Kind::exit_sub:
            case CScriptStatement::Kind::exit_function:
            case CScriptStatement::Kind::exit_for:
                break;
            }
        }
    }

    CScriptModule& module_;
    std::vector<std::pair<std::u16string, int>>& top_declared_;
    const CScriptFunctionCheck& is_function_;
    // The procedure whose body is being resolved, null for top-level code. It points into
    // module_.procedures, which must not grow while the resolver runs.
    CScriptProcedure* procedure_ = nullptr;
    // The constants of the script's top level and of the procedure being resolved.
    std::vector<std::u16string> module_constants_;
    std::vector<std::u16string> local_constants_;
};

// Sorts the script into procedures and top-level statements, then resolves the names of both. An
// error in a procedure leaves here with its name; one at the top level leaves with the name empty.
CScriptModule Parser::parse() {
    CScriptModule module;
    std::vector<std::pair<std::u16string, int>> top_declared;
    while (more_lines()) {
        // Loaded here only to look at the first words; the method that takes the line loads it
        // again from its first token.
        start_line();
        const bool starts_procedure = next_is_word(u"Sub") || next_is_word(u"Function") ||
                                      ((next_is_word(u"Public") || next_is_word(u"Private")) &&
                                       (next_is_word(u"Sub", 1) || next_is_word(u"Function", 1)));
        if (starts_procedure) {
            try {
                parse_procedure(module);
            } catch (CScriptFailure& failure) {
                failure.name_procedure(procedure_name_);
                throw;
            }
            ++line_index_;
            continue;
        }
        std::u16string ending;
        if (line_ends_block({}, ending))
            continue; // not reached: a stray ending fails inside
        // Set for each statement, because parse_procedure leaves the pointer on its own list,
        // which is gone by now.
        declared_ = &top_declared;
        parse_statement_line(module.top_level);
        ++line_index_;
    }
    module.option_explicit = option_explicit_;
    // Comes after the last line, when the procedures are all known and calls to later ones can be
    // bound.
    Resolver(module, top_declared, is_function_).run();
    return module;
}

} // namespace

// Compares names without regard to case, but only for A to Z: "Tank" equals "TANK", while names
// that differ in the case of an accented letter are different.
bool SameScriptName(std::u16string_view left, std::u16string_view right) {
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (lower(left[i]) != lower(right[i]))
            return false;
    return true;
}

// The index is the number by which calls refer to a procedure, in resolved expressions as in the
// dispatch ids. Returns -1 for an unknown name.
int CScriptModule::find_procedure(std::u16string_view name) const {
    for (size_t i = 0; i < procedures.size(); ++i)
        if (SameScriptName(procedures[i].name, name))
            return static_cast<int>(i);
    return -1;
}

// Throws CScriptFailure at the first error and gives no partial module. The parser lives for this
// statement only, so the reference to `is_function` stays valid throughout.
CScriptModule ParseScript(std::u16string_view source, const CScriptFunctionCheck& is_function) {
    return Parser(source, is_function).parse();
}
