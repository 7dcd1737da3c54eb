// Tests of the window table: finding windows by class and title, the order of posted
// messages, sent messages and their results across threads, time-outs, destroyed
// windows and the bytes of copy-data requests.
#include "platform/window_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::COPYDATASTRUCT;
using platform::WindowDelivery;
using platform::WindowHandle;

// An ordinary message number for tests that look only at wparam, the thread or the result.
// WM_COPYDATA would not do here: posting it is refused, and sending it needs a record behind
// lparam.
constexpr uint32_t user_message = 0x0400;

// The messages a handler received, safe to read from the test's thread.
struct Received {
    // A handler may run on a dispatch thread or on another owner thread while the test reads, so
    // add and values both take this lock.
    std::mutex mutex;
    std::vector<uintptr_t> wparams;
    // Runs parallel to wparams: add pushes to both under one lock, so index i in each belongs to
    // the same message. Tests read this vector directly, without the lock, once a finished send or
    // pump shows that the handler is done.
    std::vector<std::thread::id> threads;

    void add(uintptr_t wparam) {
        std::lock_guard<std::mutex> hold(mutex);
        wparams.push_back(wparam);
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy made under the lock, so the caller can compare it while further messages
    // arrive.
    std::vector<uintptr_t> values() {
        std::lock_guard<std::mutex> hold(mutex);
        return wparams;
    }
};

// The handler keeps a reference to received, which must therefore live until the window can
// deliver nothing more. The answer is held by value and becomes the result of a send.
platform::WindowMessageHandler recording_handler(Received& received, intptr_t answer = 0) {
    return [&received, answer](uint32_t, uintptr_t wparam, intptr_t) {
        received.add(wparam);
        return answer;
    };
}

intptr_t ignore_message(uint32_t, uintptr_t, intptr_t) {
    return 0;
}

TEST(WindowTableTest, FindsWindowsByClassAndTitle) {
    const WindowHandle first =
        platform::create_window(u"VxFindViewer", u"Viewer One", ignore_message);
    const WindowHandle alarms = platform::create_window(u"VxFindAlarms", u"Alarms", ignore_message);
    const WindowHandle second =
        platform::create_window(u"VxFindViewer", u"Viewer Two", ignore_message);
    // Handle 0 means that no window was made. Without these checks a failed creation could match
    // the cases below that expect 0.
    ASSERT_NE(first, 0u);
    ASSERT_NE(alarms, 0u);
    ASSERT_NE(second, 0u);

    struct Case {
        const char* name;
        std::optional<std::u16string_view> class_name;
        std::optional<std::u16string_view> title;
        WindowHandle expected;
    };
    // A criterion left as nullopt matches any window, and when both are given one and the same
    // window must meet both. Names are compared whole, ignoring case. Two windows share
    // VxFindViewer, and the one created last wins.
    const std::vector<Case> cases = {
        {"class ignoring case", u"vxfindalarms", std::nullopt, alarms},
        {"class of two windows gives the newest", u"VxFindViewer", std::nullopt, second},
        {"title ignoring case", std::nullopt, u"VIEWER ONE", first},
        {"class and title", u"VxFindViewer", u"Viewer One", first},
        {"class and title of different windows", u"VxFindViewer", u"Alarms", 0},
        {"a prefix of the class is not the class", u"VxFindView", std::nullopt, 0},
        {"a longer class is not the class", u"VxFindViewerX", std::nullopt, 0},
        {"unknown title", std::nullopt, u"Viewer", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::find_window(c.class_name, c.title), c.expected) << c.name;

    // With the newest window gone, the search by class falls back to the older one that it had
    // hidden.
    EXPECT_TRUE(platform::destroy_window(second));
    EXPECT_EQ(platform::find_window(u"VxFindViewer", std::nullopt), first);
    EXPECT_TRUE(platform::destroy_window(first));
    EXPECT_TRUE(platform::destroy_window(alarms));
    EXPECT_EQ(platform::find_window(u"VxFindViewer", std::nullopt), 0u);
}

TEST(WindowTableTest, HandlesAreNeverReused) {
    std::vector<WindowHandle> handles;
    // Each window is destroyed before the next is created, which is when a table that recycled its
    // entries would hand out an old handle again. Each new handle is compared with all earlier
    // ones, 0 + 1 + 2 + 3 = 6 comparisons in all.
    for (int i = 0; i < 4; ++i) {
        const WindowHandle handle = platform::create_window(u"VxReuse", u"", ignore_message);
        ASSERT_NE(handle, 0u);
        EXPECT_TRUE(platform::is_window(handle));
        EXPECT_TRUE(platform::destroy_window(handle));
        EXPECT_FALSE(platform::is_window(handle));
        EXPECT_FALSE(platform::destroy_window(handle)) << "a second destroy";
        for (const WindowHandle earlier : handles)
            EXPECT_NE(handle, earlier);
        handles.push_back(handle);
    }
    EXPECT_FALSE(platform::is_window(0));
}

TEST(WindowTableTest, WindowWithoutHandlerIsRefused) {
    // A refused creation returns 0 and must also leave no entry behind, which the search below
    // proves.
    EXPECT_EQ(platform::create_window(u"VxNoHandler", u"", nullptr), 0u);
    EXPECT_EQ(platform::find_window(u"VxNoHandler", std::nullopt), 0u);
}

TEST(WindowTableTest, PostedMessagesWaitForThePumpAndKeepTheirOrder) {
    Received received;
    const WindowHandle window =
        platform::create_window(u"VxPost", u"", recording_handler(received));
    for (uintptr_t i = 1; i <= 5; ++i)
        ASSERT_TRUE(platform::post_message(window, user_message, i, 0));
    EXPECT_TRUE(received.values().empty()) << "nothing is delivered before the pump";

    // The start value 99 cannot come from this pump, so the 0 checked below must have been written
    // by the other thread. The join comes before the read, so the plain variable needs no lock.
    size_t pumped_elsewhere = 99;
    std::thread([&] { pumped_elsewhere = platform::pump_window_messages(window); }).join();
    EXPECT_EQ(pumped_elsewhere, 0u) << "only the owner thread pumps";
    EXPECT_TRUE(received.values().empty());

    // The pump returns the number of messages it delivered. All five are still queued, so the
    // attempt from the other thread took nothing away.
    EXPECT_EQ(platform::pump_window_messages(window), 5u);
    EXPECT_EQ(received.values(), (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(platform::pump_window_messages(window), 0u);
    platform::destroy_window(window);
}

TEST(WindowTableTest, MessagesPostedDuringThePumpWaitForTheNextOne) {
    Received received;
    WindowHandle window = 0;
    // The handler captures window by reference because the handle is known only after
    // create_window returns. It first reads it during a pump, when the assignment is done.
    window = platform::create_window(u"VxRepost", u"", [&](uint32_t, uintptr_t wparam, intptr_t) {
        received.add(wparam);
        if (wparam < 3)
            platform::post_message(window, user_message, wparam + 1, 0);
        return intptr_t{0};
    });
    platform::post_message(window, user_message, 1, 0);
    // Handling 1 posts 2, handling 2 posts 3, and 3 posts nothing. A pump that also took messages
    // queued while it ran would return 3 here, and a handler that always reposts would keep it
    // from ever returning.
    EXPECT_EQ(platform::pump_window_messages(window), 1u);
    EXPECT_EQ(platform::pump_window_messages(window), 1u);
    EXPECT_EQ(platform::pump_window_messages(window), 1u);
    EXPECT_EQ(platform::pump_window_messages(window), 0u);
    EXPECT_EQ(received.values(), (std::vector<uintptr_t>{1, 2, 3}));
    platform::destroy_window(window);
}

TEST(WindowTableTest, PumpOfTheThreadDeliversEveryWindowInPostingOrder) {
    std::vector<std::string> order;
    // Both handlers append to one vector, so the order between the two windows is visible too. No
    // lock is needed, since the windows are pumped on this thread.
    auto handler_named = [&order](const char* name) {
        return [&order, name](uint32_t, uintptr_t wparam, intptr_t) {
            order.push_back(name + std::to_string(wparam));
            return intptr_t{0};
        };
    };
    const WindowHandle a = platform::create_window(u"VxPumpA", u"", handler_named("a"));
    const WindowHandle b = platform::create_window(u"VxPumpB", u"", handler_named("b"));
    platform::post_message(a, user_message, 1, 0);
    platform::post_message(b, user_message, 2, 0);
    platform::post_message(a, user_message, 3, 0);
    // The queue is shared by the windows of the thread. Emptying one window after the other would
    // give a1, a3, b2 instead.
    EXPECT_EQ(platform::pump_messages_of_this_thread(), 3u);
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b2", "a3"}));
    platform::destroy_window(a);
    platform::destroy_window(b);
}

TEST(WindowTableTest, DispatchThreadDeliversPostedMessagesInOrder) {
    Received received;
    std::promise<void> last_seen;
    const WindowHandle window = platform::create_window(
        u"VxDispatchPost", u"",
        [&](uint32_t, uintptr_t wparam, intptr_t) {
            received.add(wparam);
            // A promise can be set only once, so just the last message does it. The message is
            // recorded first, so whoever wakes up finds it in received.
            if (wparam == 100)
                last_seen.set_value();
            return intptr_t{0};
        },
        WindowDelivery::dispatch_thread);
    ASSERT_NE(window, 0u);
    std::vector<uintptr_t> expected;
    for (uintptr_t i = 1; i <= 100; ++i) {
        ASSERT_TRUE(platform::post_message(window, user_message, i, 0));
        expected.push_back(i);
    }
    // Delivery is in order, so once message 100 has been seen the 99 before it are done as well.
    // This thread never pumps; the dispatch thread does the work.
    last_seen.get_future().wait();
    EXPECT_EQ(received.values(), expected);
    for (const std::thread::id thread : received.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(platform::destroy_window(window));
}

TEST(WindowTableTest, SentMessageReturnsTheHandlersResult) {
    Received on_this_thread;
    const WindowHandle own =
        platform::create_window(u"VxSendOwn", u"", recording_handler(on_this_thread, 41));
    Received on_dispatch;
    const WindowHandle dispatch =
        platform::create_window(u"VxSendDispatch", u"", recording_handler(on_dispatch, 42),
                                WindowDelivery::dispatch_thread);

    // The two handlers answer 41 and 42, so a result left over from the first send could not pass
    // for that of the second. A send to a window of the calling thread needs no pump.
    intptr_t result = 0;
    EXPECT_TRUE(platform::send_message(own, user_message, 7, 0, 1000, &result));
    EXPECT_EQ(result, 41);
    ASSERT_EQ(on_this_thread.threads.size(), 1u);
    EXPECT_EQ(on_this_thread.threads[0], std::this_thread::get_id()) << "run at once";

    EXPECT_TRUE(
        platform::send_message(dispatch, user_message, 8, 0, platform::infinite_timeout, &result));
    EXPECT_EQ(result, 42);
    ASSERT_EQ(on_dispatch.threads.size(), 1u);
    EXPECT_NE(on_dispatch.threads[0], std::this_thread::get_id()) << "run on the window's thread";
    EXPECT_TRUE(platform::send_message(dispatch, user_message, 9, 0, platform::infinite_timeout))
        << "no result asked";

    platform::destroy_window(own);
    platform::destroy_window(dispatch);
}

// A thread that owns a window and pumps it until told to stop.
class PumpingOwner {
public:
    // The window is created on the new thread because the creating thread becomes its owner. The
    // lambda is mutable since it changes the promise moved into it. It also keeps this, so the
    // object must stay where it is; the atomic member rules out copying and moving.
    explicit PumpingOwner(platform::WindowMessageHandler handler) {
        std::promise<WindowHandle> created;
        std::future<WindowHandle> handle = created.get_future();
        thread_ = std::thread(
            [this, created = std::move(created), handler = std::move(handler)]() mutable {
                created.set_value(platform::create_window(u"VxPumpingOwner", u"", handler));
                // A pump that found nothing is followed by a sleep of 1 ms, which keeps the loop
                // from spinning and lets it notice stop_ soon.
                while (!stop_)
                    if (platform::pump_messages_of_this_thread() == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        // Waits until the thread has created its window, so the handle can be used as soon as the
        // constructor returns.
        window = handle.get();
    }
    // The flag must be set before the join, or the join would wait for ever on a loop that never
    // ends. Without the join, destroying a running std::thread would end the process.
    ~PumpingOwner() {
        stop_ = true;
        thread_.join();
    }
    WindowHandle window = 0;

private:
    // Written by the destroying thread and read by the owner thread, hence atomic. It is declared
    // before thread_, so it is initialised before the thread can exist.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(WindowTableTest, SentMessageRunsOnThePumpingOwnerThread) {
    Received received;
    // Declared after received, so it is destroyed first: its thread has ended before the object
    // that the handler refers to goes away.
    PumpingOwner owner(recording_handler(received, 99));
    intptr_t result = 0;
    EXPECT_TRUE(platform::send_message(owner.window, user_message, 5, 0, platform::infinite_timeout,
                                       &result));
    EXPECT_EQ(result, 99);
    ASSERT_EQ(received.threads.size(), 1u);
    EXPECT_NE(received.threads[0], std::this_thread::get_id());
}

TEST(WindowTableTest, SendToABlockedOwnerTimesOutAndIsWithdrawn) {
    Received received;
    std::promise<WindowHandle> created;
    std::promise<void> release;
    std::promise<size_t> pumped;
    // The three promises fix the order of events: created hands out the handle, release holds the
    // owner back so that it cannot pump, and pumped reports what its later pump found.
    std::thread owner([&] {
        created.set_value(
            platform::create_window(u"VxBlockedOwner", u"", recording_handler(received, 5)));
        release.get_future().wait();
        pumped.set_value(platform::pump_messages_of_this_thread());
    });
    const WindowHandle window = created.get_future().get();

    // The handler would answer 5, so -1 can remain only if nothing was stored.
    intptr_t result = -1;
    EXPECT_FALSE(platform::send_message(window, user_message, 1, 0, 50, &result));
    EXPECT_EQ(result, -1) << "no result is stored on a time-out";
    EXPECT_FALSE(platform::send_message(window, user_message, 2, 0, 0, &result)) << "time-out 0";

    // The owner pumps only now, after both sends have given up. A count of 0 shows that their
    // requests were taken out of the queue and not merely abandoned.
    release.set_value();
    EXPECT_EQ(pumped.get_future().get(), 0u);
    owner.join();
    EXPECT_TRUE(received.values().empty()) << "a withdrawn message is never handled";
    EXPECT_FALSE(platform::is_window(window)) << "the owner's end destroys its windows";
}

TEST(WindowTableTest, DestroyedWindowRefusesMessages) {
    Received received;
    const WindowHandle window =
        platform::create_window(u"VxDestroyed", u"", recording_handler(received, 3));
    // This message is still queued when the window is destroyed, so the pumps below would deliver
    // it if destroying did not drop it.
    platform::post_message(window, user_message, 1, 0);
    ASSERT_TRUE(platform::destroy_window(window));

    intptr_t result = -1;
    EXPECT_FALSE(platform::send_message(window, user_message, 2, 0, 1000, &result));
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(platform::post_message(window, user_message, 3, 0));
    EXPECT_EQ(platform::pump_window_messages(window), 0u);
    EXPECT_EQ(platform::pump_messages_of_this_thread(), 0u) << "queued messages were dropped";
    EXPECT_TRUE(received.values().empty());
}

TEST(WindowTableTest, DestroyWhileASenderWaitsFailsTheSend) {
    Received received;
    const WindowHandle window =
        platform::create_window(u"VxDestroyWaiting", u"", recording_handler(received, 3));
    std::promise<bool> sent;
    // This thread owns the window and does not pump while the sender waits without a time limit,
    // so only the destroy can end the wait.
    std::thread sender([&] {
        sent.set_value(
            platform::send_message(window, user_message, 1, 0, platform::infinite_timeout));
    });
    std::future<bool> answer = sent.get_future();
    // Whether the destroy comes before or after the request is queued, the sender must
    // get false and must not wait for ever.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(platform::destroy_window(window));
    EXPECT_FALSE(answer.get());
    sender.join();
    EXPECT_TRUE(received.values().empty());
}

// The sends are nested: this thread waits for the peer, whose handler sends to main_window and so
// needs this same thread. A waiting send must therefore serve requests that arrive for its own
// windows. The inner answer 10 comes back as 10 + 1 = 11. Both waits have no limit, so a lockout
// would show as a hang.
TEST(WindowTableTest, ThreadsSendingToEachOthersWindowsDoNotLockEachOtherOut) {
    Received on_main;
    const WindowHandle main_window =
        platform::create_window(u"VxMutualMain", u"", recording_handler(on_main, 10));
    const WindowHandle peer = platform::create_window(
        u"VxMutualPeer", u"",
        [main_window](uint32_t, uintptr_t, intptr_t) {
            intptr_t answer = 0;
            platform::send_message(main_window, user_message, 1, 0, platform::infinite_timeout,
                                   &answer);
            return answer + 1;
        },
        WindowDelivery::dispatch_thread);
    intptr_t result = 0;
    EXPECT_TRUE(
        platform::send_message(peer, user_message, 0, 0, platform::infinite_timeout, &result));
    EXPECT_EQ(result, 11);
    ASSERT_EQ(on_main.threads.size(), 1u);
    EXPECT_EQ(on_main.threads[0], std::this_thread::get_id()) << "served while waiting";
    platform::destroy_window(peer);
    platform::destroy_window(main_window);
}

TEST(WindowTableTest, DispatchWindowMayDestroyItselfInItsHandler) {
    WindowHandle window = 0;
    std::promise<WindowHandle> handle;
    // The handler runs on another thread and gets the handle through a future, which also orders
    // the write before the read. It is a shared_future because its get is const and so can be
    // called from a lambda that is not mutable.
    std::shared_future<WindowHandle> known = handle.get_future().share();
    window = platform::create_window(
        u"VxSelfDestroy", u"",
        [known](uint32_t, uintptr_t, intptr_t) {
            // The answer 7 is given only when the destroy reports success. The destroy runs on the
            // window's own dispatch thread, so it must not wait for that thread to finish.
            return platform::destroy_window(known.get()) ? intptr_t{7} : intptr_t{0};
        },
        WindowDelivery::dispatch_thread);
    handle.set_value(window);
    intptr_t result = 0;
    // The window goes while its handler still runs, yet the send counts as handled and brings the
    // result back.
    EXPECT_TRUE(
        platform::send_message(window, user_message, 0, 0, platform::infinite_timeout, &result));
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(platform::is_window(window));
}

TEST(WindowTableTest, ThrowingHandlerOnAnotherThreadFailsOnlyThatSend) {
    const WindowHandle window = platform::create_window(
        u"VxThrowing", u"",
        [](uint32_t, uintptr_t wparam, intptr_t) -> intptr_t {
            // Only message 1 throws. The exception ends on the dispatch thread as a failed send
            // that leaves result at -1, and the same window then answers message 2.
            if (wparam == 1)
                throw std::runtime_error("handler failed");
            return 2;
        },
        WindowDelivery::dispatch_thread);
    intptr_t result = -1;
    EXPECT_FALSE(
        platform::send_message(window, user_message, 1, 0, platform::infinite_timeout, &result));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(
        platform::send_message(window, user_message, 2, 0, platform::infinite_timeout, &result));
    EXPECT_EQ(result, 2);
    platform::destroy_window(window);
}

TEST(WindowTableTest, PostOfCopyDataIsRefused) {
    const WindowHandle window = platform::create_window(u"VxPostCopy", u"", ignore_message);
    // The lparam of such a message points to a record of the sender. A post returns without
    // waiting, so that record could be gone by the time of delivery; a send keeps it alive until
    // the handler is done.
    EXPECT_FALSE(platform::post_message(window, platform::WM_COPYDATA, 0, 0));
    EXPECT_EQ(platform::pump_window_messages(window), 0u);
    platform::destroy_window(window);
}

// What a copy-data handler saw, copied out while it ran.
struct CopySeen {
    bool called = false;
    uintptr_t sender = 0;
    uintptr_t code = 0;
    uint32_t count = 0;
    // Kept only to compare addresses. It must not be read through after the handler has returned,
    // which is why the bytes are copied as well.
    const void* address = nullptr;
    std::string bytes;
};

platform::WindowMessageHandler copy_data_handler(CopySeen& seen) {
    return [&seen](uint32_t message, uintptr_t wparam, intptr_t lparam) -> intptr_t {
        if (message != platform::WM_COPYDATA)
            return 0;
        // For this message lparam carries the address of the record, and wparam the sender's
        // value.
        const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        seen.called = true;
        seen.sender = wparam;
        seen.code = record->dwData;
        seen.count = record->cbData;
        seen.address = record->lpData;
        // The length comes from cbData and not from a terminator, so zero bytes inside the data
        // are kept. With a null pointer there is nothing to copy and bytes stays as it was.
        if (record->lpData != nullptr)
            seen.bytes.assign(static_cast<const char*>(record->lpData), record->cbData);
        return 1;
    };
}

TEST(WindowTableTest, CopyDataBytesAreCopiedForTheReceiver) {
    struct Case {
        const char* name;
        std::string bytes;
        WindowDelivery delivery;
    };
    // The binary row passes its length of 4 because a string built from the bare literal would
    // stop at the zero byte after the a. Both kinds of delivery are covered, as a send on the same
    // thread could otherwise pass the sender's pointer straight through.
    const std::vector<Case> cases = {
        {"text, same thread", "Tag1=5", WindowDelivery::owner_pumped},
        {"text, dispatch thread", "Tag1=5", WindowDelivery::dispatch_thread},
        {"bytes with NUL", std::string("a\0b\xff", 4), WindowDelivery::dispatch_thread},
        {"no bytes", "", WindowDelivery::owner_pumped},
    };
    for (const Case& c : cases) {
        CopySeen seen;
        const WindowHandle window =
            platform::create_window(u"VxCopyData", u"", copy_data_handler(seen), c.delivery);
        std::string buffer = c.bytes;
        COPYDATASTRUCT record{0x1234, static_cast<uint32_t>(buffer.size()),
                              buffer.empty() ? nullptr : buffer.data()};
        intptr_t result = 0;
        EXPECT_TRUE(platform::send_message(window, platform::WM_COPYDATA, 0x77,
                                           reinterpret_cast<intptr_t>(&record), 1000, &result))
            << c.name;
        // The send has returned, so the handler is done and seen can be read without a lock.
        // Destroying the window here also ends its use of seen before this round's object goes
        // away.
        platform::destroy_window(window);
        EXPECT_EQ(result, 1) << c.name;
        EXPECT_TRUE(seen.called) << c.name;
        EXPECT_EQ(seen.sender, 0x77u) << c.name;
        EXPECT_EQ(seen.code, 0x1234u) << c.name;
        EXPECT_EQ(seen.count, c.bytes.size()) << c.name;
        EXPECT_EQ(seen.bytes, c.bytes) << c.name;
        // Equal contents alone would not prove a copy, so the address that the receiver saw is
        // compared with that of the sender's buffer, which is still alive here.
        const void* sender_bytes = buffer.empty() ? nullptr : buffer.data();
        if (sender_bytes != nullptr) {
            EXPECT_NE(seen.address, sender_bytes) << c.name << ": the receiver sees a copy";
        } else {
            EXPECT_EQ(seen.address, nullptr) << c.name;
        }
    }
}

TEST(WindowTableTest, CopyDataCountingBytesItDoesNotHaveIsRefused) {
    CopySeen seen;
    const WindowHandle window = platform::create_window(u"VxCopyBad", u"", copy_data_handler(seen));
    // The record claims 16 bytes but has no address for them. The send must fail before the
    // handler is called, since there is nothing to copy from.
    COPYDATASTRUCT record{1, 16, nullptr};
    EXPECT_FALSE(platform::send_message(window, platform::WM_COPYDATA, 0,
                                        reinterpret_cast<intptr_t>(&record), 1000));
    EXPECT_FALSE(seen.called);
    platform::destroy_window(window);
}

} // namespace

namespace {

TEST(WindowTableTest, TheForegroundWindowIsAWindowOfTheTableUntilItGoes) {
    const WindowHandle first = platform::create_window(u"ForegroundTest", u"1", ignore_message);
    const WindowHandle second = platform::create_window(u"ForegroundTest", u"2", ignore_message);
    EXPECT_TRUE(platform::set_foreground_window(first));
    EXPECT_EQ(platform::foreground_window(), first);
    EXPECT_TRUE(platform::set_foreground_window(second));
    EXPECT_EQ(platform::foreground_window(), second);
    // Destroying another window leaves it; destroying it clears it.
    platform::destroy_window(first);
    EXPECT_EQ(platform::foreground_window(), second);
    // A handle that is no longer in the table is refused, and the refusal leaves the current
    // foreground window as it is.
    EXPECT_FALSE(platform::set_foreground_window(first));
    EXPECT_EQ(platform::foreground_window(), second);
    platform::destroy_window(second);
    EXPECT_EQ(platform::foreground_window(), 0u);
}

} // namespace

namespace {

// The look at a thread's queue that the window finder makes: the first message stays
// queued, the next dispatch takes one message, and a quit message is only ever taken.
TEST(WindowTableTest, APeekLeavesTheMessageAndADispatchTakesOne) {
    // A thread of its own gives the test a message queue that no other test has touched and keeps
    // the quit message out of theirs. An ASSERT that fails leaves only this lambda.
    std::thread([] {
        std::vector<uint32_t> delivered;
        const WindowHandle window = platform::create_window(
            u"PeekTest", u"", [&delivered](uint32_t message, uintptr_t, intptr_t) {
                delivered.push_back(message);
                return intptr_t{0};
            });
        EXPECT_FALSE(platform::peek_message_of_this_thread());
        // The queue now holds 1025, the quit message and 1026, in that order. The 3 given to the
        // quit message comes back as its wparam.
        platform::post_message(window, 1025, 0, 0);
        platform::post_quit_message(3);
        platform::post_message(window, 1026, 0, 0);
        // Looking twice and finding the same message proves that the first look did not take it.
        for (int look = 0; look < 2; ++look) {
            const auto first = platform::peek_message_of_this_thread();
            ASSERT_TRUE(first);
            EXPECT_EQ(first->window, window);
            EXPECT_EQ(first->message, 1025u);
        }
        EXPECT_TRUE(platform::dispatch_next_message_of_this_thread());
        EXPECT_EQ(delivered, std::vector<uint32_t>{1025});
        // The quit message is now at the front. It belongs to the thread and not to a window,
        // hence the handle 0.
        const auto quit = platform::peek_message_of_this_thread();
        ASSERT_TRUE(quit);
        EXPECT_EQ(quit->window, 0u);
        EXPECT_EQ(quit->message, platform::WM_QUIT);
        EXPECT_EQ(quit->wparam, 3u);
        EXPECT_EQ(platform::pump_window_messages(window), 1u) << "a window's pump skips the quit";
        EXPECT_EQ(delivered, (std::vector<uint32_t>{1025, 1026}));
        // Returns true because a message was taken, although no handler ran for it. After this the
        // queue is empty, and both peek and dispatch report that.
        EXPECT_TRUE(platform::dispatch_next_message_of_this_thread());
        EXPECT_EQ(delivered.size(), 2u) << "a quit message has no handler";
        EXPECT_FALSE(platform::peek_message_of_this_thread());
        EXPECT_FALSE(platform::dispatch_next_message_of_this_thread());
    }).join();
}

TEST(WindowTableTest, AWindowKeepsTheShowStateItWasGiven) {
    const WindowHandle window = platform::create_window(u"ShowTest", u"", ignore_message);
    // A new window reports 5 before any call of show_window. The 6 set next differs from it, so
    // the change can be seen.
    EXPECT_EQ(platform::window_show_state(window), 5);
    EXPECT_TRUE(platform::show_window(window, 6));
    EXPECT_EQ(platform::window_show_state(window), 6);
    platform::destroy_window(window);
    // Once the window is gone, setting a state fails and asking for it gives a result that tests
    // false.
    EXPECT_FALSE(platform::show_window(window, 1));
    EXPECT_FALSE(platform::window_show_state(window));
}

} // namespace
