// STRGETELEMENT and STRSETELEMENT: texts of elements separated by one delimiter
// character. Delimiters at the start each stand for one empty element; after the first
// other character a run of delimiters separates two elements as one does, and delimiters
// at the end add none, so ";a;;b;" holds the elements "", "a" and "b".
#include "builtins/builtin_text.h"

#include "builtins/builtin_helpers.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Walks the elements of a text in order.
class CElementReader {
public:
    CElementReader(std::u16string_view source, std::u16string_view delimiter)
        : source_(source), has_delimiter_(!delimiter.empty()),
          delimiter_(has_delimiter_ ? delimiter.front() : u'\0') {
        if (!has_delimiter_)
            return;
        while (leading_ < source_.size() && source_[leading_] == delimiter_)
            ++leading_;
        position_ = leading_;
    }

    // The next element, or false when there is none.
    bool next(std::u16string_view& element) {
        if (leading_taken_ < leading_) {
            ++leading_taken_;
            element = {};
            return true;
        }
        if (position_ >= source_.size())
            return false;
        if (!has_delimiter_) {
            element = source_;
            position_ = source_.size();
            return true;
        }
        size_t end = source_.find(delimiter_, position_);
        if (end == std::u16string_view::npos)
            end = source_.size();
        element = source_.substr(position_, end - position_);
        position_ = end;
        while (position_ < source_.size() && source_[position_] == delimiter_)
            ++position_;
        return true;
    }

private:
    std::u16string_view source_;
    bool has_delimiter_;
    char16_t delimiter_;
    size_t leading_ = 0;
    size_t leading_taken_ = 0;
    size_t position_ = 0;
};

} // namespace

std::u16string_view text_element(std::u16string_view source, std::u16string_view delimiter,
                                 int element) {
    if (element < 1)
        return {};
    CElementReader reader(source, delimiter);
    std::u16string_view found;
    for (int number = 1; reader.next(found); ++number)
        if (number == element)
            return found;
    return {};
}

std::u16string text_with_element(std::u16string_view source, std::u16string_view delimiter,
                                 int element, std::u16string_view data) {
    const std::u16string_view separator = delimiter.substr(0, 1);
    CElementReader reader(source, delimiter);
    std::u16string rebuilt;
    std::u16string_view found;
    int number = 0;
    while (reader.next(found)) {
        ++number;
        if (number > 1)
            rebuilt += separator;
        rebuilt += number == element ? data : found;
    }
    if (number >= element)
        return rebuilt;
    // Empty elements up to the one that takes the data; the text is cut at its limit
    // anyway, so a huge element number adds no more than that.
    if (!separator.empty()) {
        const size_t separators =
            static_cast<size_t>(element) - static_cast<size_t>(std::max(number, 1));
        rebuilt.append(std::min<size_t>(separators, text_result_max + 1), separator.front());
    }
    rebuilt += data;
    return rebuilt;
}

void BuiltinStrGetElement(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (arguments == nullptr || argument_count < 3 || !is_text(*arguments[0]) ||
        !is_text(*arguments[1]))
        return fail_with_empty_text(result);
    const int element = MTGetInteger(arguments[2]);
    set_text_result(
        result, text_element(text_argument(*arguments[0]), text_argument(*arguments[1]), element));
}

void BuiltinStrSetElement(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (arguments == nullptr || argument_count < 4 || !is_text(*arguments[0]) ||
        !is_text(*arguments[1]) || !is_text(*arguments[3]))
        return fail_with_empty_text(result);
    const int element = MTGetInteger(arguments[2]);
    if (element < 1)
        return set_text_result(result, u"");
    set_text_result(result,
                    text_with_element(text_argument(*arguments[0]), text_argument(*arguments[1]),
                                      element, text_argument(*arguments[3])));
}
