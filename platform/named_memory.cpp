// The table of named memory blocks: names to the blocks still held. The table holds no
// block itself (weak references), so a block goes away with its last holder and its name
// is free again.
#include "platform/named_memory.h"

#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace {

struct NamedMemoryTable {
    std::mutex mutex;
    std::map<std::u16string, std::weak_ptr<std::vector<unsigned char>>, std::less<>> blocks;
};

NamedMemoryTable& table() {
    static NamedMemoryTable* const instance = new NamedMemoryTable; // outlives every holder
    return *instance;
}

// Drops the names whose blocks are gone. Called with the table's mutex held.
void forget_released_blocks(NamedMemoryTable& memory) {
    std::erase_if(memory.blocks, [](const auto& entry) { return entry.second.expired(); });
}

} // namespace

CNamedMemory& CNamedMemory::operator=(CNamedMemory&& other) noexcept {
    if (this != &other) {
        close();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

CNamedMemory::~CNamedMemory() {
    close();
}

void CNamedMemory::close() {
    if (!bytes_)
        return;
    NamedMemoryTable& memory = table();
    std::lock_guard hold(memory.mutex);
    bytes_.reset();
    forget_released_blocks(memory);
}

CNamedMemory create_named_memory(std::u16string_view name, size_t size) {
    CNamedMemory block;
    if (name.empty() || size == 0)
        return block;
    auto bytes = std::make_shared<std::vector<unsigned char>>(size, 0);
    NamedMemoryTable& memory = table();
    std::lock_guard hold(memory.mutex);
    forget_released_blocks(memory);
    const auto [entry, inserted] = memory.blocks.try_emplace(std::u16string(name), bytes);
    if (!inserted)
        return block;
    block.bytes_ = std::move(bytes);
    return block;
}

CNamedMemory open_named_memory(std::u16string_view name) {
    CNamedMemory block;
    NamedMemoryTable& memory = table();
    std::lock_guard hold(memory.mutex);
    const auto entry = memory.blocks.find(name);
    if (entry != memory.blocks.end())
        block.bytes_ = entry->second.lock();
    return block;
}

} // namespace platform
