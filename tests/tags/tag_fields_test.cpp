// Tests of the tag fields: every field's type, its read and its write through the read
// and write roads, the macros of communication references and what field writes tell
// the alarm program.
#include "tests/tags/reference_sample.h"

#include "alarms/alarm_type_record.h"
#include "alarms/alr_info.h"
#include "platform/window_table.h"
#include "tags/tag_field_values.h"
#include "tags/tag_fields.h"
#include "tags/unit_table.h"

#include <utility>

namespace {

using test_support::ReferenceSample;
using test_support::to_utf8;

// HiHi 100, Hi 90, Lo 10, LoLo 0 and Rate 5 on the real Level.
void give_alarm_limits(CTagValue& cell) {
    // The block and the records come from the runtime's own allocators, and the cell is left
    // holding them; this helper frees nothing.
    CAlrInfo* info = VXMallocAlrInfo();
    info->Clear();
    const double limits[] = {100, 90, 10, 0, 5};
    CAlrTypeRecord* records = AllocateAlarmTypeRecords(5);
    for (int n = 0; n < 5; ++n) {
        // The record's place decides its alarm bit: HiHi is 1, Hi 2, Lo 4, LoLo 8 and Rate 16. The
        // order of the limits above must match.
        records[n].flags = 1u << n;
        records[n].limit = limits[n];
    }
    info->alarm_types = records;
    // One word packs the number of records, the acknowledged flag and the active alarms. The 0x2
    // is the Hi bit, so Level starts with AlrStatus 2, Hi 1 and Ack 1.
    info->flags = static_cast<uint16_t>((5 << CAlrInfo::alarm_type_count_shift) |
                                        CAlrInfo::acknowledged_flag | 0x2);
    cell.alarm_info = info;
}

// Tests on the fields of a prepared sample. Level has the value 50, the range 0 to 100, the unit
// mm and five alarm limits; Idx has the value 8 and no alarm data. The expected texts below depend
// on these values.
class TagFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sample.opened, 1);
        // Headers and cells are changed directly here and not through the exports, so the runtime
        // lock is taken first.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        give_alarm_limits(*ReferenceSample::cell(u"Level"));
        TAGBASE* level = ReferenceSample::header(u"Level");
        level->settings.minimum = 0;
        level->settings.maximum = 100;
        level->settings.SetUnit(u"mm");
        ReferenceSample::header(u"Tank")->settings.comm_reference = u"PLC1:DB1.DBW%%i%%";
        ReferenceSample::cell(u"Level")->set_real_value(50);
        ReferenceSample::cell(u"Idx")->set_integer_value(8);
    }
    static std::string read(const char16_t* text) {
        const CVar var = ReferenceSample::var(text);
        // Zeroed so that a field with nothing to give reads as an empty text, which several rows
        // expect.
        char16_t out[256] = {};
        VXReadStringExt(&var, out, 256, nullptr, nullptr);
        return to_utf8(out);
    }
    static void write(const char16_t* text, const char16_t* value) {
        const CVar var = ReferenceSample::var(text);
        // The result is dropped because some writes are meant to have no effect; the tests judge a
        // write by what is read back. The last argument is the writing task, and -1 is used where
        // no task is involved.
        VXWriteString(&var, value, -1);
    }
    ReferenceSample sample;
};

