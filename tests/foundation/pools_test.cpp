// Tests of pooled memory: the element pool's chunks and hand-out order, the size classes
// and headers of CHalvetAlloc, the pooled-memory exports with their null results, pools
// used from several threads, and the construction and destruction of pooled elements.
#include "exports/vx.h"
#include "foundation/halvet_alloc.h"
#include "foundation/record_pools.h"
#include "foundation/shared_objects.h"
#include "foundation/voxtane_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace {

// The two 32-bit words of a CHalvetAlloc block header.
struct Header {
    // Holds the byte count that was requested, not the size of the class that serves it: a request
    // of 5 lands in the 8-byte class and still reads 5 here.
    std::uint32_t size;
    std::uint32_t zero;
};

// Reads the 8 bytes directly in front of the block, so the pointer must be one that CHalvetAlloc
// handed out and that is still held; null or a pointer from elsewhere would read foreign memory.
// Copying with memcpy avoids reading the header through a pointer of another type.
Header header_of(const void* block) {
    Header header{};
    std::memcpy(&header, static_cast<const unsigned char*>(block) - 8, sizeof header);
    return header;
}

// The result is signed and counts bytes, whatever the type of the elements. Pointer subtraction is
// defined only inside one array, so both pointers should come from the same chunk.
std::ptrdiff_t distance_in_bytes(const void* from, const void* to) {
    return reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from);
}

// --- The element pool -------------------------------------------------------------

TEST(SharedObjects, FirstAllocMakesAChunkHandedOutInAddressOrder) {
    CMyBaseSharedObjects<CVoxMessage> pool;
    EXPECT_EQ(pool.chunk_count(), 0) << "a pool starts empty";
    EXPECT_EQ(pool.growth(), 10);
    std::vector<CVoxMessage*> taken;
    for (int i = 0; i < 10; ++i) {
        taken.push_back(pool.Alloc());
        EXPECT_EQ(pool.chunk_count(), 1) << "element " << i << " comes from the first chunk";
    }
    // Pointer arithmetic on the element type makes this check strict: neighbours must lie exactly
    // sizeof(CVoxMessage) apart, with no header or gap between them.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(taken[i], taken[0] + i) << "element " << i << " follows in the chunk";
    EXPECT_EQ(pool.free_count(), 0);
    // Ten elements are out and none is free, so this call has to make a chunk. It takes one of the
    // ten new elements, which leaves the 9 free ones checked below.
    CVoxMessage* eleventh = pool.Alloc();
    EXPECT_EQ(pool.chunk_count(), 2) << "the eleventh element needs a second chunk";
    EXPECT_FALSE(eleventh >= taken[0] && eleventh <= taken[9]);
    EXPECT_EQ(pool.free_count(), 9);
    // The 9 elements still free plus these ten and the eleventh make the 20 expected below, two
    // full chunks.
    for (CVoxMessage* message : taken)
        pool.Free(message);
    pool.Free(eleventh);
    EXPECT_EQ(pool.free_count(), 20) << "nothing goes back to the heap";
    EXPECT_EQ(pool.chunk_count(), 2);
}

TEST(SharedObjects, LastReturnedIsFirstHandedOut) {
    CMyBaseSharedObjects<CMathValue> pool;
    CMathValue* a = pool.Alloc();
    CMathValue* b = pool.Alloc();
    CMathValue* c = pool.Alloc();
    // Released elements go to the front of the free list. After a and then b the list reads b, a,
    // c + 1, c + 2 and so on, which is the order the three calls below expect.
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.Alloc(), c + 1) << "then the rest of the chunk, in order";
}

TEST(SharedObjects, FreeOfNullChangesNothing) {
    CMyBaseSharedObjects<CVoxMessage> pool;
    // Released while the pool has no chunk at all; the second null release further down covers a
    // pool that already has a free list.
    pool.Free(nullptr);
    EXPECT_EQ(pool.free_count(), 0) << "no sentinel, no chunk for a null release";
    CVoxMessage* message = pool.Alloc();
    pool.Free(nullptr);
    EXPECT_EQ(pool.free_count(), 9);
    // If the null release had been linked into the list, this call would give back null instead of
    // the next element of the chunk.
    EXPECT_EQ(pool.Alloc(), message + 1);
}

