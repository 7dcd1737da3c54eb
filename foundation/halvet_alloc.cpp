// CHalvetAlloc: choosing the size class, writing and reading the block header, and the
// C heap for requests above the largest class.
#include "foundation/halvet_alloc.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace {

// Each request is matched to a size class, and the block comes from that class's pool or, when no
// class is large enough, from the C heap. The requested size goes into the 8 bytes in front of the
// caller's address. Free steps back over them and repeats the same class lookup on the stored
// size, so both directions must use the same class table. One lock covers the pool and heap work
// of Alloc and Free.
void write_header(unsigned char* header, std::uint32_t size) {
    const std::uint32_t words[2] = {size, 0};
    std::memcpy(header, words, sizeof words);
}

std::uint32_t read_header_size(const unsigned char* header) {
    std::uint32_t size = 0;
    std::memcpy(&size, header, sizeof size);
    return size;
}

} // namespace

// The first class not below the size wins, which relies on the table being in ascending order: 9
// to 32 give index 2, 100 gives index 4. Zero and negative sizes give index 0, so Alloc rejects
// them beforehand.
int CHalvetAlloc::class_index_for(std::int64_t size) {
    for (int i = 0; i < class_count; ++i) {
        if (size <= class_sizes[i])
            return i;
    }
    return -1;
}

// The pools have different types, so the visitor is generic and must return the same type for each
// of them. The cases must follow the order of class_sizes. The default takes any index outside 0
// to 14, including -1, so callers test for a negative index first.
template <class Visitor> auto CHalvetAlloc::visit_pool(int index, Visitor&& visit) {
    switch (index) {
    case 0:
        return visit(pool_4_);
    case 1:
        return visit(pool_8_);
    case 2:
        return visit(pool_32_);
    case 3:
        return visit(pool_64_);
    case 4:
        return visit(pool_128_);
    case 5:
        return visit(pool_256_);
    case 6:
        return visit(pool_512_);
    case 7:
        return visit(pool_1024_);
    case 8:
        return visit(pool_2048_);
    case 9:
        return visit(pool_4096_);
    case 10:
        return visit(pool_8192_);
    case 11:
        return visit(pool_16384_);
    case 12:
        return visit(pool_32768_);
    case 13:
        return visit(pool_65536_);
    case 14:
        return visit(pool_131072_);
    default:
        return visit(pool_262144_);
    }
}

void* CHalvetAlloc::Alloc(int size) {
    if (size <= 0)
        return nullptr;
    // The block, header included, must stay countable in a signed 32-bit size.
    const std::int64_t block_size = std::int64_t{size} + header_size;
    // With the 8-byte header, the largest size that passes is 2147483639.
    if (block_size > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    CSingleLock hold(lock_);
    unsigned char* header = nullptr;
    // The lookup uses the size without the header, because a pool element already has room for
    // both: 128 bytes stay in the 128-byte class.
    const int index = class_index_for(size);
    if (index < 0) {
        header = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(block_size)));
    } else {
        try {
            header = visit_pool(
                index, [](auto& pool) { return reinterpret_cast<unsigned char*>(pool.Alloc()); });
        } catch (const std::bad_alloc&) {
            header = nullptr;
        }
    }
    if (header == nullptr)
        return nullptr;
    write_header(header, static_cast<std::uint32_t>(size));
    return header + header_size;
}

void CHalvetAlloc::Free(void* block) {
    if (block == nullptr)
        return;
    CSingleLock hold(lock_);
    unsigned char* header = static_cast<unsigned char*>(block) - header_size;
    const std::int64_t size = read_header_size(header);
    const int index = class_index_for(size);
    if (index < 0) {
        std::free(header);
        return;
    }
    // The element type is taken from the return type of Alloc inside decltype, which is not
    // evaluated, so nothing is allocated here.
    visit_pool(index, [header](auto& pool) {
        using Element = std::remove_pointer_t<decltype(pool.Alloc())>;
        pool.Free(reinterpret_cast<Element*>(header));
    });
}

// Goes by the address alone and doesn't read the stored size.
int CHalvetAlloc::pool_class_of(const void* block) {
    if (block == nullptr)
        return 0;
    CSingleLock hold(lock_);
    const unsigned char* header = static_cast<const unsigned char*>(block) - header_size;
    for (int i = 0; i < class_count; ++i) {
        if (visit_pool(i, [header](auto& pool) { return pool.contains(header); }))
            return class_sizes[i];
    }
    return 0;
}

int CHalvetAlloc::growth_of_class(int size) {
    const int index = class_index_for(size);
    if (index < 0)
        return 0;
    return visit_pool(index, [](auto& pool) { return pool.growth(); });
}

std::ptrdiff_t CHalvetAlloc::chunk_count_of_class(int size) {
    const int index = class_index_for(size);
    if (index < 0)
        return 0;
    CSingleLock hold(lock_);
    return visit_pool(index, [](auto& pool) { return pool.chunk_count(); });
}