TEST_F(TagFieldTest, EveryFieldHasItsTypeAndReadsAsTheTableSays) {
    // Bits come from the values: Idx 8 has only B3 set, and Level 50 is 32 + 16 + 2, so B5 is set.
    // Tank[Idx] asks for element 8 of an array of size 5 and is clamped to Tank[5]. A limit
    // without a record, such as DevPLimit, or an alarm field of a tag without alarm data reads as
    // empty.
    struct Case {
        const char16_t* reference;
        int type;
        const char* text;
    } const cases[] = {
        {u"Tank->Size", 1, "5"},
        {u"Level->Description", 3, "Level"},
        {u"Level->HiHiLimit", 2, "100.000000"},
        {u"Level->HiLimit", 2, "90.000000"},
        {u"Level->LoLimit", 2, "10.000000"},
        {u"Level->LoLoLimit", 2, "0.000000"},
        {u"Level->RateLimit", 2, "5.000000"},
        {u"Level->DevPLimit", 2, ""},
        {u"Idx->HiLimit", 2, ""},
        {u"Level->Min", 2, "0.000000"},
        {u"Level->Max", 2, "100.000000"},
        {u"Level->Unit", 3, "mm"},
        {u"Level->Ack", 0, "1"},
        {u"Level->UnAck", 0, "0"},
        {u"Level->AlrDisable", 0, "0"},
        {u"Level->AlrStatus", 1, "2"},
        {u"Level->HiHi", 0, "0"},
        {u"Level->Hi", 0, "1"},
        {u"Idx->Ack", 0, ""},
        {u"Level->Quality", 1, "192"},
        {u"Idx->B3", 0, "1"},
        {u"Idx->B0", 0, "0"},
        {u"Level->B5", 0, "1"},
        {u"Label->B0", 0, "0"},
        {u"Level->Blocked", 0, "0"},
        {u"Tank[Idx]->Name", 3, "Tank[5]"},
        {u"M1.Speed->MemberName", 3, "Speed"},
        {u"Level->MemberName", 3, ""},
        {u"Tank[3]->Index", 1, "3"},
        {u"Level->DisplayUnit", 3, "mm"},
        {u"Level->UnitDiv", 2, "1.000000"},
        {u"Level->UnitAdd", 2, "0.000000"},
        {u"Level->DisplayValue", 2, "50.000000"},
        {u"Level->DisplayMax", 2, "100.000000"},
        {u"Level->AlrOffValue", 3, ""},
        {u"Level->SendEveryState", 0, "0"},
        {u"Tank[4]->CommUrl", 3, "PLC1:DB1.DBW4"},
        {u"Tank[4]->CommType", 1, "0"},
        {u"Level->Used", 0, "0"},
    };
    for (const Case& c : cases) {
        const CVar var = ReferenceSample::var(c.reference);
        // The type is answered even where the field itself reads as empty.
        EXPECT_EQ(VXTypeVar(&var), c.type) << to_utf8(c.reference);
        EXPECT_EQ(read(c.reference), c.text) << to_utf8(c.reference);
    }
}

TEST_F(TagFieldTest, WritableFieldsStoreTheirValueAndTheOthersStayAsTheyWere) {
    // The rows run in order on one sample, so later rows see earlier writes: B0 turns Idx from 8
    // into 9, then clearing B3 leaves 1. Values may be cut on storing: the unit keeps seven
    // characters, and an AlrStatus of 260 keeps its low byte, 260 - 256 = 4. A write to Size
    // changes nothing.
    struct Case {
        const char16_t* reference;
        const char16_t* written;
        const char16_t* read_back; // the same reference unless given
        const char* text;
    } const cases[] = {
        {u"Level->Description", u"Main level", nullptr, "Main level"},
        {u"Level->Min", u"-5", nullptr, "-5.000000"},
        {u"Level->Max", u"250", nullptr, "250.000000"},
        {u"Level->Unit", u"metres!!", nullptr, "metres!"},
        {u"Level->AlrStatus", u"260", nullptr, "4"},
        {u"Level->AlrOnValue", u"On", nullptr, "On"},
        {u"Level->Ack", u"0", u"Level->UnAck", "1"},
        {u"Level->AlrDisable", u"1", nullptr, "1"},
        {u"Idx->B0", u"1", u"Idx", "9"},
        {u"Idx->B3", u"0", u"Idx", "1"},
        {u"Level->Quality", u"24", nullptr, "24"},
        {u"Level->RateLimit", u"7", nullptr, "7.000000"},
        {u"Level->Size", u"9", nullptr, "0"},
        {u"Level->DisplayValue", u"75", u"Level", "75"},
        {u"Level->DisplayMin", u"-10", u"Level->Min", "-10.000000"},
        {u"Level->Blocked", u"1", u"Level->Quality", "0"},
    };
    for (const Case& c : cases) {
        write(c.reference, c.written);
        EXPECT_EQ(read(c.read_back != nullptr ? c.read_back : c.reference), c.text)
            << to_utf8(c.reference);
    }
}