// Counts the constructions and destructions of pooled elements.
struct Counted {
    // The counters are static because the pool constructs its elements itself and gives the test
    // no way to pass in a counter. They are shared by the whole process, so each test has to start
    // from a reset.
    static inline int constructed = 0;
    static inline int destroyed = 0;
    // The ordinal of the construction that throws, counted from 1 since the last reset. The
    // failing construction is not counted, so a retry throws again until this is set back to 0.
    static inline int fail_at_construction = 0; // 0: never
    Counted() {
        // Throws before counting. No destructor runs for an object whose constructor threw, so
        // constructed and destroyed keep matching each other.
        if (fail_at_construction != 0 && constructed + 1 == fail_at_construction)
            throw std::bad_alloc();
        ++constructed;
        // A known value lets a test tell a constructed element from raw storage.
        value = 7;
    }
    ~Counted() { ++destroyed; }
    int value;
};

// Resets the static counters of Counted before each test, so that the exact numbers in the tests
// do not depend on which tests ran earlier.
class CountedPool : public ::testing::Test {
protected:
    void SetUp() override {
        Counted::constructed = 0;
        Counted::destroyed = 0;
        Counted::fail_at_construction = 0;
    }
    // Disarms the failure even when a test stops early at a failed ASSERT, so that it cannot fire
    // in a later use of Counted.
    void TearDown() override { Counted::fail_at_construction = 0; }
};

TEST_F(CountedPool, ElementsAreConstructedWithTheirChunkAndDestroyedWithThePool) {
    static_assert(CMyBaseSharedObjects<Counted>::constructs_elements);
    {
        // Lives in an inner scope so that its destructor has run by the time the destroyed count
        // is read at the end of the test.
        CMyBaseSharedObjects<Counted> pool;
        Counted* first = pool.Alloc();
        EXPECT_EQ(Counted::constructed, 10) << "the whole chunk at once";
        EXPECT_EQ(first->value, 7);
        // The vector ends up with 11 elements, first and ten more, which is one more than a chunk
        // holds. That is why 20 constructions are expected although 9 elements were never handed
        // out.
        std::vector<Counted*> taken{first};
        for (int i = 0; i < 10; ++i)
            taken.push_back(pool.Alloc());
        EXPECT_EQ(Counted::constructed, 20);
        // Returns taken[0] to taken[4] in that order, so taken[4] is at the front of the free list
        // and comes out next.
        for (int i = 0; i < 5; ++i)
            pool.Free(taken[i]);
        EXPECT_EQ(pool.Alloc(), taken[4]);
        EXPECT_EQ(Counted::constructed, 20) << "handing out again constructs nothing";
        EXPECT_EQ(Counted::destroyed, 0) << "returning destroys nothing";
    }
    // When the pool ends, 7 elements are still handed out and 13 are free. The count of 20 shows
    // that the pool destroys by chunk and not by free list, so no element may be used after its
    // pool is gone.
    EXPECT_EQ(Counted::destroyed, 20) << "free and handed-out elements alike";
}

