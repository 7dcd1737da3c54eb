// A recursive-descent reader of the library's condition texts (grammar in the header).
// Nesting is bounded so that no text, however deep its brackets, exhausts the stack.
#include "siblings/ado/condition_grammar.h"

#include "siblings/ado/time_stamp_text.h"

#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Turns a condition text into a flat list of criteria entries in one pass from left to right. The
// reader holds one current token: advance replaces it, and each read function expects its first
// token to be loaded already and leaves the token after its own part loaded. Or-lists call
// and-lists, these call terms, and a bracketed term calls the or-list again one level deeper.
// Entries are appended while reading, so a failure can leave a partial list, which
// generate_criteria replaces with a single unfilled entry.
constexpr int max_condition_nesting = 64;

// Single quotes give text and double quotes give quoted_name, which is how a value is told from a
// column. No rule accepts bad, so such a token fails the whole condition.
enum class TokenKind { end, name, quoted_name, text, number, operator_code, open, close, bad };

struct CToken {
    TokenKind kind = TokenKind::end;
    std::u16string text; // name, quoted name, text or number as written
    int32_t code = 0;    // operator code
};

bool is_blank(char16_t character) {
    return character == u' ' || character == u'\t' || character == u'\r' || character == u'\n';
}

bool is_name_character(char16_t character) {
    return (character >= u'0' && character <= u'9') || character == u'_' ||
           platform::is_wide_alpha(character);
}

// A sign or a point can start a number as well as a digit. The tokenizer asks this before it tries
// names, so a column whose name starts with a digit, such as 2nd, is found only in double quotes.
bool is_number_start(char16_t character) {
    return (character >= u'0' && character <= u'9') || character == u'-' || character == u'+' ||
           character == u'.';
}

class CConditionReader {
public:
    CConditionReader(std::u16string_view text, const std::vector<CConditionColumn>& columns)
        : text_(text), columns_(columns) {}

    // False when the text is not a condition of the grammar.
    bool read(std::vector<_CHvADOCriteria>& entries) {
        // Set before any reading, since the functions below append through this pointer.
        entries_ = &entries;
        advance();
        if (token_.kind == TokenKind::end)
            return true;
        // The end check refuses leftovers: in "A = 1 B = 2" the list stops at B, and the condition
        // fails.
        return read_or_list(0) && token_.kind == TokenKind::end;
    }

private:
    // Reads a text in `quote` quotes (doubled inside) after the opening one.
    bool read_quoted(char16_t quote, std::u16string& out) {
        // A quote followed by another one stands for itself: 'it''s' gives it's, and '' gives an
        // empty text. Running out of characters before a closing quote returns false, which makes
        // the token bad.
        while (position_ < text_.size()) {
            const char16_t character = text_[position_++];
            if (character != quote) {
                out += character;
                continue;
            }
            if (position_ < text_.size() && text_[position_] == quote) {
                out += quote;
                ++position_;
                continue;
            }
            return true;
        }
        return false;
    }

    void advance() {
        // Starts from a fresh token, whose kind is end, so the return at the end of the text needs
        // no further setting.
        token_ = CToken{};
        while (position_ < text_.size() && is_blank(text_[position_]))
            ++position_;
        if (position_ >= text_.size())
            return;
        const char16_t character = text_[position_];
        if (character == u'(' || character == u')') {
            token_.kind = character == u'(' ? TokenKind::open : TokenKind::close;
            ++position_;
        } else if (character == u'\'' || character == u'"') {
            ++position_;
            token_.kind = read_quoted(character, token_.text)
                              ? (character == u'\'' ? TokenKind::text : TokenKind::quoted_name)
                              : TokenKind::bad;
        } else if (character == u'=' || character == u'<' || character == u'>') {
            advance_operator(character);
        } else if (is_number_start(character)) {
            token_.kind = TokenKind::number;
            // Takes signs, points and letters along, so that 1e-5 stays one token. It also
            // swallows 12abc whole; read_number refuses that for a numeric column, while a text
            // column keeps it as written.
            while (position_ < text_.size() &&
                   (is_name_character(text_[position_]) || is_number_start(text_[position_])))
                token_.text += text_[position_++];
        } else if (is_name_character(character)) {
            token_.kind = TokenKind::name;
            while (position_ < text_.size() && is_name_character(text_[position_]))
                token_.text += text_[position_++];
        } else {
            token_.kind = TokenKind::bad;
        }
    }

