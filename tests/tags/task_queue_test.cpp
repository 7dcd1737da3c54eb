// The task registry, the task message queues and the tag-change subscriptions, played
// through the exports on a small tag application.
#include "tests/tags/tag_write_fixture.h"

#include "exports/ho.h"
#include "exports/vx.h"
#include "foundation/my_buffer.h"
#include "foundation/task_trace_buffer.h"
#include "platform/fault_injection.h"
#include "platform/window_table.h"
#include "tags/msg_list.h"
#include "tags/task_msg_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using test_support::TagWriteSample;

struct CReceivedMessage {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    bool operator==(const CReceivedMessage&) const = default;
};
using Received = std::vector<CReceivedMessage>;

CVoxMessage make(int task, int id, int parameter, void* data = nullptr, int insertion = 0) {
    CVoxMessage message;
    VXMakeMessageEx(&message, static_cast<short>(task), id, static_cast<unsigned short>(parameter),
                    data, static_cast<short>(insertion), nullptr, 0);
    return message;
}

// Empties the queue and returns the parameters in the order the messages came out. Taking a value
// message hands its data to the caller, who must release it with VXFree.
std::vector<int> drain_parameters(int task) {
    std::vector<int> parameters;
    CVoxMessage message;
    while (VXGetMessage(&message, task)) {
        parameters.push_back(message.parameter);
        if (message.id == message_value_changed)
            VXFree(message.data);
    }
    return parameters;
}

// Opening is not checked here: tests that use tags assert it for themselves, while others work on
// the registry and the queues alone.
class TaskQueueTest : public ::testing::Test {
protected:
    TagWriteSample sample;
};

// The screen lookup wants Viewer in exact case, whereas VXGetNumTask finds trend as TREND. Names
// are cut to 15 characters, so the 20-letter one is found by its first 15. With slots 0 to 63
// taken a further task gets -1, and an ended task's slot is given out again.
TEST_F(TaskQueueTest, RegistrationComparesNamesAndCountsSlots) {
    ASSERT_EQ(sample.opened, 1);
    EXPECT_EQ(VXTaskInit(u"viewer", 0, 1), 0);
    EXPECT_EQ(VXGetNumTaskScreen(), -1) << "the viewer's name is case-sensitive";
    EXPECT_EQ(VXTaskInit(u"trend", 0, 1), 1);
    EXPECT_EQ(VXGetNumTask(u"TREND"), 1);
    EXPECT_EQ(VXTaskInit(u"Viewer", 0, 1), 2);
    EXPECT_EQ(VXGetNumTaskScreen(), 2);
    EXPECT_EQ(VXTaskInit(u"Sched", 0, 1), 3);
    EXPECT_EQ(VXGetNumTaskSched(), 3);
    EXPECT_EQ(VXTaskInit(u"ABCDEFGHIJKLMNOPQRST", 0, 1), 4);
    EXPECT_EQ(VXGetNumTask(u"ABCDEFGHIJKLMNO"), 4);
    for (int task = 5; task < 64; ++task)
        ASSERT_EQ(VXTaskInit(u"Other", 0, 1), task);
    EXPECT_EQ(VXTaskInit(u"Extra", 0, 1), -1);
    VXTaskEnd(2);
    EXPECT_EQ(VXGetNumTaskScreen(), -1);
    EXPECT_EQ(VXTaskInit(u"Again", 0, 1), 2);
}

// The sample holds one database reference and the program a second. The update replaces id 7 by 8,
// so ending 7 finds nothing to release and the count stays 2 until 8 ends. With 64 programs
// registered the next is refused.
TEST_F(TaskQueueTest, ExecutablesUpdateWithFlagZeroAndHoldOneReferenceEach) {
    ASSERT_EQ(sample.opened, 1);
    EXPECT_EQ(VXExeInit(u"Viewer", nullptr, 7, 0, 1), 1);
    EXPECT_EQ(VXExeInit(u"VIEWER", nullptr, 8, 0, 0), 1) << "flag 0 updates the slot";
    VXExeEnd(7);
    EXPECT_EQ(TagsRuntime().m_databaseReferences, 2) << "id 7 was replaced by 8";
    VXExeEnd(8);
    EXPECT_EQ(TagsRuntime().m_databaseReferences, 1);
    for (int slot = 0; slot < 64; ++slot)
        ASSERT_EQ(VXExeInit(u"Prog", nullptr, 100 + slot, 0, 1), 1);
    EXPECT_EQ(VXExeInit(u"Prog", nullptr, 200, 0, 1), 0);
    EXPECT_EQ(HOGetLastInputTime(), 0u);
}

