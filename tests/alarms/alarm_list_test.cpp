// The alarm list: order, keys, the change tick, copies into the thread's scratch record,
// the owner links, and the acknowledgement request to the "ALARM" program.
#include "tests/alarms/alarms_fixture.h"

#include "alarms/alarms_runtime.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/window_table.h"
#include "script/script_runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::AlarmsFixture;
using test_support::make_alarm;
using test_support::text_of;

// Drives the runtime's tick by hand for the life of the object.
class ManualTick {
public:
    // The source holds a pointer to this object, so the object must stay where it was built. The
    // destructor takes the source out again before that pointer goes stale.
    explicit ManualTick(uint32_t start) : now(start) {
        platform::set_tick_source_for_testing([this] { return now; });
    }
    ~ManualTick() { platform::set_tick_source_for_testing({}); }
    uint32_t now;
};

// The list takes a copy, so the local item may go away on return. The owner link, however, is kept
// as a pointer and has to outlive the listed record.
void add(std::u16string_view key, std::u16string_view message = u"",
         CAlarmOwnerLink* owner = nullptr) {
    CAlarmItem item = make_alarm(key, message);
    item.OwnerLink = owner;
    ALAddAlarmItem(std::u16string(key).c_str(), &item);
}

std::vector<std::u16string> listed_keys() {
    std::vector<std::u16string> keys;
    for (int n = 0; n < ALGetListAlarmSize(); ++n)
        keys.push_back(text_of(ALGetAlarmItem(n)->Key));
    return keys;
}

using Keys = std::vector<std::u16string>;

// Removing position 1 of A, B, C moves C from 2 to 1, and the lookup by key has to follow. A map
// still holding the old position would point past the end.
TEST(AlarmList, RemovalClosesTheGapAndKeysFollowTheirItems) {
    AlarmsFixture fixture;
    for (const char16_t* key : {u"A", u"B", u"C"})
        add(key);
    ALRemoveAlarmItem(1);
    EXPECT_EQ(listed_keys(), (Keys{u"A", u"C"}));
    EXPECT_EQ(ALGetAlarmIndex(u"C"), 1);
    EXPECT_EQ(ALGetAlarmIndex(u"B"), -1);
    EXPECT_EQ(ALGetAlarmIndex(u"c"), -1) << "keys compare exactly";
    EXPECT_EQ(ALGetAlarmItemByKey(u"B", 0), nullptr);
    // With 0 as second argument the getter returns the listed record itself, hence the same
    // pointer as by position.
    EXPECT_EQ(ALGetAlarmItemByKey(u"C", 0), ALGetAlarmItem(1));
    EXPECT_EQ(ALGetAlarmItemByKey(u"", 0), nullptr);

    // Starts with a text, so that the getter is seen to replace it and, for position 2, to empty
    // it.
    CPelString<64> key(u"stale");
    ALGetAlarmKey(0, key);
    EXPECT_EQ(text_of(key), u"A");
    ALGetAlarmKey(2, key);
    EXPECT_EQ(key.GetLength(), 0) << "a position outside the list empties the text";

    ALRemoveAlarmItemByKey(u"A");
    EXPECT_EQ(listed_keys(), (Keys{u"C"}));
    // An unknown key is passed over silently, unlike a bad position, which leaves a trace line.
    test_support::TraceCapture trace;
    ALRemoveAlarmItemByKey(u"Unknown");
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_EQ(listed_keys(), (Keys{u"C"}));
}

// The tick moves from 1000 to 2000 between the first add and the refused ones. A refused add that
// still stamped the list would therefore show.
TEST(AlarmList, AddingUnderAFiledKeyOrWithoutKeyChangesNothing) {
    AlarmsFixture fixture;
    ManualTick tick(1000);
    add(u"A", u"first");
    EXPECT_EQ(ALListAlarmChanged(), 1000u);
    tick.now = 2000;
    add(u"A", u"second");
    add(u"", u"no key");
    ALAddAlarmItem(u"B", nullptr);
    ALAddAlarmItem(nullptr, ALGetAlarmItem(0));
    EXPECT_EQ(ALGetListAlarmSize(), 1);
    EXPECT_EQ(ALListAlarmChanged(), 1000u);
    EXPECT_EQ(text_of(ALGetAlarmItemByKey(u"A", 0)->Message), u"first");
    // Stamps the current tick without changing any item. It also proves that the source did move
    // on, so the 1000 above wasn't just a clock standing still.
    ALSetAlarmChanged();
    EXPECT_EQ(ALListAlarmChanged(), 2000u);
}