TEST_F(CountedPool, AChunkThatCannotBeMadeLeavesThePoolAndItsLockAsBefore) {
    CMyBaseSharedObjects<Counted> pool;
    std::vector<Counted*> taken;
    for (int i = 0; i < 10; ++i)
        taken.push_back(pool.Alloc());
    // The first chunk accounts for constructions 1 to 10. The second chunk makes 11, 12 and 13 and
    // throws at 14, which gives the 3 destructions expected below.
    Counted::fail_at_construction = 14; // in the middle of the second chunk
    EXPECT_THROW(pool.Alloc(), std::bad_alloc);
    EXPECT_EQ(Counted::destroyed, 3) << "the part of the chunk already made is undone";
    EXPECT_EQ(pool.chunk_count(), 1);
    EXPECT_EQ(pool.free_count(), 0);
    // Has to come before the next Alloc: constructed stands at 13, so the first construction of a
    // new chunk would be number 14 and would throw again.
    Counted::fail_at_construction = 0;
    // Another thread gets the lock: the failed refill left it.
    auto other = std::async(std::launch::async, [&pool] { return pool.Alloc(); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the pool's lock was not released";
    Counted* element = other.get();
    EXPECT_EQ(pool.chunk_count(), 2);
    // The chunk made after the failure is a fully constructed one, not the remains of the
    // abandoned attempt.
    EXPECT_EQ(element->value, 7);
}

TEST(SharedObjects, ListPoolHasNoLockAndConstructsItsLists) {
    using ListPool = CMyBaseSharedObjects<CMyPtrList>;
    static_assert(ListPool::constructs_elements);
    // Without a lock in the pool, code that shares a list pool between threads has to do its own
    // locking. The test uses it from one thread.
    static_assert(!pool_traits<CMyPtrList>::use_lock);
    ListPool pool;
    EXPECT_EQ(pool.growth(), 10);
    CMyPtrList* positions = pool.Alloc();
    EXPECT_TRUE(positions->list.IsEmpty());
    // The list only needs some non-null pointer as content, and the address of the element itself
    // is at hand.
    positions->list.AddTail(positions);
    pool.Free(positions);
    CMyPtrList* again = pool.Alloc();
    ASSERT_EQ(again, positions);
    // Construction happens with the chunk and not on each Alloc, so a list comes back as its last
    // user left it. Whoever needs an empty list has to empty it, before returning it or after
    // taking it.
    EXPECT_EQ(again->list.GetCount(), 1) << "content kept across reuse";
    // The pool's destruction destroys the list, so its node block does not leak.
}

TEST(SharedObjects, SentinelHelpersCountRealItemsOnly) {
    CMyPtrList queue;
    // A list without any node counts as empty too, so the helper can be asked before the first
    // insertion has added the sentinel.
    EXPECT_TRUE(IsSentinelListEmpty(queue.list));
    int a = 0;
    int b = 0;
    InsertAfterSentinel(queue.list, &a);
    EXPECT_EQ(queue.list.GetCount(), 2) << "sentinel added before the first item";
    EXPECT_EQ(queue.list.GetHead(), nullptr);
    EXPECT_FALSE(IsSentinelListEmpty(queue.list));
    // Inserts between the sentinel and the earlier item, so the list now reads null, &b, &a. Real
    // items start at index 1 with the newest first.
    InsertAfterSentinel(queue.list, &b);
    EXPECT_EQ(queue.list.GetAt(queue.list.FindIndex(1)), &b);
    EXPECT_EQ(queue.list.GetAt(queue.list.FindIndex(2)), &a);
}

TEST(SharedObjects, ConcurrentAllocAndFreeNeverShareAnElement) {
    CMyBaseSharedObjects<CVoxMessage> pool;
    constexpr int thread_count = 8;
    constexpr int rounds = 3000;
    // The threads only count clashes here; the total is checked once, after they have been joined.
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&pool, &clashes, t] {
            std::vector<CVoxMessage*> held;
            for (int round = 0; round < rounds; ++round) {
                CVoxMessage* message = pool.Alloc();
                // Marks the element with its holder. If the pool gave the same element to a second
                // thread, that thread would write its own number over this one.
                message->id = t;
                message->group_id = round;
                held.push_back(message);
                // Holding five elements at a time leaves a span in which another thread can
                // overwrite a mark, and it bounds the elements in use to 8 * 5 = 40.
                if (held.size() < 5)
                    continue;
                for (CVoxMessage* mine : held) {
                    if (mine->id != t)
                        ++clashes;
                    pool.Free(mine);
                }
                held.clear();
            }
            // With 3000 rounds and batches of five nothing is left here; the loop keeps the free
            // count right if the number of rounds stops being a multiple of five.
            for (CVoxMessage* mine : held)
                pool.Free(mine);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0) << "an element was handed to two threads at once";
    EXPECT_EQ(pool.free_count(), pool.chunk_count() * 10) << "every element came back";
    // Works out to (40 + 9) / 10 = 4 chunks at most. A higher count would mean that a chunk was
    // made while free elements were available.
    EXPECT_LE(pool.chunk_count(), (thread_count * 5 + 9) / 10)
        << "the footprint is the most elements ever in use, in whole chunks";
    std::set<CVoxMessage*> distinct;
    // Read once before the loop, because each Alloc lowers the count. Taking exactly this many
    // empties the free list without making a new chunk, and the set then shrinks below the total
    // if an element was listed twice.
    const std::ptrdiff_t free_elements = pool.free_count();
    for (std::ptrdiff_t i = 0; i < free_elements; ++i)
        distinct.insert(pool.Alloc());
    EXPECT_EQ(static_cast<std::ptrdiff_t>(distinct.size()), pool.chunk_count() * 10)
        << "no element is listed twice";
    for (CVoxMessage* message : distinct)
        pool.Free(message);
}

// --- CHalvetAlloc -----------------------------------------------------------------

TEST(HalvetAlloc, EachRequestSizeTakesItsClassAndKeepsItsSizeInTheHeader) {
    // Request size -> class (0: the C heap).
    const struct {
        // The sizes sit on both sides of each class limit, such as 32 and 33. There is no class of
        // 16 bytes, so 9 and 16 both go to the 32-byte class.
        int size;
        int expected_class;
    } cases[] = {
        {1, 4},          {4, 4},           {5, 8},           {8, 8},           {9, 32},
        {16, 32},        {32, 32},         {33, 64},         {64, 64},         {65, 128},
        {128, 128},      {129, 256},       {256, 256},       {257, 512},       {504, 512},
        {512, 512},      {513, 1024},      {1024, 1024},     {1025, 2048},     {2048, 2048},
        {2049, 4096},    {4096, 4096},     {4097, 8192},     {8192, 8192},     {8193, 16384},
        {16384, 16384},  {16385, 32768},   {32768, 32768},   {32769, 65536},   {65536, 65536},
        {65537, 131072}, {131072, 131072}, {131073, 262144}, {262144, 262144}, {262145, 0},
        {1 << 20, 0},
    };
    for (const auto& c : cases) {
        void* block = VXMallocExp(c.size);
        ASSERT_NE(block, nullptr) << "size " << c.size;
        EXPECT_EQ(GetVoxtaneApp().m_halvetAlloc.pool_class_of(block), c.expected_class)
            << "size " << c.size;
        const Header header = header_of(block);
        EXPECT_EQ(header.size, static_cast<std::uint32_t>(c.size)) << "size " << c.size;
        EXPECT_EQ(header.zero, 0u) << "size " << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u) << "size " << c.size;
        // Fills the request and nothing beyond it. The release that follows must still find the
        // right class, so it cannot depend on the content of the block.
        std::memset(block, 0xA5, static_cast<std::size_t>(c.size));
        VXFreeExp(block);
        // A block from the C heap has no class free list, so nothing can be said about the address
        // of the next one.
        if (c.expected_class == 0)
            continue;
        // Back in its own class: the next request of that class gets it first.
        void* again = VXMallocExp(c.expected_class);
        // Relies on last-in, first-out order: the block that served 5 bytes is released, and a
        // request for 8 bytes must get the same address.
        EXPECT_EQ(again, block) << "size " << c.size << " went back to another class";
        VXFreeExp(again);
    }
}

