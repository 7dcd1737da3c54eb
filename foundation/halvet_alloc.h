// CHalvetAlloc: the size-class allocator behind VXMallocExp and VXMallocAlrType. Sixteen
// pools of blocks of 4, 8, 32, 64, ... 262144 bytes (there is no 16-byte class); larger
// requests come from the C heap. Every block starts with an 8-byte header, the requested
// size as a 32-bit word and then a 32-bit 0, and the caller gets the address behind it;
// the release reads the size back to find the pool.
//
//   CHalvetAlloc alloc;
//   void* buffer = alloc.Alloc(100);   // from the 128-byte class
//   alloc.Free(buffer);
#pragma once

#include "foundation/shared_objects.h"
#include "platform/sync.h"

#include <cstddef>
#include <cstdint>

// One element of a size-class pool: the block header and `Size` bytes for the caller.
template <int Size> struct halvet_block { alignas(8) unsigned char bytes[8 + Size]; };

// The large classes grow by fewer blocks at a time: 4 for 16384 bytes, 1 from 32768 up.
template <int Size> struct pool_traits<halvet_block<Size>> {
    static constexpr int growth = Size >= 32768 ? 1 : Size == 16384 ? 4 : 10;
    static constexpr bool use_lock = true;
    static constexpr bool construct_elements = false;
};

using BYTE4 = halvet_block<4>;
using BYTE8 = halvet_block<8>;
using BYTE32 = halvet_block<32>;
using BYTE64 = halvet_block<64>;
using BYTE128 = halvet_block<128>;
using BYTE256 = halvet_block<256>;
using BYTE512 = halvet_block<512>;
using BYTE1024 = halvet_block<1024>;
using BYTE2048 = halvet_block<2048>;
using BYTE4096 = halvet_block<4096>;
using BYTE8192 = halvet_block<8192>;
using BYTE16384 = halvet_block<16384>;
using BYTE32768 = halvet_block<32768>;
using BYTE65536 = halvet_block<65536>;
using BYTE131072 = halvet_block<131072>;
using BYTE262144 = halvet_block<262144>;

class CHalvetAlloc {
public:
    static constexpr int class_count = 16;
    static constexpr int header_size = 8;
    // The size classes in bytes, smallest first.
    static constexpr int class_sizes[class_count] = {
        4, 8, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072, 262144};

    CHalvetAlloc() = default;
    CHalvetAlloc(const CHalvetAlloc&) = delete;
    CHalvetAlloc& operator=(const CHalvetAlloc&) = delete;
    // The pools go from the largest class to the smallest (reverse member order).
    ~CHalvetAlloc() = default;

    // A block of at least `size` bytes behind its header: from the first class that is at
    // least `size`, from the C heap above 262144 bytes. Null for a size of 0 or less, for
    // a size whose block (size + header) would not fit a signed 32-bit count, and when
    // the memory cannot be had (no header is written then). Never throws.
    void* Alloc(int size);

    // Gives a block of Alloc back to its class or to the C heap; null is ignored.
    void Free(void* block);

    // Index of the class that serves a request of `size` bytes; -1 above the largest.
    static int class_index_for(std::int64_t size);

    // For tests and logs: the class (in bytes) whose pool holds `block`, 0 when no pool
    // holds it (a heap block); the growth and the chunks made of the class `size`.
    int pool_class_of(const void* block);
    int growth_of_class(int size);
    std::ptrdiff_t chunk_count_of_class(int size);

private:
    // Calls visit(pool) with the pool of class `index` (0..15).
    template <class Visitor> auto visit_pool(int index, Visitor&& visit);

    CMyBaseSharedObjects<BYTE4> pool_4_;
    CMyBaseSharedObjects<BYTE8> pool_8_;
    CMyBaseSharedObjects<BYTE32> pool_32_;
    CMyBaseSharedObjects<BYTE64> pool_64_;
    CMyBaseSharedObjects<BYTE128> pool_128_;
    CMyBaseSharedObjects<BYTE256> pool_256_;
    CMyBaseSharedObjects<BYTE512> pool_512_;
    CMyBaseSharedObjects<BYTE1024> pool_1024_;
    CMyBaseSharedObjects<BYTE2048> pool_2048_;
    CMyBaseSharedObjects<BYTE4096> pool_4096_;
    CMyBaseSharedObjects<BYTE8192> pool_8192_;
    CMyBaseSharedObjects<BYTE16384> pool_16384_;
    CMyBaseSharedObjects<BYTE32768> pool_32768_;
    CMyBaseSharedObjects<BYTE65536> pool_65536_;
    CMyBaseSharedObjects<BYTE131072> pool_131072_;
    CMyBaseSharedObjects<BYTE262144> pool_262144_;
    CCriticalSection lock_{"CHalvetAlloc lock", LockRank::leaf};
};