    // Only < and > may take a following = with them. In "==" the second sign becomes a token of
    // its own and is refused where a value is expected, and "<>" fails in the same way.
    void advance_operator(char16_t character) {
        token_.kind = TokenKind::operator_code;
        ++position_;
        const bool equal_follows = position_ < text_.size() && text_[position_] == u'=';
        if (character == u'=') {
            token_.code = hvado_equal;
            return;
        }
        if (equal_follows)
            ++position_;
        if (character == u'<')
            token_.code = equal_follows ? hvado_less_or_equal : hvado_less;
        else
            token_.code = equal_follows ? hvado_greater_or_equal : hvado_greater;
    }

    // Only an unquoted name can be a keyword, so a column called AND stays reachable as "AND" in
    // double quotes.
    bool is_keyword(std::u16string_view keyword) const {
        return token_.kind == TokenKind::name &&
               platform::equal_ignoring_case(token_.text, keyword);
    }

    // Connectors and brackets fill in only the code; column and operand keep their defaults.
    void add_connector(int32_t code) {
        _CHvADOCriteria entry;
        entry.code = code;
        entries_->push_back(entry);
    }

    // The connector is appended before its right side is read, which keeps the entries in written
    // order. No brackets are added for precedence: A = 1 OR B = 2 AND C = 3 gives comparison, 11,
    // comparison, 12, comparison.
    bool read_or_list(int depth) {
        if (!read_and_list(depth))
            return false;
        while (is_keyword(u"OR")) {
            add_connector(hvado_or);
            advance();
            if (!read_and_list(depth))
                return false;
        }
        return true;
    }

    bool read_and_list(int depth) {
        if (!read_term(depth))
            return false;
        while (is_keyword(u"AND")) {
            add_connector(hvado_and);
            advance();
            if (!read_term(depth))
                return false;
        }
        return true;
    }

    bool read_term(int depth) {
        if (token_.kind != TokenKind::open)
            return read_comparison();
        // The outermost bracket is read at depth 0, so 64 nested brackets pass and the 65th is
        // refused.
        if (depth >= max_condition_nesting)
            return false;
        add_connector(hvado_open_bracket);
        advance();
        // The closing bracket must be the current token before its entry is added; a missing one
        // fails the condition.
        if (!read_or_list(depth + 1) || token_.kind != TokenKind::close)
            return false;
        add_connector(hvado_close_bracket);
        advance();
        return true;
    }