TEST(HalvetAlloc, ABlockHoldsItsWholeRequestWithoutTouchingItsNeighbour) {
    CHalvetAlloc alloc;
    for (int size : CHalvetAlloc::class_sizes) {
        // In classes that grow by several blocks, second lies right behind first in the new chunk,
        // so a write past the end of first would reach the header of second. The four largest
        // classes grow by one block and give two separate chunks.
        void* first = alloc.Alloc(size);
        void* second = alloc.Alloc(size);
        ASSERT_NE(first, nullptr) << "class " << size;
        ASSERT_NE(second, nullptr) << "class " << size;
        std::memset(first, 0xFF, static_cast<std::size_t>(size));
        EXPECT_EQ(header_of(second).size, static_cast<std::uint32_t>(size)) << "class " << size;
        EXPECT_EQ(header_of(second).zero, 0u) << "class " << size;
        alloc.Free(second);
        alloc.Free(first);
    }
}

TEST(HalvetAlloc, AlarmTypeArrayOfThreeIs504BytesOfThe512Class) {
    // One alarm type takes 504 / 3 = 168 bytes. The header holds the product and not the count of
    // 3.
    void* types = VXMallocAlrType(3);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(header_of(types).size, 504u);
    EXPECT_EQ(GetVoxtaneApp().m_halvetAlloc.pool_class_of(types), 512);
    std::memset(types, 0, 504);
    VXFreeAlrType(types);
    // Asks for the full class size through the other export, which shows that both exports draw on
    // the same 512-byte class.
    void* again = VXMallocExp(512);
    EXPECT_EQ(again, types) << "VXFreeAlrType returns it to the 512-byte class";
    VXFreeExp(again);
}

