// The external alarm queue, the OPC acknowledgement queue, the OPC alarm event list, the
// watchers and the save-alarm-file request.
#include "tests/alarms/alarms_fixture.h"

#include "alarms/alarm_seams.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

using test_support::AlarmsFixture;
using test_support::make_alarm;
using test_support::text_of;
using test_support::to_utf8;

// The runtime's tick, driven by hand for the life of the object.
class ManualTick {
public:
    // The cases below move now by hand between calls. The source reads it through this object,
    // which therefore must not be copied or moved.
    explicit ManualTick(uint32_t start) : now(start) {
        platform::set_tick_source_for_testing([this] { return now; });
    }
    ~ManualTick() { platform::set_tick_source_for_testing({}); }
    uint32_t now;
};

// What a watcher gives until its queue is empty: the messages, then "empty" (1) or
// "unknown" (-1).
std::string drain_watcher(const char16_t* name) {
    std::string seen;
    for (;;) {
        // Made anew for every call, so a message seen earlier can't be mistaken for one delivered
        // now.
        CAlarmItem out = make_alarm(u"", u"untouched");
        // Draining is itself a poll and so restarts the watcher's idle time, which one of the
        // cases below depends on.
        const int result = ALWatcherDequeueAlarm(name, &out);
        if (result != 0)
            return seen + (result == 1 ? "empty" : result == -1 ? "unknown" : "?");
        seen += to_utf8(text_of(out.Message)) + " ";
    }
}

// All messages go out under the same key K, so a watcher's queue is shown to keep alarms of one
// key side by side.
void enqueue_to_watchers(std::initializer_list<const char16_t*> messages) {
    for (const char16_t* message : messages) {
        const CAlarmItem item = make_alarm(u"K", message);
        ALWatcherEnqueueAlarm(&item);
    }
}

// Two events count as the same when both the text and the identity bytes agree, so the callers
// vary one of them at a time. The word tells which event was stored last, and state_2 starts at 9
// to show that the list sets its own value. The casts are there because the text fields aren't
// const.
COpcAlarmEvent opc_event(const char16_t* identity_text, uint8_t identity_byte, uint32_t word) {
    COpcAlarmEvent event{};
    event.identity[0] = identity_byte;
    event.identity[9] = 0x5A;
    event.identity_text = const_cast<char16_t*>(identity_text);
    event.text_1 = const_cast<char16_t*>(u"one");
    event.words_g[7] = word;
    event.state_2 = 9;
    return event;
}

void* add_event(const COpcAlarmEvent& event) {
    return ALAddOPCAlarmEvent(&event);
}

// One row of the table below: run drives a store and writes down all it saw as one text, and that
// text is compared with expected.
struct StoreCase {
    const char* name;
    std::function<std::string(ManualTick&)> run;
    const char* expected;
};

