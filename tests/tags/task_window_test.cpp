// The registry's window-message exports and the viewer's close handshake, with peers
// played through the platform window table.
#include "tests/tags/tag_write_fixture.h"

#include "exports/ho.h"
#include "exports/vx.h"
#include "platform/window_table.h"
#include "tags/task_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

using test_support::TagWriteSample;
using Received = std::vector<std::pair<uint32_t, uintptr_t>>;

void* as_window(platform::WindowHandle handle) {
    return reinterpret_cast<void*>(handle);
}

class TaskWindowTest : public ::testing::Test {
protected:
    // ViewerCloseTimes() hands out shared settings, and a test that shortens the sleeps writes
    // straight into them; restoring the defaults here keeps the change out of later tests.
    ~TaskWindowTest() override { ViewerCloseTimes() = CViewerCloseTimes{}; }
    TagWriteSample sample;
};

TEST_F(TaskWindowTest, SendReturnsTheReceiversResultAndADeadWindowIsPassedOver) {
    ASSERT_EQ(sample.opened, 1);
    Received received;
    const platform::WindowHandle peer = platform::create_window(
        u"PeerClass", u"", [&](uint32_t message, uintptr_t wparam, intptr_t) {
            received.emplace_back(message, wparam);
            return intptr_t{42};
        });
    ASSERT_EQ(VXExeInit(u"Peer", as_window(peer), 1, 0, 1), 1);
    // The peer is registered as "Peer" but looked up as "PEER" and "peer", so names must match
    // without regard to case.
    EXPECT_EQ(VXExeGetHWnd(u"PEER"), as_window(peer));
    EXPECT_EQ(VXExeSendMessage(u"peer", 2000, 0xFFFF, 7), 42);
    VXExePostMessage(u"Peer", 2001, 1, 0);
    VXExePostMessage(u"Peer", 2002, 2, 0);
    // The sent message 2000 was handled inside the call; the posted 2001 and 2002 reach the
    // handler by this pump, in posting order.
    platform::pump_messages_of_this_thread();
    EXPECT_EQ(received, (Received{{2000, 0xFFFF}, {2001, 1}, {2002, 2}}));
    platform::destroy_window(peer);
    // The registration still stands until VXExeEnd, so 0 instead of 42 comes from the dead window,
    // not from an unknown name.
    EXPECT_EQ(VXExeSendMessage(u"Peer", 2000, 0, 0), 0);
    EXPECT_EQ(VXExeGetHWnd(u"Peer"), nullptr);
    VXExeEnd(1);
}

TEST_F(TaskWindowTest, PostToAllClosesTheViewerFirst) {
    ASSERT_EQ(sample.opened, 1);
    ViewerCloseTimes().loop_sleep = 1;
    ViewerCloseTimes().exchange_sleep = 1;
    // Atomic because the handler runs on the dispatch thread while this thread assigns the handle;
    // it is declared first so that the lambda can refer to it.
    std::atomic<platform::WindowHandle> viewer{0};
    std::atomic<int> probes{0};
    viewer = platform::create_window(
        u"PGViewerClass", u"",
        [&](uint32_t message, uintptr_t, intptr_t) -> intptr_t {
            if (message == 1628)
                ++probes;
            if (message == 0x0010)
                platform::destroy_window(viewer.load());
            return 0;
        },
        platform::WindowDelivery::dispatch_thread);
    Received received;
    const platform::WindowHandle other = platform::create_window(
        u"OtherClass", u"", [&](uint32_t message, uintptr_t wparam, intptr_t) {
            received.emplace_back(message, wparam);
            return intptr_t{0};
        });
    ASSERT_EQ(VXExeInit(u"Other", as_window(other), 2, 0, 1), 1);
    VXExePostMessageAllExe(2010, 3, 0);
    // Checked before any pump: the viewer must be gone when the call returns, while the other
    // window's message still waits in this thread's queue.
    EXPECT_FALSE(platform::is_window(viewer.load()));
    EXPECT_EQ(probes.load(), 1);
    platform::pump_messages_of_this_thread();
    EXPECT_EQ(received, (Received{{2010, 3}}));
    platform::destroy_window(other);
    VXExeEnd(2);
}

TEST_F(TaskWindowTest, HandshakeEndsAtOnceWithoutAViewer) {
    EXPECT_EQ(CloseViewerWindow(), 1);
}

TEST_F(TaskWindowTest, HostNamesAreCutAndTheLastInputTimeIsKept) {
    ASSERT_EQ(VXTaskInit2(u"Worker", 0, 1, u"ABCDEFGHIJKLMNOPQRST"), 0);
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        // The 20 letters given are cut to the first 17, A to Q. The runtime lock is held while the
        // slot is read.
        EXPECT_EQ(TagsRuntime().m_taskSlots[0].host_name, u"ABCDEFGHIJKLMNOPQ");
    }
    EXPECT_EQ(HOGetLastInputTime(), 0u);
    const unsigned int stored = HOSetLastInputTime();
    EXPECT_EQ(HOGetLastInputTime(), stored);
}

} // namespace
