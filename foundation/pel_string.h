// CPelString<N>: the runtime's bounded UTF-16 string, the text type of many records passed
// between subsystems (alarm items, tag integration references, lexer tokens, screen names,
// trace lines) and of many locals. A text of up to N-1 characters lives in an inline buffer
// of N characters inside the object; a longer one moves to a heap buffer the string owns.
// Once a heap buffer exists the text stays there: the buffer is only ever replaced by a
// larger one and is released by the destructor alone, so a string that once held a long
// text reuses that room afterwards.
//
//   CPelString<64> name(u"Tank");
//   name += u'_';  name += 12;              // "Tank_12"
//
// Growth. Assignment of a text of L characters that does not fit the current buffer makes a
// heap buffer of max(L + 1, 2N) characters (inline) or max(L + 1, 2 x capacity) (heap).
// Reserve(n), which every append, insert and GetBuffer goes through, needs n + 1 characters:
// when that is less than N, or less than the heap capacity, nothing changes; otherwise the
// new heap buffer holds max(n + 1, 2 x capacity) characters (exactly n + 1 on the first move
// off the inline buffer). Appending m characters reserves length + m + 1, so the inline
// buffer takes appends only while the result stays at most N-3 characters long.
//
// Out of memory. Nothing throws. Reserve returns false and changes nothing; GetBuffer then
// returns the old buffer. Assignment keeps as much of the new text as the current buffer
// holds (N-1 characters inline, capacity-1 on the heap, the heap buffer kept); appends and
// inserts add as much of their text as fits the current buffer. A text always ends in NUL
// inside its buffer.
//
// Texts are `const char16_t*` (null is the empty text) or std::u16string_view (cut at its
// first NUL, since the string is NUL-terminated). Lengths and indexes count UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pel_string_support {

// Heap buffers of the strings. An allocator returns a buffer of `count` characters or
// null when memory is out. Buffers are released with delete[], so an allocator installed
// by a test returns either null or a buffer from allocate_from_global_heap.
using BufferAllocator = char16_t* (*)(size_t count);

// The default allocator: operator new[] (std::nothrow).
char16_t* allocate_from_global_heap(size_t count);

// Installs the allocator every string uses from now on and returns the previous one; null
// puts allocate_from_global_heap back. For tests that simulate running out of memory.
BufferAllocator set_buffer_allocator(BufferAllocator allocator);

char16_t* allocate_buffer(size_t count);
void release_buffer(char16_t* buffer);

// The platform's character services, kept out of this header.
char16_t ansi_to_wide(char byte);
char16_t to_upper(char16_t character);
bool is_wide_space(char16_t character);

// Formats with "%d" / "%f" into `out` (room for `size` characters with the NUL), cutting a
// longer result; returns the count of characters written, 0 when formatting failed.
int format_integer(int32_t value, char16_t* out, int size);
int format_real(double value, char16_t* out, int size);

// Length of `text` up to its first NUL, at most `limit`; 0 for null.
size_t bounded_length(const char16_t* text, size_t limit);

} // namespace pel_string_support