TEST(AlarmList, AnInvalidRemovalIsTracedAndKeepsTheTick) {
    AlarmsFixture fixture;
    ManualTick tick(500);
    add(u"A");
    tick.now = 900;
    // The list holds one item at position 0; -1 and 1 are its nearest invalid neighbours.
    for (const int position : {-1, 1}) {
        test_support::TraceCapture trace;
        ALRemoveAlarmItem(position);
        EXPECT_TRUE(trace.holds(u"Alarm: try to remove an invalid alarm item")) << position;
        EXPECT_EQ(ALListAlarmChanged(), 500u) << position;
        EXPECT_EQ(ALGetListAlarmSize(), 1) << position;
    }
    ALRemoveAlarmItem(0);
    EXPECT_EQ(ALListAlarmChanged(), 900u);
}

// A pointer from ALGetAlarmItem ends with its item, while the copying getters fill a record that
// stays readable after the removal.
TEST(AlarmList, ASafeCopyOutlivesItsItem) {
    AlarmsFixture fixture;
    add(u"A", std::u16string(100, u'm'));
    const CAlarmItem* copy = ALGetAlarmItemSafe(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, ALGetAlarmItem(0));
    ALRemoveAlarmItem(0);
    EXPECT_EQ(text_of(copy->Message), std::u16string(100, u'm'));
    EXPECT_EQ(text_of(copy->Key), u"A");
    EXPECT_EQ(ALGetAlarmItemSafe(0), nullptr);
    EXPECT_EQ(ALGetAlarmItemSafe(-1), nullptr);

    add(u"B", u"by key");
    const CAlarmItem* by_key = ALGetAlarmItemByKey(u"B", 1);
    ASSERT_NE(by_key, nullptr);
    // The next copying call overwrites what an earlier one returned, so a caller has to take what
    // it needs from the record first.
    EXPECT_EQ(by_key, copy) << "both copying getters fill the one scratch record";
    ALRemoveAlarmItemByKey(u"B");
    EXPECT_EQ(text_of(by_key->Message), u"by key");
}

TEST(AlarmList, TheOwnerLinkIsMarkedOnAddRemovalAndShutDown) {
    // 7 is neither of the values the list writes, so both the 0 on adding and the 1 on leaving are
    // seen as real writes.
    CAlarmOwnerLink removed{7};
    CAlarmOwnerLink by_key{7};
    CAlarmOwnerLink kept{7};
    {
        // The links are declared outside this block because the fixture's shut-down at its end
        // still writes to the one that was kept.
        AlarmsFixture fixture;
        add(u"A", u"", &removed);
        add(u"B", u"", &by_key);
        add(u"C", u"", &kept);
        EXPECT_EQ(removed.left_list, 0);
        EXPECT_EQ(kept.left_list, 0);
        ALRemoveAlarmItem(0);
        ALRemoveAlarmItemByKey(u"B");
        EXPECT_EQ(removed.left_list, 1);
        EXPECT_EQ(by_key.left_list, 1);
        EXPECT_EQ(kept.left_list, 0);
    }
    EXPECT_EQ(kept.left_list, 1) << "shut-down removes every item";
}

// The list files each record under the key it was added with: a record whose Key a
// holder changed later still leaves its own map entry, never one to freed memory.
TEST(AlarmList, ARecordWhoseKeyChangedLeavesNoEntryBehind) {
    AlarmsFixture fixture;
    CAlarmItem item = make_alarm(u"Other", u"filed under A");
    ALAddAlarmItem(u"A", &item);
    EXPECT_EQ(text_of(ALGetAlarmItem(0)->Key), u"A") << "the copy takes the key it is filed under";
    // Changes the record in place, behind the list's back: the map still files it under A, and the
    // removal has to clear that entry and not look for "Changed".
    ALGetAlarmItem(0)->Key = u"Changed";
    ALRemoveAlarmItem(0);
    EXPECT_EQ(ALGetAlarmItemByKey(u"A", 0), nullptr);
    EXPECT_EQ(ALGetAlarmIndex(u"A"), -1);
    add(u"A", u"again");
    EXPECT_EQ(ALGetListAlarmSize(), 1);
    EXPECT_EQ(text_of(ALGetAlarmItemByKey(u"A", 1)->Message), u"again");
}

