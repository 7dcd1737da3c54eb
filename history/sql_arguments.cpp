// The argument readers of the SQL functions.
#include "history/sql_arguments.h"

#include "exports/db.h"
#include "platform/text.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

#include <array>

namespace {

// Turns the argument records of SQL calls into names, lists, numbers and tags, refusing a record
// of the wrong type. The text readers start from a view of the argument's own characters, trim it
// and copy out what they keep. Tag names go through one lookup that leaves a cleared tag on
// failure. The value splitter takes plain text instead of a record and is the one reader here that
// follows quotes and parentheses.
constexpr int32_t text_type = 3;
constexpr int32_t integer_type = 1;
constexpr int32_t real_type = 2;

bool is_blank(char16_t character) {
    return character == u' ' || character == u'\t' || character == u'\r' || character == u'\n' ||
           character == u'\v' || character == u'\f';
}

bool text_of(const CMathValue& argument, std::u16string_view& text) {
    if (argument.type != text_type)
        return false;
    // The view borrows the argument's characters, so it must not outlive the argument.
    text =
        std::u16string_view(argument.payload.text, static_cast<size_t>(MathTextLength(argument)));
    return true;
}

// The lookup needs an ended string, hence the copy of the view. Success takes both a zero return
// and a tag number other than 0; otherwise the tag is cleared again, so no partly filled record
// reaches the caller.
bool resolves(std::u16string_view name, CVar& tag) {
    tag = CVar{};
    const std::u16string text(name);
    if (DBGetVarExt(&tag, text.c_str(), nullptr) == 0 || tag.tag == 0) {
        tag = CVar{};
        return false;
    }
    return true;
}

} // namespace

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool read_name(const CMathValue& argument, std::u16string& name) {
    std::u16string_view text;
    // On failure the caller's name keeps its old value.
    if (!text_of(argument, text) || trimmed(text).empty())
        return false;
    name = trimmed(text);
    return true;
}

bool read_trimmed_text(const CMathValue& argument, std::u16string& result) {
    std::u16string_view text;
    if (!text_of(argument, text))
        return false;
    result = trimmed(text);
    return true;
}

bool read_column_list(const CMathValue& argument, std::vector<std::u16string>& columns) {
    std::u16string_view text;
    if (!text_of(argument, text))
        return false;
    columns.clear();
    text = trimmed(text);
    while (!text.empty()) {
        const size_t comma = text.find(u',');
        // Without a comma the length is npos and the piece is the whole rest, so the last column
        // needs no case of its own. "a, ,b" gives "a" and "b".
        const std::u16string_view piece = trimmed(text.substr(0, comma));
        if (!piece.empty())
            columns.emplace_back(piece);
        if (comma == std::u16string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return true;
}

bool read_tag_list(const CMathValue& argument, std::vector<CVar>& tags) {
    std::u16string_view text;
    if (!text_of(argument, text))
        return false;
    tags.clear();
    text = trimmed(text);
    while (!text.empty()) {
        const size_t comma = text.find(u',');
        CVar tag{};
        // The list keeps the tags resolved before a failing piece, so callers must not use it
        // after false. For "A,B," the text is empty after the second comma and the loop ends
        // without asking for a third tag.
        if (!resolves(text.substr(0, comma), tag))
            return false;
        tags.push_back(tag);
        if (comma == std::u16string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return true;
}

bool read_error_tag(const CMathValue& argument, CVar& tag) {
    tag = CVar{};
    std::u16string_view text;
    if (!text_of(argument, text))
        return false;
    text = trimmed(text);
    return text.empty() || resolves(text, tag);
}

bool read_whole_number(const CMathValue& argument, int& number) {
    // The type test is what keeps a text out, since MathInteger itself also takes one, as the
    // cursor number reader shows.
    if (argument.type != integer_type && argument.type != real_type)
        return false;
    number = MathInteger(argument);
    return true;
}

int read_cursor_number(const CMathValue& argument) {
    if (argument.type != integer_type && argument.type != real_type && argument.type != text_type)
        return 0;
    return MathInteger(argument);
}

bool read_query_text(const CMathValue& argument, std::u16string& query) {
    // The query is filled here already, so it holds the text even when a word below makes the
    // answer false.
    if (!read_name(argument, query))
        return false;
    // Each word carries its trailing space, so a query starting with "CREATED" does not match.
    static constexpr std::array<std::u16string_view, 6> changing = {
        u"INSERT ", u"UPDATE ", u"DELETE ", u"CREATE ", u"TRUNCATE ", u"DROP "};
    for (const std::u16string_view word : changing) {
        if (query.size() >= word.size() &&
            platform::equal_ignoring_case(std::u16string_view(query).substr(0, word.size()), word))
            return false;
    }
    return true;
}

bool ReadPositiveNumber(const CMathValue& argument, int& number) {
    int value = 0;
    if (!read_whole_number(argument, value) || value <= 0)
        return false;
    number = value;
    return true;
}

bool SplitValueList(std::u16string_view text, std::vector<std::u16string>& values) {
    text = trimmed(text);
    if (text.empty())
        return false;
    // Pieces are gathered apart, so the caller's list stays as it was when the text turns out
    // unbalanced.
    std::vector<std::u16string> pieces;
    bool in_double = false;
    bool in_single = false;
    long depth = 0;
    size_t piece_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t character = text[i];
        // Two equal quotes in a row would toggle the state twice, so the pair is skipped whole. In
        // 'O''Brien', 5 the quote stays open across the pair and closes after Brien, and the comma
        // then splits. An empty '' works the same way.
        const bool doubled = i + 1 < text.size() && text[i + 1] == character;
        if (character == u'"' && !in_single) {
            if (doubled)
                ++i;
            else
                in_double = !in_double;
        } else if (character == u'\'' && !in_double) {
            if (doubled)
                ++i;
            else
                in_single = !in_single;
        } else if (!in_double && !in_single) {
            // Depth keeps the commas of a call together: "COALESCE(a, b), 3" gives "COALESCE(a,
            // b)" and "3".
            if (character == u'(') {
                ++depth;
            } else if (character == u')') {
                --depth;
            } else if (character == u',' && depth == 0) {
                pieces.emplace_back(trimmed(text.substr(piece_start, i - piece_start)));
                piece_start = i + 1;
            }
        }
    }
    if (in_double || in_single || depth != 0)
        return false;
    // The last value has no comma after it. Empty pieces are kept, unlike in the column list, so
    // values hold their positions: "1,,2" gives three, the middle one empty.
    pieces.emplace_back(trimmed(text.substr(piece_start)));
    values = std::move(pieces);
    return true;
}
