// Tests of the thread-local slot: each thread sees its own value, and a thread's end
// hands its value to the callback (and only a value that was set).
#include "platform/thread_local_slot.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex ended_mutex;
std::vector<int> ended_values;

void record_thread_end(void* value) {
    std::lock_guard<std::mutex> hold(ended_mutex);
    ended_values.push_back(*static_cast<int*>(value));
    delete static_cast<int*>(value);
}

TEST(ThreadLocalSlotTest, EachThreadHasItsOwnValueHandedBackAtItsEnd) {
    platform::ThreadLocalSlot slot(record_thread_end);
    ASSERT_TRUE(slot.valid());
    EXPECT_EQ(slot.get(), nullptr);
    int mine = 1;
    ASSERT_TRUE(slot.set(&mine));
    {
        std::lock_guard<std::mutex> hold(ended_mutex);
        ended_values.clear();
    }

    void* seen_by_thread = &mine;
    std::thread with_value([&] {
        seen_by_thread = slot.get();
        slot.set(new int(2));
    });
    with_value.join();
    std::thread([] {}).join();
    EXPECT_EQ(seen_by_thread, nullptr) << "a new thread starts empty";
    EXPECT_EQ(slot.get(), &mine) << "other threads leave this thread's value alone";
    {
        std::lock_guard<std::mutex> hold(ended_mutex);
        EXPECT_EQ(ended_values, std::vector<int>{2}) << "only the thread that set a value";
    }
    slot.set(nullptr);
}

} // namespace
