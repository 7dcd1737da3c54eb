// Named memory blocks: a name holds one block at a time, a block lives while anyone
// holds it, and its name is free again once the last holder lets go.
#include "platform/named_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(NamedMemoryTest, HoldersOfOneNameShareOneBlockUntilTheLastLetsGo) {
    platform::CNamedMemory created = platform::create_named_memory(u"block_a", 8);
    ASSERT_TRUE(created);
    EXPECT_EQ(created.size(), 8u);
    EXPECT_EQ(std::memcmp(created.data(), "\0\0\0\0\0\0\0\0", 8), 0);
    // A name held is not made again.
    EXPECT_FALSE(platform::create_named_memory(u"block_a", 8));

    platform::CNamedMemory opened = platform::open_named_memory(u"block_a");
    ASSERT_TRUE(opened);
    opened.data()[3] = 7;
    EXPECT_EQ(created.data()[3], 7);

    created.close();
    EXPECT_FALSE(created);
    EXPECT_TRUE(platform::open_named_memory(u"block_a")); // still held by `opened`
    opened.close();
    EXPECT_FALSE(platform::open_named_memory(u"block_a"));
    platform::CNamedMemory again = platform::create_named_memory(u"block_a", 4);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.data()[3], 0); // a new block, not the old one's bytes
}

TEST(NamedMemoryTest, EmptyNamesAndSizesMakeNoBlock) {
    EXPECT_FALSE(platform::create_named_memory(u"", 8));
    EXPECT_FALSE(platform::create_named_memory(u"block_b", 0));
    EXPECT_FALSE(platform::open_named_memory(u"block_b"));
    EXPECT_FALSE(platform::open_named_memory(u""));
}

TEST(NamedMemoryTest, AMovedHolderKeepsTheBlock) {
    platform::CNamedMemory first = platform::create_named_memory(u"block_c", 2);
    platform::CNamedMemory second = std::move(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(platform::open_named_memory(u"block_c"));
    second = platform::CNamedMemory();
    EXPECT_FALSE(platform::open_named_memory(u"block_c"));
}

} // namespace
