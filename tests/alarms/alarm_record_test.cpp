// The alarm record (state, latest event time, copies, text release), the alarm type
// names and the group table, and the host layouts of exports/al.h against the runtime's
// own records.
#include "tests/alarms/alarms_fixture.h"

#include "alarms/alarm_group.h"
#include "foundation/resource_strings.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

using test_support::AlarmsFixture;
using test_support::make_alarm;
using test_support::text_of;
using test_support::to_utf8;

// Checks the alarm record's derived values, its copying and its memory layout, then the group
// table and the resource strings. The record tests fill a CAlarmItem directly and call one AL
// function on it, with this helper turning small counts into comparable times. The layout tests
// compare member offsets of live runtime objects with the structs a host sees. The group tests
// depend on start-up: one creates an AlarmsFixture and the next runs without it, because the table
// is state shared by the AL group calls.
FILETIME at(uint64_t count) {
    return platform::u64_to_filetime(count);
}

TEST(AlarmRecord, StateFollowsAckRequiredAcknowledgedAndNormTime) {
    struct Case {
        const char* name;
        uint32_t ack_required, acknowledged, active;
        uint64_t norm_time;
        int state;
    };
    // AckRequired is decided first: when it is 0 the state is 0 and nothing else counts. Otherwise
    // a zero NormTime means not yet normal, giving 1 if acknowledged and 2 if not, and a set
    // NormTime gives 4 or 3 in the same way. The rows with Active clear in state 1 and set in
    // state 4 show that Active does not decide.
    const Case cases[] = {
        {"no acknowledgement required, whatever else", 0, 1, 1, 5, 0},
        {"no acknowledgement required, all clear", 0, 0, 0, 0, 0},
        {"acknowledged, not normal, Active clear", 1, 1, 0, 0, 1},
        {"acknowledged, not normal", 1, 1, 1, 0, 1},
        {"not acknowledged, not normal", 1, 0, 1, 0, 2},
        {"normal, not acknowledged", 1, 0, 0, 9, 3},
        {"normal, acknowledged, Active still set", 1, 1, 1, 9, 4},
    };
    for (const Case& c : cases) {
        CAlarmItem item;
        item.Flags.AckRequired = c.ack_required;
        item.Flags.Acknowledged = c.acknowledged;
        item.Flags.Active = c.active;
        item.NormTime = at(c.norm_time);
        EXPECT_EQ(ALGetAlarmState(&item), c.state) << c.name;
    }
}

TEST(AlarmRecord, EventTimeIsTheLatestOfStartAckAndNorm) {
    struct Case {
        const char* name;
        uint64_t ack, norm;
        int kind;
    };
    const Case cases[] = {
        {"neither set: start", 0, 0, 0},
        {"acknowledged only", 50, 0, 1},
        {"normal only", 0, 50, 2},
        {"acknowledged after normal", 60, 50, 1},
        {"normal after acknowledged", 50, 60, 2},
        {"both at the same time: acknowledgement", 50, 50, 1},
    };
    for (const Case& c : cases) {
        CAlarmItem item;
        // Start is 10 in each case and the other times are 0, 50 or 60, so a time that is set is
        // later than the start and an unset one is earlier.
        item.StartTime = at(10);
        item.AckTime = at(c.ack);
        item.NormTime = at(c.norm);
        // The result is compared as an address: the function returns a pointer to the time inside
        // the record, not to a copy, so it is valid only as long as the record. The array order
        // matches the kind numbers: 0 start, 1 acknowledgement, 2 normal.
        FILETIME* const expected[] = {&item.StartTime, &item.AckTime, &item.NormTime};
        // -1 is no valid kind, so a call that forgets to write the kind fails the check below.
        int kind = -1;
        EXPECT_EQ(ALGetEventTimeFromItem(&item, &kind), expected[c.kind]) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        // The kind is optional; passing null must not change which time is chosen.
        EXPECT_EQ(ALGetEventTimeFromItem(&item, nullptr), expected[c.kind]) << c.name;
    }
}