TEST_F(TaskQueueTest, ExecutableWhoseOpenFailedDoesNotCloseAnotherProgramsDatabase) {
    ASSERT_EQ(sample.opened, 1);
    // Drops the sample's own reference, so that the next VXExeInit has to open the database and
    // meets the fault. The block around the fault ends it before Good registers.
    DBClose(0);
    {
        platform::scoped_file_fault fault(platform::file_operation::open, 1, "tagl.txt");
        ASSERT_EQ(VXExeInit(u"Broken", nullptr, 1, 0, 1), 0);
    }
    ASSERT_EQ(VXExeInit(u"Good", nullptr, 2, 0, 1), 1);
    VXExeEnd(1);
    EXPECT_EQ(TagsRuntime().m_databaseReferences, 1) << "the failed program held nothing";
    VXExeEnd(2);
}

// queued_kinds lists the queue from front to back; expected_position is the zero-based place at
// which the added message must come out.
struct CPlacementCase {
    std::vector<int> queued_kinds;
    int expected_position;
};

TEST_F(TaskQueueTest, KindTwoLandsAfterTheUrgentRun) {
    // In the first case the added message comes out fourth, position 3: behind 1, 1 and 0, ahead
    // of 999 and the last 0. In an empty queue it is first.
    const CPlacementCase cases[] = {{{1, 1, 0, 999, 0}, 3}, {{1, 2, 999}, 2}, {{1, 2}, 2}, {{}, 0}};
    ASSERT_EQ(VXTaskInit(u"Worker", 0, 1), 0);
    for (const CPlacementCase& c : cases) {
        VXCleanMessageQueue(0);
        // Kind-1 messages go to the front: queue them in reverse to get the listed order.
        for (size_t i = c.queued_kinds.size(); i-- > 0;) {
            CVoxMessage m = make(0, 1100, static_cast<int>(i), nullptr, c.queued_kinds[i]);
            if (c.queued_kinds[i] != 1)
                continue;
            ASSERT_EQ(VXGenerateMessage(&m, -1), 1);
        }
        for (size_t i = 0; i < c.queued_kinds.size(); ++i) {
            CVoxMessage m = make(0, 1100, static_cast<int>(i), nullptr, c.queued_kinds[i]);
            if (c.queued_kinds[i] != 1) {
                ASSERT_EQ(VXGenerateMessage(&m, -1), 1);
            }
        }
        // 77 lies outside the indexes used as parameters above, so it marks the added message in
        // the drained order.
        CVoxMessage urgent = make(0, 1100, 77, nullptr, 2);
        ASSERT_EQ(VXGenerateMessage(&urgent, -1), 1);
        const std::vector<int> order = drain_parameters(0);
        ASSERT_EQ(order.size(), c.queued_kinds.size() + 1);
        EXPECT_EQ(order[c.expected_position], 77) << "case of " << c.queued_kinds.size();
    }
}

