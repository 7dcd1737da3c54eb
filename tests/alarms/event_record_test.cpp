// The event record, its line and binary forms, the type names and security messages.
#include "tests/alarms/event_fixture.h"

#include "alarms/event_seams.h"
#include "exports/ev.h"
#include "foundation/my_buffer.h"
#include "platform/clock.h"
#include "platform/system_time.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using test_support::text_of_field;

// Nothing here checks the conversion, so callers must pass a real calendar date. The fields are
// read as UTC, and no time zone takes part.
FILETIME utc(int year, int month, int day, int hour, int minute, int second, int ms) {
    FILETIME time = {};
    platform::calendar_to_filetime(year, month, day, hour, minute, second, ms, time);
    return time;
}

// Each text differs from the others, so a reader or writer that swaps two fields fails the
// comparison instead of passing by chance.
CEventInformation sample_event() {
    CEventInformation event;
    event.Type = 7;
    event.Aux = 0x1234;
    event.Time = utc(2024, 12, 31, 22, 30, 15, 123);
    // The bias is the minutes to add to local time to reach UTC. Local time here is 22:30 + 60
    // minutes = 23:30, still on the same day.
    event.Bias = -60;
    event.Info = u"TANK1";
    event.Value = u"15";
    event.Source = u"Driver";
    event.User = u"admin";
    event.User_Full = u"The Administrator";
    event.Message = u"Level high";
    event.Station = u"PANEL1";
    event.Comment = u"checked";
    event.Prev_Value = u"10";
    // Tabs are the separators between custom fields, so in this one text they must survive the
    // line form.
    event.CustomText = u"first\tsecond\tthird";
    return event;
}

// EVEventToString is given no size, so the buffer must hold at least EV_EVENT_LINE_MINIMUM
// characters. The return copies the text up to its terminator before the vector is destroyed.
std::u16string line_of(const CEventInformation& event) {
    std::vector<char16_t> buffer(EV_EVENT_LINE_MINIMUM);
    EVEventToString(&event, buffer.data());
    return buffer.data();
}

// Walks the text fields through pointers to members. Type, Aux, Time and Bias are left to the
// caller because the two forms treat them differently: the line form brings the bias back as 0,
// the binary form keeps it.
void expect_same_texts(const CEventInformation& a, const CEventInformation& b) {
    const CPelString<64> CEventInformation::*texts[] = {
        &CEventInformation::Info,      &CEventInformation::User,    &CEventInformation::User_Full,
        &CEventInformation::Message,   &CEventInformation::Value,   &CEventInformation::Prev_Value,
        &CEventInformation::Station,   &CEventInformation::Comment, &CEventInformation::Source,
        &CEventInformation::CustomText};
    for (const auto text : texts)
        EXPECT_EQ(text_of_field(a.*text), text_of_field(b.*text));
}

TEST(EventLine, WritesTheLocalTimeAndParsesBackToUtc) {
    const CEventInformation event = sample_event();
    const std::u16string line = line_of(event);
    // The bias stands before the custom texts, so their number can vary without moving a fixed
    // field.
    EXPECT_EQ(line, u"3\t7\t12/31/2024 23:30:15.123\tTANK1\t15\tDriver\tadmin\tThe "
                    u"Administrator\tLevel high\tPANEL1\tchecked\t10\t-60\tfirst\tsecond\tthird");
    CEventInformation back;
    // The parser takes a writable pointer, so it gets a copy that can be compared with the line
    // afterwards.
    std::u16string text = line;
    EVStringToEvent(text.data(), &back);
    EXPECT_EQ(text, line) << "the text is left unchanged";
    EXPECT_EQ(back.Type, 7);
    EXPECT_EQ(platform::filetime_to_u64(back.Time), platform::filetime_to_u64(event.Time));
    // The parser has already applied the bias, 23:30 - 60 minutes = 22:30 UTC, and reports 0 so
    // that nobody applies it a second time.
    EXPECT_EQ(back.Bias, 0);
    expect_same_texts(back, event);
}

// Separators inside texts are blanks, so a text cannot forge fields or a second line.
TEST(EventLine, SeparatorsInsideTextsCannotShiftFieldsOrEndTheLine) {
    CEventInformation event = sample_event();
    // Each separator becomes one blank, so the CR LF pair turns into two blanks and the tabs into
    // one each.
    event.Message = u"bad\r\n3\t1\t01/01/2024 00:00:00.000\tforged";
    event.User = u"a\tb";
    event.CustomText = u"one\ttwo\nthree";
    const std::u16string line = line_of(event);
    EXPECT_EQ(line.find_first_of(u"\r\n"), std::u16string::npos);
    CEventInformation back;
    std::u16string text = line;
    EVStringToEvent(text.data(), &back);
    EXPECT_EQ(text_of_field(back.Message), u"bad  3 1 01/01/2024 00:00:00.000 forged");
    EXPECT_EQ(text_of_field(back.User), u"a b");
    EXPECT_EQ(text_of_field(back.Station), u"PANEL1");
    // In the custom text the tab still divides two fields, while the line feed would end the line
    // and becomes a blank.
    EXPECT_EQ(text_of_field(back.CustomText), u"one\ttwo three");
}