TEST(AlarmStores, EachStoreKeepsWhatItsRulesSay) {
    const StoreCase cases[] = {
        {"external queue: first in, first out, then 0 with out untouched",
         [](ManualTick&) {
             for (const char16_t* message : {u"A", u"B"}) {
                 const CAlarmItem item = make_alarm(u"K", message);
                 ALEnqueueExternalAlarm(&item);
             }
             std::string seen;
             CAlarmItem out = make_alarm(u"", u"untouched");
             // The third round meets an empty queue: the result is 0 and out still holds B, which
             // gives "0B".
             for (int i = 0; i < 3; ++i) {
                 const int result = ALDequeueExternalAlarm(&out);
                 seen += std::to_string(result) + to_utf8(text_of(out.Message)) + " ";
             }
             return seen;
         },
         "1A 1B 0B "},
        {"OPC acknowledgements: first in, first out, each text cut to size - 1",
         [](ManualTick&) {
             // A size of 4 leaves room for three characters and the terminator, so "first long
             // text" arrives as "fir" and "second long text" as "sec".
             ALEnqueueOpcAlarmAck(u"first long text", u"second long text");
             ALEnqueueOpcAlarmAck(u"x", nullptr);
             std::string seen;
             char16_t first[8] = u"-";
             char16_t second[8] = u"-";
             for (int i = 0; i < 3; ++i) {
                 // On the empty queue the result is 0 and both buffers keep what the second round
                 // left: "x" and the empty text stored for the null pointer.
                 const int result = ALDequeueOpcAlarmAck(first, second, 4);
                 seen += std::to_string(result) + to_utf8(first) + "/" + to_utf8(second) + " ";
             }
             return seen;
         },
         "1fir/sec 1x/ 0x/ "},
        {"OPC event of the same identity in other letter case replaces in place",
         [](ManualTick&) {
             void* first = add_event(opc_event(u"Tank.Hi", 1, 10));
             void* other_text = add_event(opc_event(u"Tank.Lo", 1, 20));
             void* other_bytes = add_event(opc_event(u"Tank.Hi", 2, 30));
             // Same bytes as the first event and the same text but for letter case, so it takes
             // over the first event's position. Its own spelling and word are stored, and the
             // count stays 3.
             void* again = add_event(opc_event(u"TANK.HI", 1, 40));
             std::string seen = std::to_string(ALGetCountOPCAlarmEvent()) +
                                (again == first ? " same" : " moved") +
                                (other_text != first && other_bytes != first ? " apart" : " mixed");
             void* position = ALGetHeadPositionOPCAlarmEvent();
             while (position != nullptr) {
                 // Returns the event at the position and moves the position on; it becomes null
                 // after the last event, which ends the loop.
                 const COpcAlarmEvent* event = ALGetNextOPCAlarmEvent(&position);
                 seen +=
                     " " + to_utf8(event->identity_text) + ":" + std::to_string(event->words_g[7]);
             }
             return seen;
         },
         "3 same apart TANK.HI:40 Tank.Lo:20 Tank.Hi:30"},
        {"watcher of maximum 2 keeps the last two of four",
         [](ManualTick&) {
             // The arguments are name, time-out and maximum. With a maximum of 2 the oldest
             // entries give way, so 1 and 2 are lost when 3 and 4 arrive.
             ALWatcherRegister(u"W", 0, 2);
             enqueue_to_watchers({u"1", u"2", u"3", u"4"});
             return drain_watcher(u"W");
         },
         "3 4 empty"},
        {"watcher of maximum -1 keeps all",
         [](ManualTick&) {
             ALWatcherRegister(u"W", 0, -1);
             enqueue_to_watchers({u"1", u"2", u"3", u"4"});
             return drain_watcher(u"W");
         },
         "1 2 3 4 empty"},
        {"watcher of maximum 0 keeps nothing",
         [](ManualTick&) {
             ALWatcherRegister(u"W", 0, 0);
             enqueue_to_watchers({u"1"});
             return drain_watcher(u"W");
         },
         "empty"},
        {"a second registration keeps the first settings",
         [](ManualTick&) {
             ALWatcherRegister(u"W", 0, 1);
             // The call reports 0, the same as success, but the maximum of 1 stays in force, so
             // just "2" is left of the two messages.
             const int again = ALWatcherRegister(u"W", 0, 5);
             enqueue_to_watchers({u"1", u"2"});
             return std::to_string(again) + " " + drain_watcher(u"W");
         },
         "0 2 empty"},
        {"time-out 100 survives an enqueue 100 ms later",
         [](ManualTick& tick) {
             ALWatcherRegister(u"W", 100, 10);
             // Exactly 100 ticks have passed; a watcher is dropped when more than its time-out has
             // gone by.
             tick.now += 100;
             enqueue_to_watchers({u"1"});
             return drain_watcher(u"W");
         },
         "1 empty"},
        {"time-out 100 is dropped by the first enqueue 101 ms later",
         [](ManualTick& tick) {
             ALWatcherRegister(u"W", 100, 10);
             enqueue_to_watchers({u"1"});
             // The check is made on enqueue: at 101 ticks the watcher goes, together with the "1"
             // still in its queue, and polling finds the name unknown.
             tick.now += 101;
             enqueue_to_watchers({u"2"});
             return drain_watcher(u"W");
         },
         "unknown"},
        {"a poll restarts the idle time",
         [](ManualTick& tick) {
             ALWatcherRegister(u"W", 100, 10);
             tick.now += 90;
             std::string seen = drain_watcher(u"W") + " ";
             // 180 ticks have passed since the registration but 90 since the poll, which is the
             // span that counts.
             tick.now += 90;
             enqueue_to_watchers({u"1"});
             return seen + drain_watcher(u"W");
         },
         "empty 1 empty"},
        {"time-out 0 is never dropped",
         [](ManualTick& tick) {
             ALWatcherRegister(u"W", 0, 10);
             // The longest span that is still positive as a signed 32-bit number.
             tick.now += 0x7FFFFFFF;
             enqueue_to_watchers({u"1"});
             return drain_watcher(u"W");
         },
         "1 empty"},
        {"a tick that wrapped restarts the idle time",
         [](ManualTick& tick) {
             // 16 ticks before the 32-bit counter wraps to 0. With the 20 that follow, 36 ticks
             // have passed in all, well within the time-out of 100.
             tick.now = 0xFFFFFFF0u;
             ALWatcherRegister(u"W", 100, 10);
             tick.now = 20;
             enqueue_to_watchers({u"1"});
             return drain_watcher(u"W");
         },
         "1 empty"},
        {"unknown and empty names",
         [](ManualTick&) {
             std::string seen;
             // The calls depend on each other's effects, and a braced list is evaluated from left
             // to right. The empty name and the unknown watcher give -1, then registering and
             // unregistering W give 0 each.
             for (const int result : {ALWatcherRegister(u"", 0, 1), ALWatcherUnregister(u"W"),
                                      ALWatcherRegister(u"W", 0, 1), ALWatcherUnregister(u"W")})
                 seen += std::to_string(result) + " ";
             return seen + drain_watcher(u"W");
         },
         "-1 -1 0 0 unknown"},
    };
    // Every case gets a fresh runtime and a tick of 1000, so the name W and the queues can be used
    // again without leftovers.
    for (const StoreCase& c : cases) {
        AlarmsFixture fixture;
        ManualTick tick(1000);
        EXPECT_EQ(c.run(tick), c.expected) << c.name;
    }
}

