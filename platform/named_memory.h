// Named memory blocks of this process: a block is created under a name, opened by that
// name by whoever answers a request (the viewer of a test or a host), and closed by each
// holder; it lives until its last holder closes it. Nothing reaches the file system.
// A transport between processes would put this on `shm_open` (mode 0600, O_CREAT |
// O_EXCL, unlinked once the request is answered) behind the same three calls.
//
//   platform::CNamedMemory block = platform::create_named_memory(u"_Map_12", 4096);
//   if (block) std::memcpy(block.data(), text, bytes);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform {

// One holder of a block; closing is letting go of it (close() or the destructor). An
// empty holder (no block) tests false.
class CNamedMemory {
public:
    CNamedMemory() = default;
    CNamedMemory(CNamedMemory&&) noexcept = default;
    CNamedMemory& operator=(CNamedMemory&&) noexcept;
    ~CNamedMemory();

    explicit operator bool() const { return bytes_ != nullptr; }
    unsigned char* data() const { return bytes_ ? bytes_->data() : nullptr; }
    size_t size() const { return bytes_ ? bytes_->size() : 0; }
    // Lets go of the block; the name is free again once no holder is left.
    void close();

private:
    friend CNamedMemory create_named_memory(std::u16string_view, size_t);
    friend CNamedMemory open_named_memory(std::u16string_view);

    std::shared_ptr<std::vector<unsigned char>> bytes_;
};

// A new block of `size` bytes, all 0, under `name`. Empty when the name is empty, the
// size is 0 or a block of that name is still held (a name is never shared by two
// blocks).
CNamedMemory create_named_memory(std::u16string_view name, size_t size);
// A further holder of the block of that name; empty when there is none.
CNamedMemory open_named_memory(std::u16string_view name);

} // namespace platform
