// MTExecute takes nothing from the heap: its stack, branch flags and call arguments live
// on the caller's stack and its values come from the pool. This program replaces the
// global allocation functions with counting ones, so it is a test program of its own.
#include "exports/mt.h"

#include "tests/script/expression_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted_allocation(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return counted_allocation(size);
}
void* operator new[](std::size_t size) {
    return counted_allocation(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using test_support::ScriptSample;

TEST(ExecuteAllocationTest, AnExecutionTakesNothingFromTheHeap) {
    ScriptSample sample;
    ASSERT_EQ(sample.opened, 1);
    ScriptSample::set(u"A", 3);
    ScriptSample::set(u"B", 4);
    ScriptSample::set_real(u"R", 2.5);
    const char16_t* texts[] = {
        u"A + B * R",
        u"(A + B) * (R - 1) / (A + 1.5)",
        u"IF(A > 1, A + B * 2, 3)",
        u"IF(A < 1, A / 0, -B >> 28)",
        u"IF(1, 2, 3, 4, 5, 6, A)",
        u"\"a text of more characters than fit inline\" + A + \"=\" + R",
        u"\"ABC\" = \"abc\" AND 0.1 + 0.2 = 0.3",
        u"CHANGED(A) OR NOT (B <> 4)",
        u"FOR(1, 10, 1)",
    };
    std::vector<std::vector<uint8_t>> blocks;
    for (const char16_t* text : texts) {
        blocks.emplace_back(2048, 0);
        int force = 1;
        ASSERT_EQ(MTCompile(text, blocks.back().data(), 2048, 1, &force), 0);
    }
    CMathValue result{};
    result.loop_variable = ScriptSample::var(u"I");
    // The first run fills the pool and the lock bookkeeping.
    for (const std::vector<uint8_t>& block : blocks)
        MTExecute(block.data(), &result, 0, 0, -1, nullptr);
    allocations = 0;
    counting = true;
    for (int round = 0; round < 100; ++round)
        for (const std::vector<uint8_t>& block : blocks)
            MTExecute(block.data(), &result, 0, 0, -1, nullptr);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    // The counter does count: a heap allocation outside the executor shows.
    counting = true;
    auto* probe = new std::vector<int>(4);
    counting = false;
    delete probe;
    EXPECT_GE(allocations.load(), 1);
}

} // namespace