TEST(HalvetAlloc, SizesOfNothingOrBeyondThe32BitRangeGiveNull) {
    const struct {
        const char* name;
        // Both exports take an int and return a pointer, so one loop can run the whole table
        // through this member.
        void* (*allocate)(int);
        int argument;
    } cases[] = {
        {"VXMallocExp(0)", VXMallocExp, 0},
        {"VXMallocExp(-1)", VXMallocExp, -1},
        {"VXMallocExp(INT_MIN)", VXMallocExp, INT_MIN},
        {"VXMallocExp(INT_MAX)", VXMallocExp, INT_MAX},
        {"VXMallocExp(INT_MAX - 7), header overflows", VXMallocExp, INT_MAX - 7},
        {"VXMallocAlrType(0)", VXMallocAlrType, 0},
        {"VXMallocAlrType(-1)", VXMallocAlrType, -1},
        {"VXMallocAlrType(INT_MIN)", VXMallocAlrType, INT_MIN},
        {"VXMallocAlrType(INT_MAX / 100), product overflows", VXMallocAlrType, INT_MAX / 100},
        {"VXMallocAlrType(INT_MAX)", VXMallocAlrType, INT_MAX},
        {"VXMallocAlrType(12782641), header overflows", VXMallocAlrType, 12782641},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.allocate(c.argument), nullptr) << c.name;
    // Asks an allocator directly, which shows that it refuses these sizes itself and does not
    // depend on a check in the exports. INT_MAX - 7 plus the 8-byte header is 2147483648, one more
    // than an int can hold.
    CHalvetAlloc alloc;
    EXPECT_EQ(alloc.Alloc(INT_MAX - 7), nullptr);
    EXPECT_EQ(alloc.Alloc(0), nullptr);
}

// The sixteen classes and the number of blocks each makes at once when it runs dry.
TEST(HalvetAlloc, EachClassGrowsByItsOwnChunk) {
    const struct {
        int size;
        int growth;
    } classes[] = {
        {4, 10},    {8, 10},    {32, 10},    {64, 10},    {128, 10},  {256, 10},
        {512, 10},  {1024, 10}, {2048, 10},  {4096, 10},  {8192, 10}, {16384, 4},
        {32768, 1}, {65536, 1}, {131072, 1}, {262144, 1},
    };
    // Stops the test on a mismatch, because the loop below uses one index for both tables.
    ASSERT_EQ(std::size(CHalvetAlloc::class_sizes), std::size(classes));
    // A separate allocator starts without chunks. The one in the application object may already
    // have grown, which would spoil the exact chunk counts.
    CHalvetAlloc alloc;
    for (size_t i = 0; i < std::size(classes); ++i) {
        const int size = classes[i].size;
        const int growth = classes[i].growth;
        SCOPED_TRACE(testing::Message() << "class " << size);
        EXPECT_EQ(CHalvetAlloc::class_sizes[i], size);
        EXPECT_EQ(alloc.growth_of_class(size), growth);
        std::vector<void*> blocks;
        for (int n = 0; n < growth; ++n)
            blocks.push_back(alloc.Alloc(size));
        EXPECT_EQ(alloc.chunk_count_of_class(size), 1) << "one chunk serves " << growth;
        // An element is the header and the class's bytes, kept 8-byte aligned.
        const std::ptrdiff_t element = (CHalvetAlloc::header_size + size + 7) / 8 * 8;
        // Class 4 gives (8 + 4 + 7) / 8 * 8 = 16 bytes per element, the same as class 8, and class
        // 32 gives 40. With a growth of 1 there is no second block in the chunk and the loop does
        // not run.
        for (int n = 1; n < growth; ++n)
            EXPECT_EQ(distance_in_bytes(blocks[0], blocks[n]), n * element)
                << "block " << n << " follows in the chunk";
        // One block more than the growth, such as the fifth of class 16384, forces the second
        // chunk.
        blocks.push_back(alloc.Alloc(size));
        EXPECT_EQ(alloc.chunk_count_of_class(size), 2) << "block " << growth + 1;
        for (void* block : blocks)
            alloc.Free(block);
        EXPECT_EQ(alloc.chunk_count_of_class(size), 2) << "chunks stay until destruction";
    }
}