// The "ALARM" program: a window of this thread that keeps each request text and frees
// it with VXFree, as the header asks of a receiver.
class AlarmProgram {
public:
    // The window comes first because its handle is what gets registered under the name "ALARM".
    // Its callback uses this object, so the object must not move while the window exists.
    explicit AlarmProgram(intptr_t answer)
        : window_(platform::create_window(
              u"AlarmClass", u"",
              [this, answer](uint32_t message, uintptr_t wparam, intptr_t lparam) {
                  // The message carries the address of the text. It is copied into received before
                  // VXFree takes it away, and from then on the receiver is the one who has freed
                  // it.
                  auto* text = reinterpret_cast<char16_t*>(lparam);
                  received.push_back({message, wparam, std::u16string(text)});
                  VXFree(text);
                  return answer;
              })) {
        registered = VXExeInit2(u"ALARM", reinterpret_cast<void*>(window_), 41, 0, 1, nullptr);
    }
    // The registration is withdrawn before the window goes, so no request can be directed at a
    // destroyed window.
    ~AlarmProgram() {
        VXExeEnd(41);
        platform::destroy_window(window_);
    }
    struct Request {
        uint32_t message;
        uintptr_t wparam;
        std::u16string text;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> received;
    int registered = 0;

private:
    // Declared last, so that the vector the callback fills is already built when the window is
    // created.
    platform::WindowHandle window_;
};

// Changes the counter under the runtime's lock. Any count above 0 makes ALAckAlarms post its
// request and not wait for an answer.
void set_event_script_running(int count) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    ScriptRuntime().EventScriptRunning = count;
}

TEST(AlarmAcknowledge, TheRequestIsSentToTheAlarmProgramOrPostedDuringAnEventScript) {
    AlarmsFixture fixture;
    AlarmProgram program(17);
    ASSERT_EQ(program.registered, 1);
    EXPECT_EQ(ALAckAlarms(u"T1,T2", u"Hi", u"ok", nullptr, nullptr), 17);
    using Requests = std::vector<AlarmProgram::Request>;
    // The five arguments are joined by tabs and a null one leaves its field empty, which gives two
    // tabs at the end here.
    EXPECT_EQ(program.received, (Requests{{1439, 0, u"T1,T2\tHi\tok\t\t"}}));

    set_event_script_running(1);
    // A posted request has no answer yet, so -3 is returned in place of the program's 17.
    EXPECT_EQ(ALAckAlarms(u"T3", nullptr, nullptr, u"4", u"5"), -3);
    set_event_script_running(0);
    EXPECT_EQ(program.received.size(), 1u) << "posted, not yet delivered";
    // The posted message waits in the queue of this thread, which owns the window, until the
    // thread pumps it.
    platform::pump_messages_of_this_thread();
    EXPECT_EQ(program.received,
              (Requests{{1439, 0, u"T1,T2\tHi\tok\t\t"}, {1439, 0, u"T3\t\t\t4\t5"}}));
}

// Without a receiver the library keeps the text and frees it (the leak check sees it).
TEST(AlarmAcknowledge, WithoutAnAlarmProgramTheRequestIsFreedHere) {
    AlarmsFixture fixture;
    EXPECT_EQ(ALAckAlarms(u"T1", u"Hi", u"", u"", u""), 0);
    set_event_script_running(2);
    // During an event script the result is -3 even when nobody is there to receive the request.
    EXPECT_EQ(ALAckAlarms(u"T1", u"Hi", u"", u"", u""), -3);
    set_event_script_running(0);
    {
        // A program that registered and left again counts as absent: the next request returns 0,
        // as if it had never been there.
        AlarmProgram gone(1);
        ASSERT_EQ(gone.registered, 1);
    }
    EXPECT_EQ(ALAckAlarms(u"T1", nullptr, nullptr, nullptr, nullptr), 0);
}

} // namespace