template <int N> class CPelString {
    static_assert(N >= 1, "the inline buffer holds at least the terminating NUL");

public:
    // Every constructor starts empty and inline, then assigns its text.
    CPelString() { inline_[0] = 0; }
    CPelString(const char16_t* text) : CPelString() { Assign(text); }
    CPelString(std::u16string_view text) : CPelString() { Assign(text); }
    // The text of one character (NUL gives the empty text).
    explicit CPelString(char16_t character) : CPelString() { assign_character(character); }

    // A copy copies the text, never the buffer: it starts inline and grows by its own rules.
    CPelString(const CPelString& other) : CPelString() { Assign(other.GetString()); }

    // Takes the other string's heap buffer, if it has one; the other is left empty, inline.
    CPelString(CPelString&& other) noexcept : CPelString() {
        if (other.heap_ == nullptr) {
            Assign(other.GetString());
            return;
        }
        take_heap_buffer(other);
    }

    // Releases the heap buffer and leaves the string empty and inline.
    virtual ~CPelString() {
        pel_string_support::release_buffer(heap_);
        heap_ = nullptr;
        capacity_ = 0;
        inline_[0] = 0;
    }

    CPelString& operator=(const CPelString& other) {
        Assign(other.GetString());
        return *this;
    }

    // Takes the other string's heap buffer only when it is larger than this one's (a heap
    // buffer is only ever replaced by a larger one); otherwise copies the text, which then
    // fits without allocating.
    CPelString& operator=(CPelString&& other) noexcept {
        if (this == &other)
            return *this;
        if (other.heap_ == nullptr || other.capacity_ <= capacity_) {
            Assign(other.GetString());
            return *this;
        }
        pel_string_support::release_buffer(heap_);
        take_heap_buffer(other);
        return *this;
    }

    CPelString& operator=(const char16_t* text) {
        Assign(text);
        return *this;
    }
    CPelString& operator=(std::u16string_view text) {
        Assign(text);
        return *this;
    }
    CPelString& operator=(char16_t character) {
        assign_character(character);
        return *this;
    }

    // An ANSI (Windows-1252) text: one UTF-16 character per byte, stored by the rule of Assign.
    CPelString& operator=(const char* narrow) {
        const size_t length = narrow ? std::char_traits<char>::length(narrow) : 0;
        const size_t count = room_for_assignment(length);
        char16_t* text = data();
        for (size_t i = 0; i < count; ++i)
            text[i] = pel_string_support::ansi_to_wide(narrow[i]);
        text[count] = 0;
        return *this;
    }

    // Stores the text by the growth rule above; returns the string's data. The text may be
    // (part of) this string's own.
    const char16_t* Assign(const char16_t* text) {
        const size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
        return assign_characters(text, length);
    }
    const char16_t* Assign(std::u16string_view text) {
        return assign_characters(text.data(),
                                 pel_string_support::bounded_length(text.data(), text.size()));
    }

    // The data: the heap buffer when there is one, else the inline buffer.
    const char16_t* GetString() const { return heap_ ? heap_ : inline_; }

    int GetLength() const {
        return static_cast<int>(std::char_traits<char16_t>::length(GetString()));
    }

    // The character at `index`. The caller keeps the index inside the text; an index outside
    // the buffer gives NUL rather than a read past it.
    char16_t GetAt(int index) const {
        if (index < 0 || index >= buffer_size())
            return 0;
        return GetString()[index];
    }

    // The empty text; a heap buffer stays.
    void Empty() { Assign(u""); }

    // Makes room for n characters and the NUL; false (nothing changed) when the heap buffer
    // cannot be allocated. A negative n needs no room.
    bool Reserve(int n) { return reserve_characters(n); }

    // Reserve(n), then the writable data: the caller may write n characters and the NUL,
    // or, when the reservation failed, only as far as the old buffer goes.
    char16_t* GetBuffer(int n) {
        reserve_characters(n);
        return data();
    }

    CPelString& operator+=(const char16_t* text) {
        const size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
        append_characters(text, length, int64_t{GetLength()} + static_cast<int64_t>(length) + 1);
        return *this;
    }
    CPelString& operator+=(std::u16string_view text) {
        const size_t length = pel_string_support::bounded_length(text.data(), text.size());
        append_characters(text.data(), length,
                          int64_t{GetLength()} + static_cast<int64_t>(length) + 1);
        return *this;
    }
    CPelString& operator+=(char16_t character) {
        const char16_t text[1] = {character};
        append_characters(text, 1, int64_t{GetLength()} + 2);
        return *this;
    }
    // Appends the value formatted with "%d". A `char` promotes to this one: append a
    // character as char16_t.
    CPelString& operator+=(int32_t value) {
        char16_t digits[16];
        const int count = pel_string_support::format_integer(value, digits, 16);
        append_characters(digits, count, int64_t{GetLength()} + count + 1);
        return *this;
    }
    // Appends the value formatted with "%f" (at most 512 characters).
    CPelString& operator+=(double value) {
        char16_t digits[513];
        const int count = pel_string_support::format_real(value, digits, 513);
        append_characters(digits, count, int64_t{GetLength()} + count + 1);
        return *this;
    }

    // Appends at most `count` characters of `text` (fewer when it ends first); reserves
    // length + count + 1. A negative count appends nothing.
    void Append(const char16_t* text, int count) {
        const int64_t wanted = count < 0 ? 0 : count;
        const size_t length = pel_string_support::bounded_length(text, static_cast<size_t>(wanted));
        append_characters(text, length, int64_t{GetLength()} + wanted + 1);
    }

    // A copy of this text with the value ("%d") or the character appended.
    CPelString<64> operator+(int32_t value) const {
        CPelString<64> result(GetString());
        result += value;
        return result;
    }
    CPelString<64> operator+(char16_t character) const {
        CPelString<64> result(GetString());
        result += character;
        return result;
    }

    // Removes `count` characters from `index` (a negative index or count counts as 0; the
    // count is cut at the end of the text); returns the new length.
    int Delete(int index, int count) {
        const int length = GetLength();
        index = index < 0 ? 0 : index;
        count = count < 0 ? 0 : count;
        if (index >= length)
            return length;
        count = count < length - index ? count : length - index;
        if (count <= 0)
            return length;
        char16_t* text = data();
        std::char_traits<char16_t>::move(text + index, text + index + count,
                                         static_cast<size_t>(length - index - count + 1));
        return length - count;
    }

    // Inserts `text` before `index` (an index beyond the length appends); returns the new
    // length. A negative index changes nothing and returns the length.
    int Insert(int index, const char16_t* text) {
        const size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
        return insert_characters(index, text, length);
    }
    int Insert(int index, std::u16string_view text) {
        return insert_characters(index, text.data(),
                                 pel_string_support::bounded_length(text.data(), text.size()));
    }

    // Index of the first `character`, or -1 (also for the empty text).
    int Find(char16_t character) const {
        const char16_t* text = GetString();
        for (int i = 0; text[i] != 0; ++i) {
            if (text[i] == character)
                return i;
        }
        return -1;
    }

    // Upper-cases the text in place (simple case mapping, one character to one).
    void MakeUpper() {
        for (char16_t* text = data(); *text != 0; ++text)
            *text = pel_string_support::to_upper(*text);
    }

    // Removes leading characters equal to `trimmed`; the space trims every white-space
    // character too.
    void TrimLeft(char16_t trimmed = u' ') {
        char16_t* text = data();
        const int length = GetLength();
        int first = 0;
        while (first < length && is_trimmed(text[first], trimmed))
            ++first;
        if (first == 0)
            return;
        std::char_traits<char16_t>::move(text, text + first,
                                         static_cast<size_t>(length - first + 1));
    }

    // Removes trailing characters that match as for TrimLeft.
    void TrimRight(char16_t trimmed = u' ') {
        char16_t* text = data();
        int end = GetLength();
        while (end > 0 && is_trimmed(text[end - 1], trimmed))
            text[--end] = 0;
    }

    void Trim(char16_t trimmed = u' ') {
        TrimLeft(trimmed);
        TrimRight(trimmed);
    }

    // Size of the heap buffer in characters; 0 while the text is inline.
    int HeapCapacity() const { return capacity_; }
    bool IsOnHeap() const { return heap_ != nullptr; }

private:
    static constexpr int64_t largest_capacity = INT32_MAX;

    int buffer_size() const { return heap_ ? capacity_ : N; }
    char16_t* data() { return heap_ ? heap_ : inline_; }

    static bool is_trimmed(char16_t character, char16_t trimmed) {
        return character == trimmed ||
               (trimmed == u' ' && pel_string_support::is_wide_space(character));
    }

    void take_heap_buffer(CPelString& other) {
        heap_ = other.heap_;
        capacity_ = other.capacity_;
        other.heap_ = nullptr;
        other.capacity_ = 0;
        other.inline_[0] = 0;
    }

    // Replaces the buffer by a heap buffer of `size` characters holding the first `keep`
    // characters of the data; false (nothing changed) when it cannot be allocated.
    bool move_to_new_buffer(int64_t size, size_t keep) {
        if (size > largest_capacity)
            return false;
        char16_t* buffer = pel_string_support::allocate_buffer(static_cast<size_t>(size));
        if (buffer == nullptr)
            return false;
        std::char_traits<char16_t>::copy(buffer, GetString(), keep);
        pel_string_support::release_buffer(heap_);
        heap_ = buffer;
        capacity_ = static_cast<int32_t>(size);
        return true;
    }

    // Makes the buffer hold a text of `length` characters by the assignment rule; returns
    // the count that fits: `length`, or what the current buffer holds when the larger
    // buffer cannot be allocated. The old text is not kept.
    size_t room_for_assignment(size_t length) {
        const size_t size = static_cast<size_t>(buffer_size());
        if (length < size)
            return length;
        const int64_t needed = length < static_cast<size_t>(largest_capacity)
                                   ? static_cast<int64_t>(length) + 1
                                   : largest_capacity + 1;
        const int64_t doubled = 2 * static_cast<int64_t>(size);
        if (!move_to_new_buffer(needed > doubled ? needed : doubled, 0))
            return size - 1 < length ? size - 1 : length;
        return length;
    }

    const char16_t* assign_characters(const char16_t* source, size_t length) {
        // A source inside this string is no longer than the text, so it fits in place.
        const size_t count = room_for_assignment(length);
        char16_t* text = data();
        if (count > 0)
            std::char_traits<char16_t>::move(text, source, count);
        text[count] = 0;
        return text;
    }

    void assign_character(char16_t character) {
        const char16_t text[1] = {character};
        assign_characters(text, character == 0 ? 0 : 1);
    }

    bool reserve_characters(int64_t n) {
        const int64_t need = n + 1;
        if (need < N)
            return true;
        if (heap_ != nullptr && need < capacity_)
            return true;
        int64_t doubled = 2 * static_cast<int64_t>(capacity_);
        doubled = doubled < largest_capacity ? doubled : largest_capacity;
        return move_to_new_buffer(need > doubled ? need : doubled,
                                  static_cast<size_t>(GetLength()) + 1);
    }

    // Where `source` lies in this string's text, or -1 when it lies elsewhere. A source
    // inside the text is cut at the text's end, so that what it names is kept when the
    // buffer moves.
    int64_t offset_in_text(const char16_t* source, size_t& count) const {
        const auto begin = reinterpret_cast<uintptr_t>(GetString());
        const auto where = reinterpret_cast<uintptr_t>(source);
        const uintptr_t bytes = static_cast<uintptr_t>(buffer_size()) * sizeof(char16_t);
        if (source == nullptr || where < begin || where >= begin + bytes)
            return -1;
        const auto offset = static_cast<size_t>((where - begin) / sizeof(char16_t));
        const auto length = static_cast<size_t>(GetLength());
        const size_t available = offset < length ? length - offset : 0;
        count = count < available ? count : available;
        return static_cast<int64_t>(offset);
    }

    // Appends `count` characters of `source` (no NUL among them) after reserving
    // `reserve` characters; cuts them to the room left when the reservation fails.
    void append_characters(const char16_t* source, size_t count, int64_t reserve) {
        const auto length = static_cast<size_t>(GetLength());
        const int64_t offset = offset_in_text(source, count);
        reserve_characters(reserve);
        const size_t room = static_cast<size_t>(buffer_size()) - 1 - length;
        count = count < room ? count : room;
        char16_t* text = data();
        if (offset >= 0)
            source = text + offset;
        if (count > 0)
            std::char_traits<char16_t>::move(text + length, source, count);
        text[length + count] = 0;
    }

    int insert_characters(int index, const char16_t* source, size_t count) {
        const int length = GetLength();
        if (index < 0)
            return length;
        const auto at = static_cast<size_t>(index < length ? index : length);
        const int64_t offset = offset_in_text(source, count);
        reserve_characters(int64_t{length} + static_cast<int64_t>(count) + 1);
        const size_t room = static_cast<size_t>(buffer_size()) - 1 - static_cast<size_t>(length);
        count = count < room ? count : room;
        char16_t* text = data();
        std::char_traits<char16_t>::move(text + at + count, text + at,
                                         static_cast<size_t>(length) - at + 1);
        if (offset < 0)
            std::char_traits<char16_t>::copy(text + at, source, count);
        else
            copy_own_text(static_cast<size_t>(offset), count, at);
        return length + static_cast<int>(count);
    }

    // Copies `count` characters that stood at `offset` before the tail from `at` moved up
    // by `count` into the gap at `at`: the part before `at` is where it was, the rest moved.
    void copy_own_text(size_t offset, size_t count, size_t at) {
        char16_t* text = data();
        const size_t end = offset + count;
        const size_t before = offset < at ? (end < at ? end : at) - offset : 0;
        std::char_traits<char16_t>::copy(text + at, text + offset, before);
        const size_t moved_from = (offset > at ? offset : at) + count;
        std::char_traits<char16_t>::copy(text + at + before, text + moved_from, count - before);
    }

    char16_t inline_[N];
    char16_t* heap_ = nullptr;
    int32_t capacity_ = 0;
};

// A copy of the first string with the text of the second appended.
CPelString<64> ConcatPelStrings(const CPelString<64>& first, const CPelString<64>& second);