TEST(HalvetAlloc, ConcurrentRequestsOfMixedSizes) {
    CHalvetAlloc alloc;
    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&alloc, &damaged, t] {
            // These sizes fall into the classes 4, 32, 128, 1024, 8192 and 32768, and the last one
            // goes to the C heap.
            const int sizes[] = {3, 20, 100, 700, 5000, 20000, 300000};
            for (int round = 0; round < 400; ++round) {
                // Adding t gives each thread another starting point in the table, while over the
                // rounds each of them still uses all seven sizes.
                const int size = sizes[(round + t) % 7];
                auto* block = static_cast<unsigned char*>(alloc.Alloc(size));
                std::memset(block, t, static_cast<std::size_t>(size));
                // Checks both ends of the block and its header: another holder of the same block
                // would have filled it with a different number, and an overrun from a neighbour
                // would damage the header or the first bytes.
                if (block[0] != t || block[size - 1] != t ||
                    header_of(block).size != static_cast<std::uint32_t>(size))
                    ++damaged;
                alloc.Free(block);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged.load(), 0);
}

// --- The exports ------------------------------------------------------------------

TEST(PoolExports, MessagePoolMakesChunksOfTenInAddressOrder) {
    auto& pool = RecordPools().message_pool;
    // Take what earlier users left, so that the next request needs a new chunk.
    std::vector<CVoxMessage*> leftovers;
    while (pool.free_count() > 0)
        leftovers.push_back(VXMallocMessage());
    // Read after the pool has been emptied, so that the next request must raise it by exactly one.
    // The leftovers stay held until the end for the same reason.
    const std::ptrdiff_t chunks = pool.chunk_count();
    std::vector<CVoxMessage*> taken;
    for (int i = 0; i < 10; ++i)
        taken.push_back(VXMallocMessage());
    EXPECT_EQ(pool.chunk_count(), chunks + 1);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(taken[i], taken[0] + i) << "message " << i;
    taken.push_back(VXMallocMessage());
    EXPECT_EQ(pool.chunk_count(), chunks + 2) << "the eleventh message needs a new chunk";
    for (CVoxMessage* message : taken)
        VXFreeMessage(message);
    for (CVoxMessage* message : leftovers)
        VXFreeMessage(message);
}

TEST(PoolExports, ReturnedRecordsComeBackLastInFirstOut) {
    CVoxMessage* a = VXMallocMessage();
    CVoxMessage* b = VXMallocMessage();
    VXFreeMessage(a);
    VXFreeMessage(b);
    // Only the addresses are compared. Both records are out again after these two calls, which is
    // why they are released once more below.
    EXPECT_EQ(VXMallocMessage(), b);
    EXPECT_EQ(VXMallocMessage(), a);
    VXFreeMessage(a);
    VXFreeMessage(b);

    CMathValue* x = VXMallocMathValue();
    CMathValue* y = VXMallocMathValue();
    VXFreeMathValue(x);
    VXFreeMathValue(y);
    EXPECT_EQ(VXMallocMathValue(), y);
    EXPECT_EQ(VXMallocMathValue(), x);
    VXFreeMathValue(x);
    VXFreeMathValue(y);
}

TEST(PoolExports, NullReleasesAreIgnored) {
    // The pools belong to the whole process and other tests have used them, so the test compares
    // with the counts at its start instead of fixed numbers.
    const std::ptrdiff_t messages = RecordPools().message_pool.free_count();
    const std::ptrdiff_t values = RecordPools().math_value_pool.free_count();
    const std::ptrdiff_t infos = RecordPools().alr_info_pool.free_count();
    VXFreeMessage(nullptr);
    VXFreeMathValue(nullptr);
    VXFreeAlrInfo(nullptr);
    VXFreeExp(nullptr);
    VXFreeAlrType(nullptr);
    VXFree(nullptr);
    EXPECT_EQ(RecordPools().message_pool.free_count(), messages);
    EXPECT_EQ(RecordPools().math_value_pool.free_count(), values);
    EXPECT_EQ(RecordPools().alr_info_pool.free_count(), infos);
}

