// The non-template part of CPelString<N>: the heap of its buffers (with the allocator a test
// can replace), the platform's character services it uses, number formatting that cannot
// throw, and the instantiations the runtime uses.
#include "foundation/pel_string.h"

#include "platform/format.h"
#include "platform/text.h"

#include <atomic>
#include <new>

namespace pel_string_support {

namespace {

std::atomic<BufferAllocator> current_allocator{&allocate_from_global_heap};

// Copies at most size-1 characters of `text` and the NUL into `out`; returns the count.
int copy_cut(std::u16string_view text, char16_t* out, int size) {
    const size_t room = static_cast<size_t>(size - 1);
    const size_t count = text.size() < room ? text.size() : room;
    text.copy(out, count);
    out[count] = 0;
    return static_cast<int>(count);
}

} // namespace

char16_t* allocate_from_global_heap(size_t count) {
    return new (std::nothrow) char16_t[count];
}

BufferAllocator set_buffer_allocator(BufferAllocator allocator) {
    if (allocator == nullptr)
        allocator = &allocate_from_global_heap;
    return current_allocator.exchange(allocator);
}

char16_t* allocate_buffer(size_t count) {
    return current_allocator.load(std::memory_order_relaxed)(count);
}

void release_buffer(char16_t* buffer) {
    delete[] buffer;
}

char16_t ansi_to_wide(char byte) {
    return platform::ansi_to_wide(static_cast<unsigned char>(byte));
}

char16_t to_upper(char16_t character) {
    return platform::to_upper(character);
}

bool is_wide_space(char16_t character) {
    return platform::is_wide_space(character);
}

int format_integer(int32_t value, char16_t* out, int size) {
    try {
        return copy_cut(platform::Format(u"%d", value), out, size);
    } catch (...) {
        out[0] = 0;
        return 0;
    }
}

int format_real(double value, char16_t* out, int size) {
    try {
        return copy_cut(platform::Format(u"%f", value), out, size);
    } catch (...) {
        out[0] = 0;
        return 0;
    }
}

size_t bounded_length(const char16_t* text, size_t limit) {
    if (text == nullptr)
        return 0;
    size_t length = 0;
    while (length < limit && text[length] != 0)
        ++length;
    return length;
}

} // namespace pel_string_support

CPelString<64> ConcatPelStrings(const CPelString<64>& first, const CPelString<64>& second) {
    CPelString<64> result(first);
    result += second.GetString();
    return result;
}

template class CPelString<1>;
template class CPelString<8>;
template class CPelString<64>;
template class CPelString<128>;
template class CPelString<255>;
template class CPelString<260>;
template class CPelString<1024>;
template class CPelString<1025>;
