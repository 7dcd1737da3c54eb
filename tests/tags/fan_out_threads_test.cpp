// Tag-change fan-out under concurrent writers and reading tasks: every change reaches
// every subscriber, value-carrying messages in order and exactly once, plain change
// messages merged to at most one waiting per tag.
#include "tests/tags/tag_database_fixture.h"

#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "tags/task_msg_list.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::TagDatabaseFixture;

// Each tag has exactly one writer, which is what lets a reader expect the values of a tag in the
// order 1, 2, 3. The names are built from a single digit, so the count must not exceed 10.
constexpr int tag_count = 4;
constexpr int reader_count = 4;
// Writers wait while a queue holds more than this, so the readers keep up.
constexpr int queue_backlog = 2000;

// What one reading task has received. Value messages are made with the address of an element of
// payloads, so a ReaderState must not move once it has subscribed.
struct ReaderState {
    int task = -1;
    std::array<CValuePayload, tag_count> payloads{};
    // Holds the last value received for each tag, so the value expected next is one more.
    std::array<int, tag_count> next_value{};
    std::array<int, tag_count> change_messages{};
    // Faults are collected as texts in the reader's thread and checked by the test after the
    // threads have ended.
    std::vector<std::string> faults;
};

CVar tag_var(int tag) {
    CVar var{};
    const std::u16string name = u"W" + std::u16string(1, static_cast<char16_t>(u'0' + tag));
    DBGetVarExt(&var, name.c_str(), nullptr);
    return var;
}

// Takes one message; false when the queue was empty.
bool take_one(ReaderState& reader) {
    CVoxMessage message;
    if (!VXGetMessage(&message, reader.task))
        return false;
    // The parameter is the tag index that subscribe put into the message.
    const int tag = message.parameter;
    if (message.id == message_tag_changed) {
        ++reader.change_messages[tag];
        return true;
    }
    // The payload of a value message belongs to the receiver, which has to release it with VXFree.
    auto* payload = static_cast<CValuePayload*>(message.data);
    const int value = payload->value.payload.integer;
    // After 7 only 8 is right: another 7 would be a repeat, 9 a loss. The source key must also
    // name the same tag as the message, or the payload belongs to another subscription.
    if (value != reader.next_value[tag] + 1 || payload->source_key != static_cast<uint32_t>(tag))
        reader.faults.push_back("tag " + std::to_string(tag) + ": " + std::to_string(value) +
                                " after " + std::to_string(reader.next_value[tag]));
    // The count goes on from the value received even after a fault, so one lost message is
    // reported once and not for every later value.
    reader.next_value[tag] = value;
    VXFree(payload);
    return true;
}

// Makes two subscriptions per tag, a plain change message that may be merged and a value message
// that may not.
void subscribe(ReaderState& reader) {
    for (int tag = 0; tag < tag_count; ++tag) {
        const CVar var = tag_var(tag);
        CVoxMessage change;
        VXMakeMessage(&change, reader.task, message_tag_changed, static_cast<unsigned short>(tag),
                      nullptr, 0, nullptr);
        VXPrepareEvent(1, &var, &change, 0);
        reader.payloads[tag].source_key = static_cast<uint32_t>(tag);
        CVoxMessage value;
        VXMakeMessage(&value, reader.task, message_value_changed, static_cast<unsigned short>(tag),
                      &reader.payloads[tag], 0, nullptr);
        VXPrepareEvent(1, &var, &value, 0);
    }
}

// The limit is a soft one: several writers can pass this check at the same time and each add a
// message afterwards.
bool some_queue_is_full(const std::vector<ReaderState>& readers) {
    for (const ReaderState& reader : readers)
        if (VXGetNumMessages(reader.task) > queue_backlog)
            return true;
    return false;
}

TEST(FanOutThreadsTest, FourWritersAndFourReadersLoseAndRepeatNothing) {
    TagDatabaseFixture fixture;
    fixture.write_database_file("tagl.txt", {u"Application tags", u"0|W0|0|1|-|Writer 0",
                                             u"#1|W1|0|1|-|Writer 1", u"#2|W2|0|1|-|Writer 2",
                                             u"#3|W3|0|1|-|Writer 3"});
    ASSERT_EQ(DBOpen(), 1);
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        TagsRuntime().m_driverAndOpcBufferSize = 1 << 24; // keep every value message
    }
    // The vector gets its full size before anyone subscribes, because growing it later would move
    // the payloads whose addresses were handed out.
    std::vector<ReaderState> readers(reader_count);
    for (int r = 0; r < reader_count; ++r) {
        readers[r].task = VXTaskInit(u"Reader", 0, 1);
        subscribe(readers[r]);
    }
    std::atomic<bool> writing{true};
    std::array<int, tag_count> last_written{};
    std::vector<std::thread> threads;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int tag = 0; tag < tag_count; ++tag) {
        threads.emplace_back([&, tag] {
            const CVar var = tag_var(tag);
            for (int value = 1; std::chrono::steady_clock::now() < end; ++value) {
                // A writer can wait here even past the end time, until the readers have drained
                // the queues.
                while (some_queue_is_full(readers))
                    std::this_thread::yield();
                VXWriteInt(&var, value, -1);
                // Each element is written by one thread only and read after that thread was
                // joined, so it needs no atomic.
                last_written[tag] = value;
            }
        });
    }
    for (ReaderState& reader : readers) {
        threads.emplace_back([&] {
            while (writing.load())
                if (!take_one(reader))
                    std::this_thread::yield();
        });
    }
    // The writers are the first threads in the vector. They are joined while the readers still
    // run, as a writer waiting for a full queue would never finish without them.
    for (int tag = 0; tag < tag_count; ++tag)
        threads[tag].join();
    writing = false;
    for (size_t t = tag_count; t < threads.size(); ++t)
        threads[t].join();

    for (ReaderState& reader : readers) {
        // What was still queued when the readers stopped is now taken here, without any writer
        // running. Since waiting change messages are merged, the count of each tag can grow by 1
        // at most.
        const std::array<int, tag_count> before = reader.change_messages;
        while (take_one(reader)) {
        }
        for (int tag = 0; tag < tag_count; ++tag) {
            EXPECT_LE(reader.change_messages[tag] - before[tag], 1) << "merged while waiting";
            EXPECT_GE(reader.change_messages[tag], 1);
            // Merging makes change messages fewer than writes, never more, but the values have to
            // be complete up to the last one written.
            EXPECT_LE(reader.change_messages[tag], last_written[tag]);
            EXPECT_EQ(reader.next_value[tag], last_written[tag]) << "every value arrived";
        }
        EXPECT_TRUE(reader.faults.empty()) << reader.faults.front();
    }
}

} // namespace