TEST_F(TagFieldTest, DisplayFieldsScaleThroughTheDisplayUnit) {
    // A display value is the raw value divided by 10 plus 5: 50 shows as 10, and the maximum 100
    // as 15.
    const CUnitInfo unit = MakeUnitInfo(u"cm", 10, 5);
    const CVar level = ReferenceSample::var(u"Level");
    VXSetVarDisplayUnitInfo(&level, &unit);
    EXPECT_EQ(read(u"Level->DisplayValue"), "10.000000");
    EXPECT_EQ(read(u"Level->DisplayUnit"), "cm");
    EXPECT_EQ(read(u"Level->UnitDiv"), "10.000000");
    EXPECT_EQ(read(u"Level->DisplayMax"), "15.000000");
    // Writing goes the other way: (15 - 5) * 10 = 100, which is just inside the range.
    write(u"Level->DisplayValue", u"15");
    EXPECT_EQ(read(u"Level"), "100");
}

TEST_F(TagFieldTest, LimitWritesSendTheAlarmNoticeToTheAlarmTask) {
    // The task must exist before the write, so that the notice has a queue to go to.
    const int alarm = VXTaskInit(u"Alarm", 0, 1);
    ASSERT_GE(alarm, 0);
    write(u"Level->HiLimit", u"95");
    EXPECT_EQ(read(u"Level->HiLimit"), "95.000000");
    ASSERT_EQ(VXGetNumMessages(alarm), 1);
    CVoxMessage notice{};
    // Takes the notice off the queue, so the later count of 0 covers only the two writes after it.
    ASSERT_EQ(VXGetMessage(&notice, alarm), 1);
    EXPECT_EQ(notice.id, 1074);
    write(u"Level->HiLimit", u"95");
    write(u"Level->RateLimit", u"9");
    EXPECT_EQ(VXGetNumMessages(alarm), 0) << "an unchanged limit and the rate limit send none";
    VXTaskEnd(alarm);
}

TEST_F(TagFieldTest, AcknowledgeClearedAndBlockingPostToTheAlarmProgram) {
    std::vector<uint32_t> received;
    const platform::WindowHandle window =
        platform::create_window(u"AlarmClass", u"", [&](uint32_t message, uintptr_t, intptr_t) {
            received.push_back(message);
            return intptr_t{0};
        });
    // Registers the window as that of the alarm program under id 9, which is how field writes find
    // where to post.
    ASSERT_EQ(VXExeInit(u"ALARM", reinterpret_cast<void*>(window), 9, 0, 1), 1);
    // Level is already acknowledged by SetUp, so this write changes nothing. The four writes
    // therefore give three messages.
    write(u"Level->Ack", u"1");
    write(u"Level->Ack", u"0");
    write(u"Level->Blocked", u"1");
    write(u"Level->Blocked", u"0");
    // The messages are posted, not sent: the window's handler runs only when this thread pumps its
    // queue.
    platform::pump_messages_of_this_thread();
    EXPECT_EQ(received, (std::vector<uint32_t>{1356, 1422, 1423}));
    VXExeEnd(9);
    platform::destroy_window(window);
}