TEST(EventLine, KeepsTenCustomFieldsOfTwelve) {
    // Nine empty texts stand between the time and the bias 0, so the loop's additions begin
    // exactly at the first custom field.
    std::u16string line = u"3\t5\t01/02/2024 03:04:05.006\t\t\t\t\t\t\t\t\t\t0";
    for (int field = 1; field <= 12; ++field)
        line += u"\tc" + std::u16string(1, static_cast<char16_t>(u'a' + field - 1));
    CEventInformation back;
    EVStringToEvent(line.data(), &back);
    // The twelve fields run from "ca" to "cl"; the last two, "ck" and "cl", are dropped and leave
    // no trailing tab.
    EXPECT_EQ(text_of_field(back.CustomText), u"ca\tcb\tcc\tcd\tce\tcf\tcg\tch\tci\tcj");
}

// A line without a usable bias is never shifted by the not-set value: an empty text has
// time 0, a line without a bias field is read in this machine's zone.
TEST(EventLine, WithoutABiasTheTimeIsNotShiftedByTheUnsetValue) {
    // The zone is pinned because the fallback reads the machine's own. Berlin is one hour ahead of
    // UTC in winter and two in summer, so 10:00 becomes 09:00 in January and 08:00 in July.
    test_support::ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* name;
        std::u16string line;
        FILETIME expected;
    };
    // The last row shows that a usable bias wins over the zone: in July -60 gives 09:00, where the
    // zone would give 08:00.
    const Case cases[] = {
        {"empty text", u"", FILETIME{}},
        {"no bias field, winter", u"3\t6\t01/15/2024 10:00:00.000\tinfo",
         utc(2024, 1, 15, 9, 0, 0, 0)},
        {"no bias field, summer", u"3\t6\t07/15/2024 10:00:00.000\tinfo",
         utc(2024, 7, 15, 8, 0, 0, 0)},
        {"bias field not set", u"3\t6\t07/15/2024 10:00:00.000\t\t\t\t\t\t\t\t\t\t2147483647",
         utc(2024, 7, 15, 8, 0, 0, 0)},
        {"bias field", u"3\t6\t07/15/2024 10:00:00.000\t\t\t\t\t\t\t\t\t\t-60",
         utc(2024, 7, 15, 9, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        CEventInformation back;
        std::u16string text = c.line;
        EVStringToEvent(text.data(), &back);
        EXPECT_EQ(platform::filetime_to_u64(back.Time), platform::filetime_to_u64(c.expected))
            << c.name;
        EXPECT_EQ(back.Bias, 0) << c.name;
    }
}

TEST(EventLine, BufferFormsCutTheLine) {
    CEventInformation event = sample_event();
    event.Message = std::u16string(5000, u'm');
    // The eight extra characters are a guard area: a write past the promised minimum would replace
    // a '#'.
    std::vector<char16_t> buffer(EV_EVENT_LINE_MINIMUM + 8, u'#');
    EVEventToString(&event, buffer.data());
    // The minimum counts the terminator, so one character less of text fits.
    EXPECT_EQ(std::u16string(buffer.data()).size(), static_cast<size_t>(EV_EVENT_LINE_MINIMUM - 1));
    EXPECT_EQ(buffer[EV_EVENT_LINE_MINIMUM], u'#') << "nothing written past the minimum";

    char16_t small[8];
    std::fill(std::begin(small), std::end(small), u'#');
    // A size of 5 holds four characters and the terminator. The result counts the characters
    // without the terminator, and a size of 0 gives 0.
    EXPECT_EQ(EVEventToStringEx(&event, small, 5), 4);
    EXPECT_EQ(std::u16string(small), u"3\t7\t");
    EXPECT_EQ(small[5], u'#');
    EXPECT_EQ(EVEventToStringEx(&event, small, 0), 0);
}

TEST(EventBinaryForm, RoundTripsEveryField) {
    const CEventInformation event = sample_event();
    CMyBuffer stream;
    EVEventToString2(&event, &stream, 0);
    // Writing leaves the position behind the last byte, so the stream must be rewound before it
    // can be read.
    stream.Rewind();
    CEventInformation back;
    EVStringToEvent2(&stream, &back);
    EXPECT_EQ(back.Type, event.Type);
    EXPECT_EQ(back.Aux, event.Aux);
    EXPECT_EQ(platform::filetime_to_u64(back.Time), platform::filetime_to_u64(event.Time));
    // Unlike the line form, the binary form applies no bias to the time: both come back as they
    // were written, and so does Aux.
    EXPECT_EQ(back.Bias, event.Bias);
    expect_same_texts(back, event);
}

// A stream cut anywhere, or claiming a text far longer than itself, ends the read
// without a fault.
TEST(EventBinaryForm, TruncatedOrOversizedStreamsEndTheRead) {
    const CEventInformation event = sample_event();
    CMyBuffer whole;
    EVEventToString2(&event, &whole, 0);
    // After the write the position equals the number of bytes, which bounds the cuts below.
    const uint32_t size = whole.GetPosition();
    // Steps of 7 place the cuts at differing offsets within the fields, starting with an empty
    // stream. No result is compared; the reads only have to return.
    for (uint32_t cut = 0; cut < size; cut += 7) {
        CMyBuffer stream;
        stream.Write(whole.GetData(), cut);
        stream.Rewind();
        CEventInformation back;
        EVStringToEvent2(&stream, &back);
    }
    CMyBuffer oversized;
    // These values stand in the order in which the reader takes the fixed fields, so the prefix
    // that follows lands where the first text is read.
    oversized.WriteInt16(3).WriteInt16(1).WriteUInt16(0).WriteInt64(uint64_t{0}).WriteInt32(0);
    const uint8_t huge_prefix[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    oversized.Write(huge_prefix, sizeof huge_prefix);
    oversized.Rewind();
    CEventInformation back;
    EVStringToEvent2(&oversized, &back);
    // Fields read before the bad text keep their values, and the text itself stays empty.
    EXPECT_EQ(back.Type, 1);
    EXPECT_EQ(back.Info.GetLength(), 0);
}

TEST(EventNames, TypesAndSecurityMessages) {
    test_support::EventsFixture fixture;
    // Names are matched whatever their case; an unknown name or a null pointer gives -1.
    EXPECT_EQ(EVGetTypeNumber(u"tags change"), 7);
    EXPECT_EQ(EVGetTypeNumber(u"DATABASE"), 8);
    EXPECT_EQ(EVGetTypeNumber(u"Fields Change"), -1);
    EXPECT_EQ(EVGetTypeNumber(nullptr), -1);
    char16_t buffer[64];
    EXPECT_EQ(std::u16string(EVGetTypeName(1, buffer, 64)), u"Security System");
    EXPECT_EQ(std::u16string(EVGetTypeName(9, buffer, 64)), u"");
    // Seven characters are just enough for the six letters of "System" and the terminator.
    EXPECT_EQ(std::u16string(EVGetTypeName(6, buffer, 7)), u"System");
    for (const int number : {10, -1}) {
        // A number without a message still counts as success and fills the buffer with the
        // fallback text.
        EXPECT_EQ(EVGetMessage(number, buffer, 64), 1);
        EXPECT_EQ(std::u16string(buffer), u"Unknow message");
    }
    CEventInformation event;
    EVSetEventMessage(&event, 0, u"admin");
    EXPECT_EQ(text_of_field(event.Message), u"LogOn admin");
}

// A host's record (the layout alone, no table) is read in place and completed inline.
TEST(EventRecord, HostLayoutMatchesAndIsCompletedInPlace) {
    EXPECT_EQ(offsetof(VXEventInformationLayout, Type), 8u);
    EXPECT_EQ(offsetof(VXEventInformationLayout, Info), 24u);
    CEventInformation model;
    // Distances are measured on a real object because offsetof is guaranteed only for
    // standard-layout classes.
    const auto* base = reinterpret_cast<const unsigned char*>(&model);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&model.Bias) - base,
              static_cast<std::ptrdiff_t>(offsetof(VXEventInformationLayout, Bias)));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&model.CustomText) - base,
              static_cast<std::ptrdiff_t>(offsetof(VXEventInformationLayout, CustomText)));

    test_support::EventsFixture fixture;
    // The logger and the type of the host's event are both switched on, or the event would be held
    // back.
    EVSetEventLogger(1);
    EVSetEventType(5, 1);
    VXEventInformationLayout host = {};
    host.Type = 5;
    host.Bias = 2147483647;
    const std::u16string message = u"from the host";
    // Message comes through the heap pointer and Station through the inline array, so both ways of
    // holding a text are read.
    host.Message.heap_text = const_cast<char16_t*>(message.c_str());
    std::u16string station = u"HOST";
    // The copy brings no terminator; the zeroed record supplies it.
    std::copy(station.begin(), station.end(), host.Station.inline_text);
    // Clears the list just before the call, so the count below covers this event alone.
    test_support::EventsFixture::forget_events();
    EVGenerateEvent(reinterpret_cast<CEventInformation*>(&host));
    const std::vector<CEventInformation> events = test_support::EventsFixture::recent_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(text_of_field(events[0].Message), message);
    EXPECT_EQ(text_of_field(events[0].Station), u"HOST");
    EXPECT_NE(platform::filetime_to_u64(host.Time), 0u) << "the time is filled in place";
    EXPECT_NE(host.Bias, 2147483647);
    EXPECT_EQ(host.Message.heap_text, message.c_str()) << "the host's text is left alone";
}

} // namespace