TEST(PoolExports, AlarmInformationKeepsItsContentAcrossReuse) {
    CAlrInfo* info = VXMallocAlrInfo();
    ASSERT_NE(info, nullptr);
    info->flags = 0x1803;
    info->first_real = 12.5;
    // Being on the heap makes this text a good witness: had the pool destroyed or rebuilt the
    // record between the two uses, the buffer would not still be there.
    info->deviation_setpoint = u"a set-point text long enough to need the heap buffer of the "
                               u"bounded string, past sixty-four characters";
    info->remote_ack = u"Ack";
    // The size of the literal includes its terminator, so the array can be read back as a text.
    std::memcpy(info->on_value, u"ON", sizeof u"ON");
    VXFreeAlrInfo(info);
    CAlrInfo* again = VXMallocAlrInfo();
    // The checks that follow make sense only for the same record, so the test stops here if
    // another one came back.
    ASSERT_EQ(again, info);
    EXPECT_EQ(again->flags, 0x1803);
    EXPECT_EQ(again->AlarmTypeCount(), 3);
    EXPECT_EQ(again->first_real, 12.5);
    EXPECT_TRUE(again->deviation_setpoint.IsOnHeap());
    EXPECT_EQ(std::u16string(again->remote_ack.GetString()), u"Ack");
    EXPECT_EQ(std::u16string(again->on_value), u"ON");
    // Reuse does not reset a record, so clearing it is a separate step for its user. Here it also
    // keeps the test's values from reaching the next user of this shared pool.
    again->Clear();
    EXPECT_EQ(again->flags, 0);
    EXPECT_EQ(again->deviation_setpoint.GetLength(), 0);
    VXFreeAlrInfo(again);
}

TEST(PoolExports, NewAlarmInformationIsConstructedClear) {
    // A pool of its own guarantees new records; the shared pool could hand out one that still
    // carries the content of an earlier user.
    CMyBaseSharedObjects<CAlrInfo> pool;
    for (int i = 0; i < 10; ++i) {
        // The records are never returned. The pool destroys them with its chunk, handed out or
        // not.
        CAlrInfo* info = pool.Alloc();
        EXPECT_EQ(info->flags, 0) << "element " << i;
        EXPECT_EQ(info->alarm_types, nullptr) << "element " << i;
        EXPECT_EQ(info->deviation_setpoint.GetLength(), 0) << "element " << i;
        EXPECT_EQ(info->ack_value[0], 0) << "element " << i;
        info->remote_ack = u"a text that moves to the heap buffer, so that the destruction of "
                           u"the pool has something to release";
    }
}

TEST(PoolExports, VXFreeReleasesHeapBlocksEvenUnderRuntimeLock) {
    // Comes straight from the C heap, without a CHalvetAlloc header in front. Such blocks go to
    // VXFree, while blocks from VXMallocExp go to VXFreeExp.
    void* block = std::malloc(64);
    ASSERT_NE(block, nullptr);
    CSingleLock hold(GetVoxtaneApp().RuntimeLock); // the lock is recursive
    VXFree(block);
}

TEST(PoolExports, ConcurrentUseOfTheRecordPools) {
    std::vector<std::thread> threads;
    std::atomic<int> clashes{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&clashes, t] {
            for (int round = 0; round < 500; ++round) {
                CVoxMessage* message = VXMallocMessage();
                CMathValue* value = VXMallocMathValue();
                // Cycles through 1 to 4 alarm types, that is 168, 336, 504 and 672 bytes, so the
                // threads meet in the classes 256, 512 and 1024.
                void* types = VXMallocAlrType(1 + round % 4);
                message->destination = static_cast<std::int16_t>(t);
                value->type = t;
                // Fills the first alarm type only, since 168 bytes are present for each of the
                // four counts. The check below reads the last of them, at index 167.
                std::memset(types, t, 168);
                // Gives the other threads a chance to run between writing the marks and checking
                // them, when a record handed out twice would show.
                std::this_thread::yield();
                if (message->destination != t || value->type != t ||
                    static_cast<unsigned char*>(types)[167] != t)
                    ++clashes;
                VXFreeAlrType(types);
                VXFreeMathValue(value);
                VXFreeMessage(message);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
}

} // namespace
