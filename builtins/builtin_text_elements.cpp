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
            // The empty element before the delimiter at this place.
            element = std::u16string_view(source_.data() + leading_taken_, 0);
            ++leading_taken_;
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
        element = std::u16string_view(source_.data() + position_, end - position_);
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

// The text STRSETELEMENT rebuilds: elements joined by one delimiter each, cut at the
// longest text. Elements that follow each other in the source with one delimiter between
// them are copied as one span.
class CRebuiltText {
public:
    explicit CRebuiltText(std::u16string_view separator) : separator_(separator) {}

    // An element that is a span of the source text.
    void add_source_element(std::u16string_view element) {
        if (pending_started_ && element.data() == pending_.data() + pending_.size() + 1) {
            pending_ = std::u16string_view(pending_.data(), pending_.size() + 1 + element.size());
            return;
        }
        start_element();
        pending_ = element;
        pending_started_ = true;
    }
    void add_element(std::u16string_view element) {
        start_element();
        append(element);
    }
    // `count` empty elements.
    void add_empty_elements(size_t count) {
        flush();
        const size_t separators = elements_ > 0 ? count : (count > 0 ? count - 1 : 0);
        elements_ += count;
        if (!separator_.empty()) {
            const size_t room = std::min(separators, capacity - size_);
            std::fill_n(text_ + size_, room, separator_.front());
            size_ += room;
        }
    }

    std::u16string_view text() {
        flush();
        return {text_, size_};
    }

private:
    static constexpr size_t capacity = text_result_max;

    void append(std::u16string_view span) {
        const size_t room = std::min(span.size(), capacity - size_);
        std::copy_n(span.data(), room, text_ + size_);
        size_ += room;
    }
    void flush() {
        append(pending_);
        pending_ = {};
        pending_started_ = false;
    }
    void start_element() {
        flush();
        if (elements_ > 0)
            append(separator_);
        ++elements_;
    }

    std::u16string_view separator_;
    char16_t text_[capacity];
    size_t size_ = 0;
    std::u16string_view pending_;
    bool pending_started_ = false;
    size_t elements_ = 0;
};

// Rebuilds the source into `rebuilt` with element n replaced by data.
void rebuild_with_element(std::u16string_view source, std::u16string_view delimiter, int element,
                          std::u16string_view data, CRebuiltText& rebuilt) {
    CElementReader reader(source, delimiter);
    std::u16string_view found;
    int number = 0;
    while (reader.next(found)) {
        ++number;
        if (number == element)
            rebuilt.add_element(data);
        else
            rebuilt.add_source_element(found);
    }
    if (number < element) {
        // Empty elements up to the one that takes the data.
        rebuilt.add_empty_elements(static_cast<size_t>(element - number - 1));
        rebuilt.add_element(data);
    }
}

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
    CRebuiltText rebuilt(delimiter.substr(0, 1));
    rebuild_with_element(source, delimiter, element, data, rebuilt);
    return std::u16string(rebuilt.text());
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
    const std::u16string_view delimiter = text_argument(*arguments[1]);
    CRebuiltText rebuilt(delimiter.substr(0, 1));
    rebuild_with_element(text_argument(*arguments[0]), delimiter, element,
                         text_argument(*arguments[3]), rebuilt);
    set_text_result(result, rebuilt.text());
}
