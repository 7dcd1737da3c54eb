// Tests of CPtrList: order of items through every insertion and removal, positions,
// index and value look-ups, and the recycling of nodes through their blocks.
#include "platform/ptr_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Small numbers stand in for pointers, so a test can state what a list holds as a row of plain
// numbers; value_of turns them back. The pointers lead to no object and must not be dereferenced.
// Most of the checks go through contents, which walks the list from both ends and returns the
// numbers from head to tail.
void* item(std::intptr_t value) {
    return reinterpret_cast<void*>(value);
}

std::intptr_t value_of(void* pointer) {
    return reinterpret_cast<std::intptr_t>(pointer);
}

// The items from head to tail, checked against the walk from tail to head.
std::vector<std::intptr_t> contents(const CPtrList& list) {
    std::vector<std::intptr_t> forward;
    // GetNext returns the item at pos and moves pos to the following node, or to null after the
    // last, so the loop needs no step of its own.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        forward.push_back(value_of(list.GetNext(pos)));
    std::vector<std::intptr_t> backward;
    // Each item goes to the front, which turns the backward walk into head-to-tail order for the
    // comparison.
    for (POSITION pos = list.GetTailPosition(); pos != nullptr;)
        backward.insert(backward.begin(), value_of(list.GetPrev(pos)));
    // Catches a node that is linked in one direction only. EXPECT is needed because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    EXPECT_EQ(forward, backward) << "the two walks disagree";
    EXPECT_EQ(static_cast<std::ptrdiff_t>(forward.size()), list.GetCount());
    return forward;
}

// A list holding 1, 2, 3, 4, 5 from head to tail.
class PtrListOfFive : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::intptr_t value = 1; value <= 5; ++value)
            list.AddTail(item(value));
    }
    // With 3 nodes to a block, the five items need two blocks, so the tests also cross from one
    // block to another.
    CPtrList list{3};
};

TEST(PtrList, EmptyListHasNothingToGiveAndIgnoresRemovals) {
    CPtrList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.RemoveTail(), nullptr);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    EXPECT_EQ(list.FindIndex(0), nullptr);
    EXPECT_EQ(list.Find(nullptr), nullptr);
    list.RemoveAt(nullptr);
    // GetNext and GetPrev change the position they are given, so they need a variable and not a
    // bare nullptr.
    POSITION none = nullptr;
    EXPECT_EQ(list.GetNext(none), nullptr);
    EXPECT_EQ(list.GetPrev(none), nullptr);
    EXPECT_EQ(list.GetAt(nullptr), nullptr);
    EXPECT_EQ(list.block_count(), 0) << "no node is made before the first item";
}

TEST(PtrList, AddHeadAndAddTailBuildBothEnds) {
    CPtrList list;
    // The first item of an empty list has to become both head and tail; the two calls after it
    // then extend one end each.
    list.AddTail(item(2));
    list.AddHead(item(1));
    list.AddTail(item(3));
    EXPECT_EQ(contents(list), (std::vector<std::intptr_t>{1, 2, 3}));
    EXPECT_EQ(value_of(list.GetHead()), 1);
    EXPECT_EQ(value_of(list.GetTail()), 3);
}

TEST(PtrList, NullItemsAreItemsLikeAnyOther) {
    CPtrList list;
    list.AddHead(nullptr);
    // A list holding a null item and an empty list both return null from GetHead; the count tells
    // them apart.
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Find(nullptr), list.GetHeadPosition());
}

TEST_F(PtrListOfFive, InsertBeforeAndAfterEveryKindOfPosition) {
    struct Case {
        const char* name;
        std::ptrdiff_t index; // -1: a null position
        bool after;
        std::vector<std::intptr_t> expected;
    };
    // A null position stands for the outer end: InsertBefore then adds at the head and InsertAfter
    // at the tail. These rows therefore expect the same lists as those for the head and the tail.
    const Case cases[] = {
        {"before the head", 0, false, {9, 1, 2, 3, 4, 5}},
        {"before the middle", 2, false, {1, 2, 9, 3, 4, 5}},
        {"before the tail", 4, false, {1, 2, 3, 4, 9, 5}},
        {"before no position", -1, false, {9, 1, 2, 3, 4, 5}},
        {"after the head", 0, true, {1, 9, 2, 3, 4, 5}},
        {"after the middle", 2, true, {1, 2, 3, 9, 4, 5}},
        {"after the tail", 4, true, {1, 2, 3, 4, 5, 9}},
        {"after no position", -1, true, {1, 2, 3, 4, 5, 9}},
    };
    for (const Case& c : cases) {
        // A fresh list for each row keeps the rows independent. With blocks of 2, five items leave
        // one node free in the third block, and the 9 can take it.
        CPtrList copy(2);
        for (std::intptr_t value : contents(list))
            copy.AddTail(item(value));
        POSITION at = c.index < 0 ? nullptr : copy.FindIndex(c.index);
        // Both calls return the position of the new node, which is checked below by reading the 9
        // back through it.
        POSITION made = c.after ? copy.InsertAfter(at, item(9)) : copy.InsertBefore(at, item(9));
        EXPECT_EQ(contents(copy), c.expected) << c.name;
        EXPECT_EQ(value_of(copy.GetAt(made)), 9) << c.name;
    }
}