TEST_F(TaskQueueTest, KindOneComesOutNewestFirst) {
    ASSERT_EQ(VXTaskInit(u"Worker", 0, 1), 0);
    for (int parameter : {1, 2, 3}) {
        CVoxMessage m = make(0, 1100, parameter, nullptr, 1);
        VXGenerateMessage(&m, -1);
    }
    EXPECT_EQ(drain_parameters(0), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(VXGetNumMessages(0), 0);
}

// Messages with one source key pile up to ten; the eleventh cuts them back to the newest five, 7
// to 11, so the front one holds 7. One payload is reused for all of them, which works because the
// queue stores a copy.
TEST_F(TaskQueueTest, ElevenValueMessagesOfOneSourceLeaveFive) {
    ASSERT_EQ(VXTaskInit(u"Worker", 0, 1), 0);
    CValuePayload payload{};
    payload.source_key = 0x1234;
    for (int change = 1; change <= 11; ++change) {
        payload.value.payload.integer = change;
        CVoxMessage m = make(0, message_value_changed, 5, &payload);
        ASSERT_EQ(VXGenerateMessage(&m, -1), 1);
        EXPECT_EQ(VXGetNumMessages(0), change <= 10 ? change : 5);
    }
    CVoxMessage first;
    ASSERT_EQ(VXPeekMessage(&first, 0, 0), 1);
    EXPECT_EQ(static_cast<CValuePayload*>(first.data)->value.payload.integer, 7);
    EXPECT_NE(first.data, &payload) << "the queue holds its own copy";
    drain_parameters(0);
}

TEST_F(TaskQueueTest, SendersWordKeepsChangesFromTheirStarter) {
    ASSERT_EQ(VXTaskInit(u"A", 0, 1), 0);
    for (int task = 1; task <= 5; ++task)
        VXTaskInit(u"B", 0, 1);
    CVoxMessage m = make(5, 1024, 1);
    // The sender word packs the writer, 3, in the low byte and the starting task plus one, 6, in
    // the next. That starter is task 5, the receiver, so nothing is queued and the answer is 0.
    EXPECT_EQ(VXGenerateMessage(&m, 3 | (6 << 8)), 0);
    EXPECT_EQ(VXGetNumMessages(5), 0);
    VXDelMessagesInTaskLParam(64, nullptr);
}

// The second write merges into the message still waiting, so each task finds one. As the writers 3
// and 4 differ, the merged message names neither and carries 255.
TEST_F(TaskQueueTest, TwoTasksGetOneCoalescedChangeEach) {
    ASSERT_EQ(sample.opened, 1);
    const int viewer = VXTaskInit(u"Viewer", 0, 1);
    const int worker = VXTaskInit(u"Worker", 0, 1);
    const CVar* counter = sample.ref(u"Counter");
    for (int task : {viewer, worker}) {
        CVoxMessage t = make(task, 1024, 9);
        ASSERT_EQ(VXPrepareEvent(1, counter, &t, 0), 1);
    }
    VXWriteInt(counter, 1, 3);
    VXWriteInt(counter, 2, 4);
    for (int task : {viewer, worker}) {
        ASSERT_EQ(VXGetNumMessages(task), 1);
        CVoxMessage got;
        ASSERT_EQ(VXGetMessage(&got, task), 1);
        EXPECT_EQ(got.parameter, 9);
        EXPECT_EQ(got.sender, 255) << "two writers merged";
        EXPECT_EQ(got.changed_field, 0);
    }
}

TEST_F(TaskQueueTest, QualityChangeReachesOnlyTheNamedTasks) {
    ASSERT_EQ(sample.opened, 1);
    const char16_t* names[] = {u"Viewer",        u"TCPServer", u"TCPCl",  u"Sched",
                               u"Mobile Access", u"Trend",     u"Recipe", u"Worker"};
    // Registers id 50 with kind 4; KindFour below is started under that id and is reached through
    // the program's kind, not through its own name.
    ASSERT_EQ(VXExeInit(u"Server", nullptr, 50, 4, 1), 1);
    const CVar* counter = sample.ref(u"Counter");
    std::vector<int> tasks;
    for (const char16_t* name : names)
        tasks.push_back(VXTaskInit(name, 0, 1));
    tasks.push_back(VXTaskInit(u"KindFour", 0, 50));
    for (int task : tasks) {
        CVoxMessage t = make(task, 1024, 1);
        VXPrepareEvent(1, counter, &t, 0);
    }
    VXSetQuality(counter, 0, -1);
    for (size_t i = 0; i < tasks.size(); ++i) {
        // The first six names and KindFour at index 8 are told of a quality change; Recipe and
        // Worker hold the same subscription and get nothing.
        const bool reached = i < 6 || i == 8;
        ASSERT_EQ(VXGetNumMessages(tasks[i]), reached ? 1 : 0) << i;
        CVoxMessage got;
        if (reached && VXGetMessage(&got, tasks[i]) && i != 0) {
            EXPECT_EQ(got.changed_field, 24) << i;
        }
    }
    VXExeEnd(50);
}

TEST_F(TaskQueueTest, IndirectSubscriptionFollowsThePointer) {
    ASSERT_EQ(sample.opened, 1);
    const int task = VXTaskInit(u"Worker", 0, 1);
    // Ptr names Int first, so the subscription made through @Ptr starts out watching Int.
    VXWriteString(sample.ref(u"Ptr"), u"Int", -1);
    const CVar* indirect = sample.ref(u"@Ptr");
    CVoxMessage t = make(task, 1100, 1);
    ASSERT_EQ(VXPrepareEvent(1, indirect, &t, 0), 1);
    VXWriteInt(sample.ref(u"Int"), 5, -1);
    EXPECT_EQ(VXGetNumMessages(task), 1);
    // Emptied so that the counts that follow start from zero; moving the pointer must not queue
    // anything for this task either.
    VXCleanMessageQueue(task);
    VXWriteString(sample.ref(u"Ptr"), u"Counter", -1);
    VXWriteInt(sample.ref(u"Int"), 6, -1);
    EXPECT_EQ(VXGetNumMessages(task), 0) << "the old target is no longer watched";
    VXWriteInt(sample.ref(u"Counter"), 6, -1);
    EXPECT_EQ(VXGetNumMessages(task), 1);
}

TEST_F(TaskQueueTest, DroppingAGroupDropsItsSubscriptions) {
    ASSERT_EQ(sample.opened, 1);
    const int task = VXTaskInit(u"Worker", 0, 1);
    // Sets the group that VXMakeMessage then writes into the task's messages, which is how both
    // subscriptions below come to belong to group 5.
    VXSetCurrentGroupMessages(task, 5);
    CVoxMessage t;
    VXMakeMessage(&t, task, 1100, 1, nullptr, 0, nullptr);
    EXPECT_EQ(t.group_id, 5);
    VXPrepareEvent(1, sample.ref(u"Counter"), &t, 0);
    VXPrepareEvent(1, sample.ref(u"Int"), &t, 0);
    EXPECT_EQ(VXCheckGroupMessages(task, 5), 2);
    VXWriteInt(sample.ref(u"Counter"), 9, -1);
    // The result 2 counts the subscriptions; the message already queued by the write goes as well,
    // without being counted.
    EXPECT_EQ(VXCleanGroupMessages(task, 5), 2);
    EXPECT_EQ(VXGetNumMessages(task), 0);
    VXWriteInt(sample.ref(u"Counter"), 10, -1);
    EXPECT_EQ(VXGetNumMessages(task), 0);
}

// Fields 1 and 2 come with the same parameter 3. For the Viewer they merge into one message, for
// Trend they stay two.
TEST_F(TaskQueueTest, FieldAwareTasksKeepChangesOfDifferentFieldsApart) {
    const int viewer = VXTaskInit(u"Viewer", 0, 1);
    const int trend = VXTaskInit(u"Trend", 0, 1);
    for (int task : {viewer, trend}) {
        for (int field : {1, 2}) {
            CVoxMessage m = make(task, 1100, 3);
            m.changed_field = field;
            VXGenerateMessage(&m, -1);
        }
    }
    EXPECT_EQ(VXGetNumMessages(viewer), 1);
    EXPECT_EQ(VXGetNumMessages(trend), 2);
    // Taking the first leaves the second findable: a new change of field 2 merges into it.
    CVoxMessage taken;
    ASSERT_EQ(VXGetMessage(&taken, trend), 1);
    EXPECT_EQ(taken.changed_field, 1);
    CVoxMessage again = make(trend, 1100, 3);
    again.changed_field = 2;
    VXGenerateMessage(&again, -1);
    EXPECT_EQ(VXGetNumMessages(trend), 1);
}

// The sender word holds the server's task number low and the connection from bit 16 up. Connection
// 7 equals the message's parameter, so the change would be an echo: the call answers 1 but queues
// nothing, while a write from connection 8 is queued.
TEST_F(TaskQueueTest, TcpServersOwnConnectionWriteIsNotSentBack) {
    const int server = VXTaskInit(u"TCPServer", 0, 1);
    CVoxMessage m = make(server, 1024, 7);
    EXPECT_EQ(VXGenerateMessage(&m, server | (7 << 16)), 1);
    EXPECT_EQ(VXGetNumMessages(server), 0);
    EXPECT_EQ(VXGenerateMessage(&m, server | (8 << 16)), 1);
    EXPECT_EQ(VXGetNumMessages(server), 1);
}

// Bit 4 is worth 16. From 0 to 16 it flips and field 30 is kept; from 16 to 17 it stays set and
// the field becomes 0; from 17 to 1 it flips back and 30 is kept again.
TEST_F(TaskQueueTest, SchedKeepsABitFieldOnlyWhenThatBitFlips) {
    ASSERT_EQ(sample.opened, 1);
    const int sched = VXTaskInit(u"Sched", 0, 1);
    const CVar* counter = sample.ref(u"Counter");
    VXWriteInt(counter, 0, -1);
    CVoxMessage t = make(sched, 1024, 1);
    t.changed_field = 30; // B4
    VXPrepareEvent(1, counter, &t, 0);
    struct {
        int value;
        int expected_field;
    } cases[] = {{16, 30}, {17, 0}, {1, 30}};
    for (const auto& c : cases) {
        VXWriteInt(counter, c.value, -1);
        CVoxMessage got;
        ASSERT_EQ(VXGetMessage(&got, sched), 1) << c.value;
        EXPECT_EQ(got.changed_field, c.expected_field) << c.value;
    }
}

TEST_F(TaskQueueTest, AValueSubscriptionTellsTheTcpServer) {
    ASSERT_EQ(sample.opened, 1);
    const int server = VXTaskInit(u"TCPServer", 0, 1);
    const int reader = VXTaskInit(u"Reader", 0, 1);
    const CVar* counter = sample.ref(u"Counter");
    CVoxMessage plain = make(server, 1024, 1);
    VXPrepareEvent(1, counter, &plain, 0);
    CValuePayload payload{};
    payload.source_key = 9;
    CVoxMessage valued = make(reader, message_value_changed, 1, &payload);
    // Subscribing the reader for values sends the server, which already watches the tag, a message
    // with field 72 at once, before anything is written.
    VXPrepareEvent(1, counter, &valued, 0);
    CVoxMessage got;
    ASSERT_EQ(VXGetMessage(&got, server), 1);
    EXPECT_EQ(got.id, 1024);
    EXPECT_EQ(got.changed_field, 72);
    VXWriteInt(counter, 33, -1);
    ASSERT_EQ(VXGetMessage(&got, reader), 1);
    const auto* value = static_cast<CValuePayload*>(got.data);
    EXPECT_EQ(value->value.payload.integer, 33);
    EXPECT_EQ(value->source_key, 9u);
    EXPECT_EQ(payload.value.payload.integer, 0) << "the subscriber's payload is left alone";
    VXFree(got.data);
}

// Type 2 leaves no subscription behind on an element named directly, so the later write queues
// nothing.
TEST_F(TaskQueueTest, TypeTwoOnADirectElementStoresNothing) {
    ASSERT_EQ(sample.opened, 1);
    const int task = VXTaskInit(u"Worker", 0, 1);
    CVoxMessage t = make(task, 1100, 1);
    VXPrepareEvent(1, sample.ref(u"Int"), &t, 2);
    VXWriteInt(sample.ref(u"Int"), 77, -1);
    EXPECT_EQ(VXGetNumMessages(task), 0);
}

// Group 6 does not match group 5, so that request removes nothing; group 0 does match it and
// removes the subscription.
TEST_F(TaskQueueTest, UnsubscribingMatchesGroupsAsTheyAreCompatible) {
    ASSERT_EQ(sample.opened, 1);
    const int task = VXTaskInit(u"Worker", 0, 1);
    CVoxMessage t = make(task, 1100, 1);
    t.group_id = 5;
    VXPrepareEvent(1, sample.ref(u"Int"), &t, 0);
    CVoxMessage other = t;
    other.group_id = 6;
    VXPrepareEvent(0, sample.ref(u"Int"), &other, 0);
    EXPECT_EQ(VXCheckGroupMessages(task, 5), 1);
    CVoxMessage any = t;
    any.group_id = 0;
    VXPrepareEvent(0, sample.ref(u"Int"), &any, 0);
    EXPECT_EQ(VXCheckGroupMessages(task, 5), 0);
    VXWriteInt(sample.ref(u"Int"), 78, -1);
    EXPECT_EQ(VXGetNumMessages(task), 0);
}

TEST_F(TaskQueueTest, RetargetingForTheViewerRefreshesTheScreensProgram) {
    ASSERT_EQ(sample.opened, 1);
    Received received;
    // The callback writes into received by reference, so the list is declared first and the window
    // is destroyed before the list goes.
    const platform::WindowHandle screens = platform::create_window(
        u"CEOrvoClass", u"", [&](uint32_t message, uintptr_t wparam, intptr_t lparam) {
            received.push_back({message, wparam, lparam});
            return intptr_t{0};
        });
    ASSERT_EQ(VXExeInit(u"CEORVO", reinterpret_cast<void*>(screens), 3, 0, 1), 1);
    const int viewer = VXTaskInit(u"Viewer", 0, 1);
    VXWriteString(sample.ref(u"Ptr"), u"Int", -1);
    CVoxMessage t = make(viewer, 1100, 1);
    VXPrepareEvent(1, sample.ref(u"@Ptr"), &t, 0);
    const uint16_t quality = VXGetQuality(sample.ref(u"Ptr"));
    VXWriteString(sample.ref(u"Ptr"), u"Counter", -1);
    // The window gets its messages when this thread pumps, so the pump comes before the
    // comparison.
    platform::pump_messages_of_this_thread();
    EXPECT_EQ(received, (Received{{1332, 0xFFFF, -1}, {1338, 0xFFFF, -1}}));
    EXPECT_EQ(VXGetQuality(sample.ref(u"Ptr")), quality);
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        const CMsgList* list = TagWriteSample::cell(u"Ptr")->subscriptions;
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Templates().size(), 1u);
        const auto* record = static_cast<const CRetargetRecord*>(list->Templates().front()->data);
        EXPECT_EQ(record->text, u"Counter");
    }
    // The on-screen count moves with the pointer: Int gives up the viewer's use and Counter takes
    // it on.
    EXPECT_EQ(TagWriteSample::cell(u"Int")->on_screen_count, 0);
    EXPECT_EQ(TagWriteSample::cell(u"Counter")->on_screen_count, 1);
    platform::destroy_window(screens);
    VXExeEnd(3);
}