TEST(AlarmRecord, TypeNamesAndNumbersComeFromTheStringTable) {
    struct Case {
        const char16_t* name;
        int number;
    };
    // Each type is a single bit from 1 to 64. Letter case is ignored, but the whole name must
    // match: a trailing blank makes it unknown. "Fields Change" is a text of the string table
    // (number 208) yet no alarm type, so it gives -1 as well.
    const Case cases[] = {
        {u"HiHi", 1},          {u"hi", 2},          {u"LO", 4}, {u"LoLo", 8},   {u"change", 16},
        {u"Deviation+", 32},   {u"deviation-", 64}, {u"", -1},  {u"Bogus", -1}, {u"Hi ", -1},
        {u"Fields Change", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ALGetTypeNumber(c.name), c.number) << to_utf8(c.name);
    EXPECT_EQ(ALGetTypeNumber(nullptr), -1);

    struct NameCase {
        int type, size;
        const char* name;
    };
    // The size counts the terminator, so 3 leaves room for two characters and cuts "LoLo" to "Lo",
    // and 1 leaves only the empty text. A number that is no single type, such as 3, or one past
    // the last, such as 128, also gives an empty text.
    const NameCase names[] = {
        {1, 10, "HiHi"}, {64, 20, "Deviation-"}, {8, 3, "Lo"}, {8, 1, ""}, {3, 10, ""},
        {0, 10, ""},     {128, 10, ""}};
    for (const NameCase& c : names) {
        // Starts with other text, so an empty result proves that the function wrote a terminator.
        char16_t out[32] = u"untouched";
        EXPECT_EQ(ALGetTypeName(c.type, out, c.size), out);
        EXPECT_EQ(to_utf8(out), c.name) << c.type << " in " << c.size;
    }
    char16_t kept[8] = u"kept";
    ALGetTypeName(2, kept, 0);
    EXPECT_EQ(to_utf8(kept), "kept") << "a size below 1 writes nothing";
}

TEST(AlarmRecord, ACopyOwnsItsTextsAndFreeTextsReleasesTheirBuffers) {
    // 200 characters do not fit the inline part of a text, so both long texts need heap buffers;
    // short ones would not show whether a copy shares its buffer.
    const std::u16string long_text(200, u'x');
    CAlarmOwnerLink owner{7};
    CAlarmItem item = make_alarm(u"K", long_text, 64, 1023, 9);
    item.Flags.ProducerBits25To31 = 0x55;
    item.Flags.ProducerBit3 = 1;
    item.CustomText = long_text;
    // Copies 17 units, the 16 characters and their terminator, which is the full size of the
    // array.
    std::memcpy(item.Station, u"Station-16-chars", sizeof(item.Station));
    item.OwnerLink = &owner;

    CAlarmItem copy(item);
    // Different addresses mean separate buffers. If they were shared, releasing the copy's texts
    // would leave the original pointing at freed memory.
    EXPECT_NE(copy.Message.GetString(), item.Message.GetString());
    EXPECT_EQ(text_of(copy.Message), long_text);
    EXPECT_EQ(copy.Flags.Type, 64u);
    EXPECT_EQ(copy.Flags.Priority, 1023u);
    EXPECT_EQ(copy.Flags.ProducerBits25To31, 0x55u);
    EXPECT_EQ(copy.Flags.ProducerBit3, 1u);
    EXPECT_EQ(copy.Group, 9);
    EXPECT_EQ(std::u16string(copy.Station), u"Station-16-chars");
    // Unlike the texts, the link is copied as a plain pointer, so both records refer to the same
    // owner and it has to outlive them both.
    EXPECT_EQ(copy.OwnerLink, &owner);

    copy.FreeTexts();
    EXPECT_FALSE(copy.Message.IsOnHeap());
    EXPECT_FALSE(copy.CustomText.IsOnHeap());
    EXPECT_EQ(copy.Message.GetLength(), 0);
    EXPECT_EQ(text_of(copy.Key), u"K") << "the key is not one of the released texts";
    // Read after the copy has released its buffers, so it also shows that the original still holds
    // its own.
    EXPECT_EQ(text_of(item.Message), long_text);
}

// Offset of a member inside its record, for records that are not standard-layout.
template <class Record, class Member> size_t offset_in(const Record& record, const Member& member) {
    return static_cast<size_t>(reinterpret_cast<const char*>(&member) -
                               reinterpret_cast<const char*>(&record));
}

TEST(AlarmRecord, HostLayoutsMatchTheRuntimesRecordsFieldByField) {
    const CAlarmItem item;
    struct Field {
        const char* name;
        size_t runtime, host;
    };
    // A host reaches the fields through the layout struct, so a member moved, added or resized on
    // one side only would make it read the wrong bytes. A change to CAlarmItem needs the same
    // change in VXAlarmItemLayout and, for a new member, a row here.
    const Field fields[] = {
        {"Tag", offset_in(item, item.Tag), offsetof(VXAlarmItemLayout, Tag)},
        {"Flags", offset_in(item, item.Flags), offsetof(VXAlarmItemLayout, Flags)},
        {"Group", offset_in(item, item.Group), offsetof(VXAlarmItemLayout, Group)},
        {"Value", offset_in(item, item.Value), offsetof(VXAlarmItemLayout, Value)},
        {"StartTime", offset_in(item, item.StartTime), offsetof(VXAlarmItemLayout, StartTime)},
        {"AckTime", offset_in(item, item.AckTime), offsetof(VXAlarmItemLayout, AckTime)},
        {"NormTime", offset_in(item, item.NormTime), offsetof(VXAlarmItemLayout, NormTime)},
        {"Selection", offset_in(item, item.Selection), offsetof(VXAlarmItemLayout, Selection)},
        {"Message", offset_in(item, item.Message), offsetof(VXAlarmItemLayout, Message)},
        {"User", offset_in(item, item.User), offsetof(VXAlarmItemLayout, User)},
        {"Comment", offset_in(item, item.Comment), offsetof(VXAlarmItemLayout, Comment)},
        {"UserFull", offset_in(item, item.UserFull), offsetof(VXAlarmItemLayout, UserFull)},
        {"Station", offset_in(item, item.Station), offsetof(VXAlarmItemLayout, Station)},
        {"PrevValue", offset_in(item, item.PrevValue), offsetof(VXAlarmItemLayout, PrevValue)},
        {"Bias", offset_in(item, item.Bias), offsetof(VXAlarmItemLayout, Bias)},
        {"Key", offset_in(item, item.Key), offsetof(VXAlarmItemLayout, Key)},
        {"AuxText", offset_in(item, item.AuxText), offsetof(VXAlarmItemLayout, AuxText)},
        {"CustomText", offset_in(item, item.CustomText), offsetof(VXAlarmItemLayout, CustomText)},
        {"OwnerLink", offset_in(item, item.OwnerLink), offsetof(VXAlarmItemLayout, OwnerLink)},
        {"AuxNumber", offset_in(item, item.AuxNumber), offsetof(VXAlarmItemLayout, AuxNumber)},
    };
    for (const Field& field : fields)
        EXPECT_EQ(field.runtime, field.host) << field.name;
    // Catches what the offsets cannot: a member added at the end, or different padding there,
    // which would also upset stepping through an array of records.
    EXPECT_EQ(sizeof(CAlarmItem), sizeof(VXAlarmItemLayout));

    const CAlarmGroup group;
    EXPECT_EQ(offset_in(group, group.name), offsetof(VXAlarmGroupLayout, name));
    EXPECT_EQ(offset_in(group, group.first_setting), offsetof(VXAlarmGroupLayout, first_setting));
    EXPECT_EQ(offset_in(group, group.settings), offsetof(VXAlarmGroupLayout, settings));
    EXPECT_EQ(sizeof(CAlarmGroup), sizeof(VXAlarmGroupLayout));
}

// A host reads a text through VXPelTextLayout: inline while short, the heap buffer with
// its capacity once long.
TEST(AlarmRecord, HostTextLayoutReadsInlineAndHeapTexts) {
    // 63 and 64 lie on either side of the inline limit: 63 characters and a terminator fill 64
    // units, while 64 characters need 65.
    for (const size_t length : {0u, 63u, 64u, 300u}) {
        const std::u16string text(length, u'a');
        CPelString<64> runtime_text(text);
        VXPelTextLayout host{};
        // A byte copy, as a host would see the object. It owns nothing: heap_text still points
        // into runtime_text's buffer and is usable only while that string lives unchanged.
        std::memcpy(static_cast<void*>(&host), static_cast<const void*>(&runtime_text),
                    sizeof host);
        // A null heap_text is the sign that the text is inline.
        const char16_t* seen = host.heap_text != nullptr ? host.heap_text : host.inline_text;
        EXPECT_EQ(std::u16string(seen), text) << length;
        if (runtime_text.IsOnHeap()) {
            EXPECT_EQ(seen, runtime_text.GetString()) << length;
        } else {
            // An inline text was copied along with the bytes, so its address differs from the
            // original's. What can be compared is its offset within the object.
            EXPECT_EQ(offset_in(runtime_text, *runtime_text.GetString()),
                      offsetof(VXPelTextLayout, inline_text))
                << length;
        }
        EXPECT_EQ(host.heap_text != nullptr, runtime_text.IsOnHeap()) << length;
        EXPECT_EQ(host.heap_capacity, runtime_text.HeapCapacity()) << length;
    }
}

TEST(AlarmGroups, StartUpMakesGroupZeroAndSetGroupGrowsTheTable) {
    AlarmsFixture fixture;
    // The count is the highest group number, not how many groups there are: it is 0 although group
    // 0 exists. Loops over the groups must therefore include the count itself.
    EXPECT_EQ(ALGetGroupCount(), 0);
    CAlarmGroup* first = ALGetGroup(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->settings[0], 0x0000FFu);
    EXPECT_EQ(ALGetGroup(1), nullptr);
    EXPECT_EQ(ALGetGroup(-1), nullptr);
    EXPECT_EQ(ALSetGroup(-1), nullptr);

    ALSetGroupName(0, u"Plant");
    first->first_setting = 5;
    first->settings[5] = 0x123456;
    CAlarmGroup* third = ALSetGroup(3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(ALGetGroupCount(), 3);
    EXPECT_EQ(ALGetGroup(3), third);
    // Looked up again instead of going through first, so the check holds even if growing the table
    // moves its groups.
    const CAlarmGroup* zero = ALGetGroup(0);
    EXPECT_EQ(text_of(zero->name), u"Plant");
    EXPECT_EQ(zero->first_setting, 5);
    EXPECT_EQ(zero->settings[5], 0x123456u);
    const CAlarmGroup defaults;
    // Asking for group 3 also created 1 and 2, and the new groups start with the same settings as
    // a default-built group.
    for (int n = 1; n <= 3; ++n) {
        const CAlarmGroup* group = ALGetGroup(n);
        ASSERT_NE(group, nullptr) << n;
        EXPECT_EQ(group->name.GetLength(), 0) << n;
        EXPECT_EQ(std::memcmp(group->settings, defaults.settings, sizeof defaults.settings), 0)
            << n;
    }
    EXPECT_EQ(ALSetGroup(2), ALGetGroup(2)) << "a group inside the table leaves it as it was";
    EXPECT_EQ(ALGetGroupCount(), 3);
    // Naming a group outside the table is ignored and does not grow it; only ALSetGroup does that.
    // A null name leaves the group with an empty one.
    ALSetGroupName(7, u"None");
    ALSetGroupName(1, nullptr);
    EXPECT_EQ(ALGetGroupCount(), 3);
    EXPECT_EQ(ALGetGroup(1)->name.GetLength(), 0);
}

// No fixture here. When run in one process after the test above, it also needs that fixture to
// have emptied the table on its way out.
TEST(AlarmGroups, BeforeStartUpTheTableIsEmpty) {
    EXPECT_EQ(ALGetGroupCount(), 0);
    EXPECT_EQ(ALGetGroup(0), nullptr);
    // Growing needs a started table, so even a valid number gives null.
    EXPECT_EQ(ALSetGroup(2), nullptr);
}

TEST(ResourceStrings, EachReaderFindsItsTexts) {
    struct Case {
        int number;
        const char* text;
    };
    // Texts are compared exactly, so the leading blank of 138 is part of the text. Numbers without
    // a text, such as 128, 217 and 0, give an empty string instead of failing.
    const Case cases[] = {{129, "Database Configuration - Alarm History"},
                          {138, " User name"},
                          {162, "tag/expression"},
                          {202, "Security System"},
                          {208, "Fields Change"},
                          {209, "Tags Change"},
                          {213, "LoLo"},
                          {225, "Unknow message"},
                          {235, "Invalid attempt to log:"},
                          {241, "Database"},
                          {251, "Cannot save events. Please execute 'Verify Application'."},
                          {128, ""},
                          {217, ""},
                          {0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(to_utf8(std::u16string(ResourceString(c.number))), c.text) << c.number;
}

} // namespace