// A stored event owns C-heap copies of its texts and its block; a stale position finds
// nothing, and a record freed by its address leaves the list first.
TEST(AlarmStores, OpcEventsOwnTheirTextsAndPositionsStayTheirOwn) {
    AlarmsFixture fixture;
    // An array that can be written to, so that changing it after the add shows whether the list
    // kept a copy or the pointer.
    char16_t identity[] = u"Pump.Fault";
    COpcAlarmEvent event = opc_event(identity, 3, 1);
    event.text_2 = nullptr;
    // Any non-null address will do: a block passed in with the event isn't taken over, and the
    // stored one starts out null.
    event.block = &event;
    void* first = ALAddOPCAlarmEvent(&event);
    void* second = add_event(opc_event(u"Other", 3, 2));
    ASSERT_NE(first, nullptr);
    COpcAlarmEvent* stored = ALGetAtOPCAlarmEvent(first);
    ASSERT_NE(stored, nullptr);
    identity[0] = u'X';
    EXPECT_EQ(to_utf8(stored->identity_text), "Pump.Fault");
    EXPECT_EQ(to_utf8(stored->text_2), "") << "a null text is stored empty";
    EXPECT_EQ(stored->block, nullptr);
    // The list sets the three states itself, to 0, 0 and 1, whatever the caller passed; the 9 from
    // opc_event is gone.
    EXPECT_EQ(stored->state_0, 0u);
    EXPECT_EQ(stored->state_1, 0u);
    EXPECT_EQ(stored->state_2, 1u);
    // From the C heap, because the stored event owns its block and the removal below frees it. The
    // test must not free it too.
    stored->block = std::malloc(16);

    ALRemoveOPCAlarmEvent(first);
    EXPECT_EQ(ALGetAtOPCAlarmEvent(first), nullptr);
    // A position already removed and a null one are both ignored, so the count stays at 1 for the
    // event still listed.
    ALRemoveOPCAlarmEvent(first);
    ALRemoveOPCAlarmEvent(nullptr);
    EXPECT_EQ(ALGetCountOPCAlarmEvent(), 1);
    void* third = add_event(opc_event(u"Pump.Fault", 3, 3));
    EXPECT_NE(third, first) << "a position is never given to another event";
    EXPECT_EQ(ALGetAtOPCAlarmEvent(nullptr), nullptr);
    EXPECT_EQ(ALGetNextOPCAlarmEvent(nullptr), nullptr);

    COpcAlarmEvent* listed = ALGetAtOPCAlarmEvent(second);
    // Takes the address of the pointer: the event leaves the list, its memory is freed and the
    // caller's pointer is set to null. The third event is then the head of the list.
    ALFreeMemoryOPCAlarmEvent(&listed);
    EXPECT_EQ(listed, nullptr);
    EXPECT_EQ(ALGetCountOPCAlarmEvent(), 1);
    EXPECT_EQ(ALGetHeadPositionOPCAlarmEvent(), third);
    // The pointer is null since the call above, so there is nothing left to free.
    ALFreeMemoryOPCAlarmEvent(&listed);
    ALFreeMemoryOPCAlarmEvent(nullptr);
    ALRemoveAllOPCAlarmEvent();
    EXPECT_EQ(ALGetCountOPCAlarmEvent(), 0);
    EXPECT_EQ(ALGetHeadPositionOPCAlarmEvent(), nullptr);
}

TEST(AlarmStores, TheSaveRequestIsReportedUntilChanged) {
    AlarmsFixture fixture;
    char16_t path[256] = u"untouched";
    // With no request made the result is 1 and the path isn't written.
    EXPECT_EQ(ALIsSaveAlrFile(path), 1);
    EXPECT_EQ(to_utf8(path), "untouched");
    // Longer than the caller's 256 characters on purpose: 255 of the 300 arrive, followed by the
    // terminator.
    SetSaveAlarmFileRequest(2, std::u16string(300, u'p'));
    EXPECT_EQ(ALIsSaveAlrFile(path), 2);
    EXPECT_EQ(std::u16string(path), std::u16string(255, u'p'));
    EXPECT_EQ(ALIsSaveAlrFile(nullptr), 2) << "reading keeps the request";
    // The path is handed out for request 2 but not for 3, so the "-" put into the buffer below
    // survives.
    SetSaveAlarmFileRequest(3, u"ignored");
    path[0] = u'-';
    path[1] = 0;
    EXPECT_EQ(ALIsSaveAlrFile(path), 3);
    EXPECT_EQ(to_utf8(path), "-");
}

} // namespace