// The eleventh value cuts the source back to 7 to 11 and drops the peeked message 1, yet the data
// the peek returned must still read 1.
TEST_F(TaskQueueTest, APeekedValueOutlivesItsMessage) {
    ASSERT_EQ(VXTaskInit(u"Worker", 0, 1), 0);
    CValuePayload payload{};
    payload.source_key = 1;
    auto queue_value = [&](int value) {
        payload.value.payload.integer = value;
        CVoxMessage m = make(0, message_value_changed, 5, &payload);
        VXGenerateMessage(&m, -1);
    };
    for (int value = 1; value <= 10; ++value)
        queue_value(value);
    CVoxMessage peeked;
    ASSERT_EQ(VXPeekMessage(&peeked, 0, 0), 1);
    queue_value(11); // bounds the source: the peeked message goes
    EXPECT_EQ(VXGetNumMessages(0), 5);
    EXPECT_EQ(static_cast<CValuePayload*>(peeked.data)->value.payload.integer, 1);
    drain_parameters(0);
}

TEST_F(TaskQueueTest, TaskTraceRingsAreReachedByTheTasksNumbers) {
    CVoxtaneApp& app = GetVoxtaneApp();
    TagWriteSample::options().log_tasks = 1;
    TagWriteSample::options().log_tasks_buffer_size = 4;
    ASSERT_EQ(VXTaskInit(u"Worker", 0, 1), 0);
    // Registered as TREND in capitals, yet the line logged for its number 1 lands in the trend
    // ring. RunningTaskNames gives the names in slot order, spelled as registered.
    ASSERT_EQ(VXTaskInit(u"TREND", 0, 1), 1);
    CMyBuffer frame;
    const uint8_t bytes[] = {0x01, 0x02};
    frame.Write(bytes, 2);
    VXTraceDataLogTask(1, u"Frame", &frame);
    EXPECT_EQ(app.m_trendTraceRing.GetLineCount(), 1);
    EXPECT_EQ(app.m_tcpServerTraceRing.GetLineCount(), 0);
    EXPECT_EQ(RunningTaskNames(), (std::vector<std::u16string>{u"Worker", u"TREND"}));
}

} // namespace