    // The column the token names; -1 for none. Keywords are no column names unless quoted.
    int column_of_token() const {
        if (token_.kind == TokenKind::name && (is_keyword(u"AND") || is_keyword(u"OR") ||
                                               is_keyword(u"TRUE") || is_keyword(u"FALSE")))
            return -1;
        if (token_.kind != TokenKind::name && token_.kind != TokenKind::quoted_name)
            return -1;
        int found = -1;
        // The index found here goes into the entry's column. If two columns differ only in case,
        // the first one is taken.
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (platform::equal_ignoring_case(columns_[i].name, token_.text)) {
                found = static_cast<int>(i);
                break;
            }
        }
        return found;
    }

    bool read_comparison() {
        // The column is looked up before advance, which overwrites the token holding its name.
        const int column = column_of_token();
        if (column < 0)
            return false;
        advance();
        if (token_.kind != TokenKind::operator_code)
            return false;
        _CHvADOCriteria entry;
        entry.column = column;
        entry.code = token_.code;
        advance();
        if (!read_value(columns_[column].type, entry.operand))
            return false;
        entries_->push_back(entry);
        // read_value looks at the value token without consuming it, so this step moves on to what
        // follows the comparison.
        advance();
        return true;
    }

    // The number token as an integer when it is one that fits, else as a real; nothing
    // when it is no number at all.
    static bool read_number(std::u16string_view text, _CHvADOValue& value) {
        std::string narrow;
        // from_chars works on char, so the text is narrowed. A character beyond ASCII is refused,
        // because cutting it down could turn it into a digit.
        for (char16_t character : text) {
            if (character > 0x7f)
                return false;
            narrow += static_cast<char>(character);
        }
        // from_chars does not accept a leading plus sign, so it is skipped here.
        const char* begin = narrow.data() + (narrow.starts_with('+') ? 1 : 0);
        const char* end = narrow.data() + narrow.size();
        int32_t integer = 0;
        auto [stop, failure] = std::from_chars(begin, end, integer);
        // Both conditions are needed. 3000000000 fails as out of range and 2.5 stops at the point,
        // so both go on to be read as reals.
        if (failure == std::errc() && stop == end) {
            value.type = hvado_integer;
            value.integer = integer;
            return true;
        }
        double real = 0.0;
        auto [real_stop, real_failure] = std::from_chars(begin, end, real);
        // An overflowing text such as 1e999 fails in from_chars; +inf is parsed but refused as not
        // finite.
        if (real_failure != std::errc() || real_stop != end || !std::isfinite(real))
            return false;
        value.type = hvado_double;
        value.real = real;
        return true;
    }

    bool read_value(int32_t column_type, _CHvADOValue& value) const {
        const bool is_true = is_keyword(u"TRUE"), is_false = is_keyword(u"FALSE");
        switch (column_type) {
        case hvado_boolean:
        case hvado_integer:
        case hvado_double: {
            if (is_true || is_false) {
                // For a real column, TRUE and FALSE are stored with the integer type, so an
                // operand's type can differ from its column's. The same happens to 2.5 given for
                // an integer column, which stays a real.
                value.type =
                    static_cast<uint8_t>(column_type == hvado_double ? hvado_integer : column_type);
                value.integer = is_true ? 1 : 0;
                return true;
            }
            if (token_.kind != TokenKind::number || !read_number(token_.text, value))
                return false;
            if (column_type == hvado_boolean) {
                // A number other than zero counts as true: 0.5 gives 1, and 0.0 gives 0.
                const bool set = value.type == hvado_integer ? value.integer != 0 : value.real != 0;
                value.type = hvado_boolean;
                value.integer = set ? 1 : 0;
            }
            return true;
        }
        case hvado_time_stamp: {
            FILETIME utc{};
            // Only a quoted text is accepted here. The parsed local time is stored as UTC.
            if (token_.kind != TokenKind::text || !parse_local_time_stamp(token_.text, utc))
                return false;
            value.type = hvado_time_stamp;
            value.time = utc;
            return true;
        }
        default:
            if (token_.kind != TokenKind::text && token_.kind != TokenKind::number)
                return false;
            value.type = hvado_text;
            // The number token's own characters are kept, so 007 stays 007 in a text column.
            value.text.assign(token_.text);
            return true;
        }
    }

    // The text and the columns are borrowed, so both must outlive the reader.
    std::u16string_view text_;
    const std::vector<CConditionColumn>& columns_;
    size_t position_ = 0;
    CToken token_;
    std::vector<_CHvADOCriteria>* entries_ = nullptr;
};

} // namespace

std::vector<_CHvADOCriteria> generate_criteria(std::u16string_view condition,
                                               const std::vector<CConditionColumn>& columns) {
    std::vector<_CHvADOCriteria> entries;
    CConditionReader reader(condition, columns);
    if (reader.read(entries))
        return entries;
    // Replaces whatever was read before the failure, so that a caller never gets half a condition.
    entries.assign(1, _CHvADOCriteria{}); // operator -1: not filled
    return entries;
}
