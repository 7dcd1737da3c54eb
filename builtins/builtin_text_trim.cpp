// STRTRIM and STRTRIMALL: white space is what the C library's wide white-space test
// accepts (platform::is_wide_space), the Unicode space separators included.
#include "builtins/builtin_text.h"

#include "builtins/builtin_helpers.h"
#include "platform/text.h"

#include <string>
#include <string_view>

namespace {

// These numbers are matched directly against the flag a caller passes, so renumbering them would
// change what existing calls do.
enum TrimFlag { trim_both = 0, trim_start = 1, trim_end = 2, trim_both_and_inner_runs = 3 };

// The result is a view into the caller's characters, not a copy, so it lasts only as long as they
// do. A text of nothing but white space gives an empty view.
std::u16string_view without_leading_space(std::u16string_view text) {
    size_t first = 0;
    while (first < text.size() && platform::is_wide_space(text[first]))
        ++first;
    return text.substr(first);
}

std::u16string_view without_trailing_space(std::u16string_view text) {
    size_t end = text.size();
    // The test of end comes first because end is unsigned: at 0, end - 1 would wrap round and read
    // outside the text.
    while (end > 0 && platform::is_wide_space(text[end - 1]))
        --end;
    return text.substr(0, end);
}

// Every run of white space cut to its first character.
void append_with_runs_cut(std::u16string_view text, std::u16string& out) {
    bool in_run = false;
    for (const char16_t character : text) {
        const bool space = platform::is_wide_space(character);
        // The first character of a run is kept as it is, not turned into a blank: "a", tab, blank,
        // "b" becomes "a", tab, "b".
        if (!space || !in_run)
            out += character;
        in_run = space;
    }
}

} // namespace

// The output is cleared before the text is read, so text must not be a view into out. An unknown
// flag returns false and leaves out empty.
bool trim_text(std::u16string_view text, int flag, std::u16string& out) {
    out.clear();
    switch (flag) {
    case trim_both:
        out = without_trailing_space(without_leading_space(text));
        return true;
    case trim_start:
        out = without_leading_space(text);
        return true;
    case trim_end:
        out = without_trailing_space(text);
        return true;
    case trim_both_and_inner_runs:
        // The ends are trimmed first, since cutting runs alone would leave one white-space
        // character at each end that had some.
        append_with_runs_cut(without_trailing_space(without_leading_space(text)), out);
        return true;
    default:
        return false;
    }
}

void BuiltinStrTrim(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (arguments == nullptr || argument_count < 1 || argument_count > 2 || !is_text(*arguments[0]))
        return fail_with_empty_text(result);
    const int flag = argument_count == 2 ? MTGetInteger(arguments[1]) : trim_both;
    std::u16string trimmed;
    if (!trim_text(text_argument(*arguments[0]), flag, trimmed))
        return fail_with_empty_text(result);
    set_text_result(result, trimmed);
}

void BuiltinStrTrimAll(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (arguments == nullptr || argument_count < 1 || argument_count > 2 || !is_text(*arguments[0]))
        return fail_with_empty_text(result);
    const std::u16string_view text = text_argument(*arguments[0]);
    std::u16string_view removed = u" ";
    // A second argument that is not a text is ignored and the blank stays the character to remove;
    // of a longer text only the first character counts.
    if (argument_count == 2 && is_text(*arguments[1]))
        removed = text_argument(*arguments[1]).substr(0, 1);
    // A text of nothing but that character stays as it is, and so does an empty one.
    if (removed.empty() || text.find_first_not_of(removed.front()) == std::u16string_view::npos)
        return set_text_result(result, text);
    std::u16string kept;
    kept.reserve(text.size());
    for (const char16_t character : text)
        if (character != removed.front())
            kept += character;
    set_text_result(result, kept);
}