TEST(TagFieldMacroTest, RangeMacrosStandForTheirSecondNumber) {
    // Both parts must be numbers, with blanks and signs allowed: "%% -3: +4%%" becomes 4. A macro
    // that does not qualify stays in the text unchanged, as does one whose second number is
    // 2147483647.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"A%%2:7%%B", u"A7B"},
        {u"%%x:7%%", u"%%x:7%%"},
        {u"%% -3: +4%%/%%1:2%%", u"4/2"},
        {u"%%1:2147483647%%", u"%%1:2147483647%%"},
        {u"no macro: here", u"no macro: here"},
    };
    for (const auto& [input, expanded] : cases) {
        std::u16string text = input;
        ExpandRangeMacros(text);
        EXPECT_EQ(text, expanded) << to_utf8(input);
    }
    std::u16string url = u"R%%i%%.%%i%%";
    // Every occurrence of the index macro is replaced, not just the first.
    ExpandIndexMacro(url, 12);
    EXPECT_EQ(url, u"R12.12");
}

TEST_F(TagFieldTest, TimeStampTextIsReadAndWrittenInTheConfiguredDateForm) {
    char16_t date[16] = {};
    // The date part is built by the runtime itself, so the test holds whichever date order is
    // configured.
    VXGetDateFormated(1, 2, 2024, date, 16);
    const std::u16string stamp = std::u16string(date) + u" 10:20:30.456";
    write(u"Level->TimeStamp", stamp.c_str());
    EXPECT_EQ(read(u"Level->TimeStamp"), to_utf8(stamp));
    // This text stops at the minutes; the stamp must keep its earlier value and not be partly
    // overwritten.
    write(u"Level->TimeStamp", u"01/02/2024 10:20");
    EXPECT_EQ(read(u"Level->TimeStamp"), to_utf8(stamp)) << "a short text is ignored";
}
TEST_F(TagFieldTest, ABitWriteTheValueRoadRefusesTellsNoSubscriberOfTheBit) {
    const int client = VXTaskInit(u"TCPCl", 0, 1);
    // A field-aware task gets the changes of different fields apart.
    const int trend = VXTaskInit(u"Trend", 0, 1);
    ASSERT_GE(client, 0);
    ASSERT_GE(trend, 0);
    CVoxMessage subscription{};
    VXMakeMessage(&subscription, trend, 1100, 1, nullptr, 0, nullptr);
    const CVar idx = ReferenceSample::var(u"Idx");
    // Subscribes the trend task to Idx as a whole, so changes of its value and of its fields
    // arrive as messages that carry the field's code.
    VXPrepareEvent(1, &idx, &subscription, 0);
    // Empties the queue, so each call returns only the changes since the previous one.
    const auto changed_fields = [trend] {
        std::vector<int> fields;
        CVoxMessage message{};
        while (VXGetMessage(&message, trend) == 1)
            fields.push_back(message.changed_field);
        return fields;
    };
    const auto set_maximum = [](double maximum) {
        // The maximum is set directly in the header, which announces nothing and so adds no
        // message to the queue.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        ReferenceSample::header(u"Idx")->settings.maximum = maximum;
    };
    // Idx holds 8: setting B0 makes 9, above the range, so the value write is refused and
    // only its quality is announced.
    set_maximum(8);
    const CVar bit = ReferenceSample::var(u"Idx->B0");
    VXWriteString(&bit, u"1", client);
    EXPECT_EQ(ReferenceSample::cell(u"Idx")->integer_value(), 8);
    EXPECT_EQ(changed_fields(), (std::vector<int>{24}));
    // Without the range the same write changes the value and the bit.
    set_maximum(0);
    VXWriteString(&bit, u"1", client);
    EXPECT_EQ(read(u"Idx"), "9");
    // Code 0 is the value itself and 26 is B0; the value change is announced before the bit.
    EXPECT_EQ(changed_fields(), (std::vector<int>{0, 26}));
    // The client may write the fields of a blocked element, and so the value write a bit
    // makes.
    write(u"Idx->Blocked", u"1");
    // Clearing B0 takes 9 back to 8.
    VXWriteString(&bit, u"0", client);
    EXPECT_EQ(ReferenceSample::cell(u"Idx")->integer_value(), 8);
    // The subscription is withdrawn while the trend task still exists.
    VXPrepareEvent(0, &idx, &subscription, 0);
    VXTaskEnd(trend);
    VXTaskEnd(client);
}

} // namespace