TEST_F(PtrListOfFive, RemoveAtHeadMiddleAndTail) {
    // Index 2 is the third item, so 3 goes. The middle, the head and the tail each need different
    // links mended, and positions are looked up anew because a removed one no longer counts.
    list.RemoveAt(list.FindIndex(2));
    EXPECT_EQ(contents(list), (std::vector<std::intptr_t>{1, 2, 4, 5}));
    list.RemoveAt(list.GetHeadPosition());
    EXPECT_EQ(contents(list), (std::vector<std::intptr_t>{2, 4, 5}));
    list.RemoveAt(list.GetTailPosition());
    EXPECT_EQ(contents(list), (std::vector<std::intptr_t>{2, 4}));
}

TEST_F(PtrListOfFive, RemoveHeadAndTailReturnTheirItems) {
    EXPECT_EQ(value_of(list.RemoveHead()), 1);
    EXPECT_EQ(value_of(list.RemoveTail()), 5);
    EXPECT_EQ(contents(list), (std::vector<std::intptr_t>{2, 3, 4}));
    // From 2, 3, 4 these two calls leave only 4, which is head and tail at once. Removing it must
    // clear both ends, or the list would keep a position to a node it has given up.
    list.RemoveHead();
    list.RemoveHead();
    EXPECT_EQ(value_of(list.RemoveTail()), 4);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    list.AddTail(item(7));
    EXPECT_EQ(contents(list), (std::vector<std::intptr_t>{7})) << "an emptied list is usable";
}

TEST_F(PtrListOfFive, FindIndexOnEachSideOfTheEnds) {
    const struct {
        std::ptrdiff_t index;
        // Zero can mark a missing position because the fixture's items start at 1. Indexes count
        // from 0, so 4 is the last valid one and 5 the first beyond the end.
        std::intptr_t expected; // 0: no position
    } cases[] = {{-1, 0}, {0, 1}, {1, 2}, {4, 5}, {5, 0}, {1000, 0}};
    for (const auto& c : cases) {
        POSITION pos = list.FindIndex(c.index);
        if (c.expected == 0)
            EXPECT_EQ(pos, nullptr) << "index " << c.index;
        else
            EXPECT_EQ(value_of(list.GetAt(pos)), c.expected) << "index " << c.index;
    }
}

TEST(PtrList, FindStartsBehindTheGivenPosition) {
    CPtrList list;
    POSITION first = list.AddTail(item(4));
    list.AddTail(item(6));
    POSITION second = list.AddTail(item(4));
    EXPECT_EQ(list.Find(item(4)), first);
    // The search begins after the given node. Passing in the last hit therefore steps through
    // duplicates without finding the same one again.
    EXPECT_EQ(list.Find(item(4), first), second);
    EXPECT_EQ(list.Find(item(4), second), nullptr);
    EXPECT_EQ(list.Find(item(8)), nullptr);
}

TEST_F(PtrListOfFive, SetAtReplacesOneItem) {
    list.SetAt(list.FindIndex(3), item(40));
    // A null position changes nothing, so 50 must not turn up in the list.
    list.SetAt(nullptr, item(50));
    EXPECT_EQ(contents(list), (std::vector<std::intptr_t>{1, 2, 3, 40, 5}));
}

TEST(PtrList, NodesAreRecycledAndBlocksKeptUntilRemoveAll) {
    CPtrList list(4);
    // Fifty rounds of 4 items make 200 additions. Were nodes not reused, they would fill 50
    // blocks, but emptying the list each round lets a single block serve them all.
    for (int round = 0; round < 50; ++round) {
        for (std::intptr_t value = 0; value < 4; ++value)
            list.AddTail(item(value));
        while (!list.IsEmpty())
            list.RemoveHead();
    }
    EXPECT_EQ(list.block_count(), 1) << "freed nodes serve the next items";
    // Four additions use up the recycled nodes of the first block, and the fifth forces a new one.
    for (std::intptr_t value = 0; value < 5; ++value)
        list.AddHead(item(value));
    EXPECT_EQ(list.block_count(), 2) << "the fifth node needs a second block of 4";
    while (!list.IsEmpty())
        list.RemoveTail();
    EXPECT_EQ(list.block_count(), 2) << "removing items gives no block back";
    // Unlike removing items one by one, RemoveAll gives the blocks back.
    list.RemoveAll();
    EXPECT_EQ(list.block_count(), 0);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(PtrList, BlockSizeBelowOneIsTakenAsOne) {
    // A block of no nodes could never supply one. Taken as 1, each item gets its own block, so two
    // items make two.
    for (std::ptrdiff_t size : {0, -3}) {
        CPtrList list(size);
        list.AddTail(item(1));
        list.AddTail(item(2));
        EXPECT_EQ(list.block_count(), 2) << "block size " << size;
        EXPECT_EQ(contents(list), (std::vector<std::intptr_t>{1, 2})) << "block size " << size;
    }
}

TEST(PtrList, RemoveAllLeavesAUsableList) {
    CPtrList list(2);
    // Seven items in blocks of 2 take four blocks and leave one node spare. After RemoveAll that
    // spare node must be forgotten too, or the next AddTail would use freed memory.
    for (std::intptr_t value = 0; value < 7; ++value)
        list.AddTail(item(value));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    list.AddTail(item(3));
    list.AddHead(item(2));
    EXPECT_EQ(contents(list), (std::vector<std::intptr_t>{2, 3}));
}

} // namespace
