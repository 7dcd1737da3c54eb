// The bar-separated record text of an alarm record: the exact text written, what a
// reader takes back from texts of each version, and the times across zones.
#include "alarms/alarm_item.h"
#include "alarms/alarm_seams.h"
#include "exports/al.h"
#include "platform/clock.h"
#include "platform/system_time.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace test_support;

namespace {

// Checks the bar-separated text form of alarm records: records are written with
// ALMergeAlarmMessage, read back with ALSplitAlarmMessage and compared field by field. This class
// gives a test its own product folder and a runtime started on it, with optional lines for the
// [Alarm] section. The folder is declared first because the runtime is built from it, and it
// therefore also outlives the runtime. Tests that depend on local time set a ScopedTimeZone before
// creating the runtime. The last tests call the number field readers and writers directly, without
// a runtime.
class RecordTextRuntime {
public:
    explicit RecordTextRuntime(std::u16string alarm_lines = u"")
        : runtime(write(product, std::move(alarm_lines))) {}

    ProductFolder product;
    QuietRuntime runtime;

private:
    // Runs inside the initialiser of runtime and returns the folder it was given, so the
    // application file is on disk before the runtime starts. Each setting in alarm_lines needs its
    // own line ending.
    static const ProductFolder& write(const ProductFolder& product, std::u16string alarm_lines) {
        product.write_application_file(ProductFolder::default_application_file() + u"[Alarm]\r\n" +
                                       alarm_lines);
        return product;
    }
};

// Builds the expected times independently of the zone in force. An impossible date fails the test
// but still returns a zero time, so the checks after it go on.
FILETIME utc(int year, int month, int day, int hour, int minute, int second, int milliseconds) {
    platform::SystemTime fields;
    fields.year = static_cast<uint16_t>(year);
    fields.month = static_cast<uint16_t>(month);
    fields.day = static_cast<uint16_t>(day);
    fields.hour = static_cast<uint16_t>(hour);
    fields.minute = static_cast<uint16_t>(minute);
    fields.second = static_cast<uint16_t>(second);
    fields.milliseconds = static_cast<uint16_t>(milliseconds);
    FILETIME time{0, 0};
    EXPECT_TRUE(platform::system_time_to_filetime(fields, time));
    return time;
}

uint64_t count_of(FILETIME time) {
    return platform::filetime_to_u64(time);
}

// The record of the examples: key K1, message "A|B", active, not acknowledged.
CAlarmItem sample_record() {
    // AckTime and NormTime stay unset, which is why the written text has blanks in their place.
    CAlarmItem item;
    item.Key = u"K1";
    item.StartTime = utc(2024, 3, 15, 10, 20, 30, 456);
    item.Message = u"A|B";
    item.Flags.Active = 1;
    item.Value = 12.5;
    item.Group = 2;
    item.Flags.Priority = 100;
    std::copy_n(u"SEL", 3, item.Selection);
    item.Flags.Type = 2;
    item.Flags.AckRequired = 1;
    return item;
}

// len counts characters without the terminator, so the buffer has one more unit. The # filling
// shows up in the result if the writer puts its terminator too late.
std::u16string merged(const CAlarmItem& item, int len = 16384) {
    std::vector<char16_t> out(static_cast<size_t>(len) + 1, u'#');
    EXPECT_EQ(ALMergeAlarmMessage(out.data(), &item, len), 1);
    return std::u16string(out.data());
}

// The record is taken by value and returned, so a caller can pass one with old values and see
// which of them survive the reading.
CAlarmItem split(const std::u16string& text, CAlarmItem item = {}) {
    EXPECT_EQ(ALSplitAlarmMessage(text.c_str(), &item), 1);
    return item;
}

std::u16string text(const CPelString<64>& value) {
    return std::u16string(value.GetString());
}

// As wide as "15/03/2024" and "10:20:30.456": an unset time keeps its columns instead of leaving
// an empty field.
const std::u16string blank_date(10, u' ');
const std::u16string blank_time(12, u' ');

} // namespace

TEST(AlarmRecordText, WritesTheExactRecord) {
    ScopedTimeZone zone("UTC");
    RecordTextRuntime runtime;
    // Byte 2 before a bar marks the bar as part of the text, so "A|B" stays one field. After
    // AckRequired come the normal time and then the acknowledgement time, four texts, the previous
    // value, the bias and AuxNumber. The key stands twice: fourth, and again near the end.
    const std::u16string expected = u"005|15/03/2024|10:20:30.456|K1|A\x02|B|0|1|12.500000|2|100|"
                                    u"SEL|2|1|" +
                                    blank_date + u"|" + blank_time + u"|" + blank_date + u"|" +
                                    blank_time + u"| | | | |0.000000|0|0|K1| ||";
    EXPECT_EQ(merged(sample_record()), expected);
    // Cutting pays no heed to field borders; ten characters end in the middle of the date.
    EXPECT_EQ(merged(sample_record(), 10), u"005|15/03/");
    // A text far longer than any scratch buffer comes whole and is cut only to `len`.
    CAlarmItem long_message = sample_record();
    const std::u16string message(40000, u'm');
    long_message.Message = message;
    const std::u16string long_text = merged(long_message, 50000);
    EXPECT_NE(long_text.find(message + u"|0|1|"), std::u16string::npos);
    // The limit lies in reading: all 40000 characters were written, but the message comes back
    // with 1025. A longer message does not survive a round trip.
    EXPECT_EQ(text(split(long_text).Message).size(), 1025u);
    EXPECT_EQ(ALMergeAlarmMessage(nullptr, &long_message, 10), 0);
    char16_t out[4] = {u'x', 0, 0, 0};
    EXPECT_EQ(ALMergeAlarmMessage(out, nullptr, 3), 0);
    // A missing record leaves the output buffer untouched.
    EXPECT_EQ(out[0], u'x');
}

TEST(AlarmRecordText, ReadsBackWhatEachRecordHolds) {
    ScopedTimeZone zone("UTC");
    // CustomFields tells the reader how many fields to take at the end of a record. In memory they
    // are one text separated by TABs, while in the record each is a field of its own.
    RecordTextRuntime runtime(u"CustomFields=2\r\n");
    struct Case {
        const char* name;
        std::function<void(CAlarmItem&)> change;           // of the sample record
        std::u16string written_part;                       // in the text written
        std::function<void(const CAlarmItem&)> check_read; // of the record read back
    };
    // Each case changes the sample record, looks for a part of the written text and then checks
    // the record read back. Both halves are needed: a writer and a reader with the same mistake
    // would still agree with each other, but not with the fixed text.
    const Case cases[] = {
        {"empty message, not acknowledged", [](CAlarmItem& item) { item.Message = u""; },
         u"|K1| |0|1|",
         [](const CAlarmItem& read) {
             // An empty text is written as one blank, and the reader trims that away again.
             EXPECT_EQ(text(read.Message), u"");
             // A blank date and time read as zero, which means not set.
             EXPECT_EQ(count_of(read.AckTime), 0u);
         }},
        {"message ending in a bar", [](CAlarmItem& item) { item.Message = u"A|"; },
         u"|K1|A\x02||0|1|",
         [](const CAlarmItem& read) {
             // The text written is A, byte 2 and two bars: the first bar belongs to the message
             // and the second ends it. Taking the wrong one as the end would shift the fields
             // checked next.
             EXPECT_EQ(text(read.Message), u"A|");
             EXPECT_EQ(read.Flags.Active, 1u);
             EXPECT_EQ(read.Value, 12.5);
         }},
        {"message with bars inside", [](CAlarmItem&) {}, u"|A\x02|B|",
         [](const CAlarmItem& read) {
             EXPECT_EQ(text(read.Message), u"A|B");
             EXPECT_EQ(read.Group, 2);
         }},
        {"custom fields with a TAB", [](CAlarmItem& item) { item.CustomText = u"a\tb"; },
         u"|K1| ||a|b", [](const CAlarmItem& read) { EXPECT_EQ(text(read.CustomText), u"a\tb"); }},
        {"custom field holding a bar", [](CAlarmItem& item) { item.CustomText = u"x|y\tz"; },
         u"||x\x02|y|z",
         [](const CAlarmItem& read) { EXPECT_EQ(text(read.CustomText), u"x|y\tz"); }},
        {"comment with a TAB and a line break",
         [](CAlarmItem& item) {
             // Control characters do not survive: the TAB, the CR and the LF each become one
             // blank, hence the two blanks before "now". This loss is permanent, as the reader
             // cannot tell them from real blanks.
             item.Comment = u"fixed\tpump\r\nnow";
             item.UserFull = u"Operator";
         },
         u"| |fixed pump  now|Operator|",
         [](const CAlarmItem& read) {
             EXPECT_EQ(text(read.Comment), u"fixed pump  now");
             EXPECT_EQ(text(read.UserFull), u"Operator");
             EXPECT_EQ(text(read.Key), u"K1");
         }},
        {"user holding the escape character itself",
         [](CAlarmItem& item) { item.User = u"op\x02"; }, u"|op |",
         [](const CAlarmItem& read) {
             // The escape byte is replaced by a blank, which reading trims. Left in place, it
             // would stand right before the field's closing bar, turn that bar into text and join
             // the user with the comment.
             EXPECT_EQ(text(read.User), u"op");
             EXPECT_EQ(text(read.Comment), u"");
             EXPECT_EQ(text(read.Key), u"K1");
         }},
        {"every field",
         [](CAlarmItem& item) {
             item.Flags.Acknowledged = 1;
             item.AckTime = utc(2024, 3, 15, 11, 0, 0, 1);
             // One second and two milliseconds before the acknowledgement, so swapping the two
             // times while writing or reading would be noticed.
             item.NormTime = utc(2024, 3, 15, 10, 59, 59, 999);
             item.User = u"op";
             std::copy_n(u"ST1", 3, item.Station);
             item.PrevValue = -1.5;
             item.AuxNumber = 7;
             item.AuxText = u"aux";
         },
         u"|15/03/2024|10:59:59.999|15/03/2024|11:00:00.001|op| | |ST1|-1.500000|0|7|K1|aux||",
         [](const CAlarmItem& read) {
             EXPECT_EQ(read.Flags.Acknowledged, 1u);
             EXPECT_EQ(read.Flags.AckRequired, 1u);
             EXPECT_EQ(read.Flags.Priority, 100u);
             EXPECT_EQ(read.Flags.Type, 2u);
             EXPECT_EQ(count_of(read.StartTime), count_of(utc(2024, 3, 15, 10, 20, 30, 456)));
             EXPECT_EQ(count_of(read.AckTime), count_of(utc(2024, 3, 15, 11, 0, 0, 1)));
             EXPECT_EQ(count_of(read.NormTime), count_of(utc(2024, 3, 15, 10, 59, 59, 999)));
             EXPECT_EQ(text(read.User), u"op");
             EXPECT_EQ(std::u16string(read.Station), u"ST1");
             EXPECT_EQ(std::u16string(read.Selection), u"SEL");
             EXPECT_EQ(read.PrevValue, -1.5);
             EXPECT_EQ(read.AuxNumber, 7);
             EXPECT_EQ(text(read.AuxText), u"aux");
             EXPECT_EQ(read.Bias, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAlarmItem item = sample_record();
        c.change(item);
        const std::u16string written = merged(item);
        EXPECT_NE(written.find(c.written_part), std::u16string::npos) << to_utf8(written);
        c.check_read(split(written));
    }
}

TEST(AlarmRecordText, ReadsOlderVersionsAndAnyBias) {
    struct Case {
        const char* name;
        const char* zone;
        std::u16string record;
        uint64_t start; // UTC
        std::u16string key;
    };
    const uint64_t ten_twenty = count_of(utc(2024, 3, 15, 10, 20, 30, 456));
    // FILETIME counts units of 100 nanoseconds: 60 seconds of 10,000,000 units each.
    const uint64_t minute = 600000000ULL;
    // The K1 here is the fourth field. No case expects it as the key, which shows that the reader
    // takes the key only from the later field.
    const std::u16string common = u"|15/03/2024|10:20:30.456|K1|M|0|1|1.0|2|100|SEL|2|1|" +
                                  blank_date + u"|" + blank_time + u"|" + blank_date + u"|" +
                                  blank_time + u"|";
    // With a bias in the record, UTC is the written time plus the bias in minutes, whatever the
    // reader's zone: 10:20:30 with bias 300 is 15:20:30. Version 2 ends before the bias, so the
    // reader's own zone applies: Berlin is one hour ahead in mid-March, giving 09:20:30.
    const Case cases[] = {
        {"bias 300 read in UTC", "UTC", u"005" + common + u"u|c|f|s|0.0|300|1|NewKey|aux||",
         ten_twenty + 300 * minute, u"NewKey"},
        {"bias 300 read in Berlin", "Europe/Berlin",
         u"005" + common + u"u|c|f|s|0.0|300|1|NewKey|aux||", ten_twenty + 300 * minute, u"NewKey"},
        {"bias 0 read in New York", "America/New_York",
         u"005" + common + u"u|c|f|s|0.0|0|1|NewKey|aux||", ten_twenty, u"NewKey"},
        {"version 2 keeps the key, converted by the zone", "Europe/Berlin",
         u"002" + common + u"u|c|f|s|", ten_twenty - 60 * minute, u"OldKey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTimeZone zone(c.zone);
        RecordTextRuntime runtime;
        CAlarmItem target;
        // These two starting values part ways in the version 2 case, which holds neither field:
        // the old key stays, while the previous value is reset to 0.
        target.Key = u"OldKey";
        target.PrevValue = 9.0;
        const CAlarmItem read = split(c.record, target);
        EXPECT_EQ(count_of(read.StartTime), c.start);
        EXPECT_EQ(text(read.Key), c.key);
        EXPECT_EQ(read.PrevValue, 0.0);
        EXPECT_EQ(std::u16string(read.Station), u"s");
        // The bias is used up in turning the times into UTC and is not kept, so writing the record
        // again cannot apply it twice.
        EXPECT_EQ(read.Bias, 0);
    }
}

TEST(AlarmRecordText, TimesSurviveZonesAndDaylightSaving) {
    const FILETIME winter_moment = utc(2024, 1, 10, 12, 0, 0, 0);
    const FILETIME summer_moment = utc(2024, 7, 10, 12, 0, 0, 0);
    // The moment is what the clock shows while writing. Once in winter and once in summer, it
    // makes sure that the offset in force now is not applied wrongly to times from the other half
    // of the year.
    for (const FILETIME& moment : {winter_moment, summer_moment}) {
        std::vector<std::u16string> written;
        CAlarmItem item = sample_record();
        item.StartTime = utc(2024, 1, 20, 23, 30, 0, 5);
        item.NormTime = utc(2024, 7, 20, 23, 30, 0, 6);
        // Berlin goes from 02:00 to 03:00 at 01:00 UTC that day, so this moment is 03:30 there.
        // Adding the winter hour alone would give 02:30, a local time that did not exist.
        item.AckTime = utc(2024, 3, 31, 1, 30, 0, 7); // the hour Berlin's clocks skip
        {
            ScopedTimeZone zone("Europe/Berlin");
            RecordTextRuntime runtime;
            // Set after the runtime has started and put back before the block ends, so the next
            // runtime does not start on a frozen clock.
            platform::set_utc_clock_source_for_testing([moment] { return moment; });
            written.push_back(merged(item));
            std::vector<char16_t> out(16385);
            // The Ex form with a last argument of 1 gives a second text of the same record; both
            // must read back to the same times.
            ASSERT_EQ(ALMergeAlarmMessageEx(out.data(), &item, 16384, 1), 1);
            written.emplace_back(out.data());
            platform::set_utc_clock_source_for_testing({});
        }
        // Each reader has a zone and runtime of its own, with the writer's already gone, so the
        // times can only be right if the text itself carries what is needed.
        for (const char* reader : {"America/New_York", "UTC", "Europe/Berlin"}) {
            ScopedTimeZone zone(reader);
            RecordTextRuntime runtime;
            for (const std::u16string& record : written) {
                SCOPED_TRACE(std::string(reader) + " " + to_utf8(record));
                const CAlarmItem read = split(record);
                EXPECT_EQ(count_of(read.StartTime), count_of(item.StartTime));
                EXPECT_EQ(count_of(read.NormTime), count_of(item.NormTime));
                EXPECT_EQ(count_of(read.AckTime), count_of(item.AckTime));
            }
        }
    }
}

TEST(AlarmRecordText, PreparedMessageAndMessageUpdate) {
    RecordTextRuntime runtime(u"AlwaysUpdateMessage=0\r\n");
    CAlarmItem item = sample_record();
    item.Message = u"Tank high";
    struct Case {
        uint32_t acknowledged;
        int len;
        std::u16string expected;
    };
    // The mark is two characters, "* " when acknowledged and two blanks when not, and it counts
    // towards the length: 4 leaves room for just "Ta", and 1 cuts the mark itself.
    const Case cases[] = {
        {1, 40, u"* Tank high"}, {1, 4, u"* Ta"}, {0, 40, u"  Tank high"}, {0, 1, u" "}};
    for (const Case& c : cases) {
        item.Flags.Acknowledged = c.acknowledged;
        std::vector<char16_t> out(static_cast<size_t>(c.len) + 1, u'#');
        ALPrepareTagAlarmMessage(&item, out.data(), c.len);
        EXPECT_EQ(std::u16string(out.data()), c.expected);
    }
    char16_t out[8] = {u'#', 0};
    ALPrepareTagAlarmMessage(nullptr, out, 7);
    // The buffer held # before, so a null record does write: it clears the output.
    EXPECT_EQ(out[0], u'\0');

    uint32_t now = 777;
    platform::set_tick_source_for_testing([&now] { return now; });
    // With AlwaysUpdateMessage=0 a new message is taken only where there is none yet, so the same
    // call is ignored here and succeeds once the message has been emptied.
    ALSetAlrItemMessage(&item, u"Other");
    EXPECT_EQ(text(item.Message), u"Tank high") << "AlwaysUpdateMessage off keeps a message";
    item.Message = u"";
    ALSetAlrItemMessage(&item, u"Other");
    EXPECT_EQ(text(item.Message), u"Other");
    // The tick source refers to the local variable now, which is destroyed before the runtime. It
    // has to be removed first, or a later tick would read a dead variable.
    platform::set_tick_source_for_testing({});
    ALFreeMessageAndSelection(&item);
}

TEST(AlarmRecordText, MakeDateTimeGivesLocalTextsOrBlanks) {
    ScopedTimeZone zone("Europe/Berlin");
    RecordTextRuntime runtime;
    char16_t date[32];
    // Exactly 12 characters and a terminator; the time text always needs this much room, blank or
    // not.
    char16_t time[13];
    const FILETIME summer = utc(2024, 7, 1, 22, 5, 6, 7);
    ALMakeDateTime(date, time, &summer);
    // Berlin is two hours ahead in July, so 22:05:06.007 UTC falls after midnight on the next day.
    EXPECT_EQ(std::u16string(time), u"00:05:06.007");
    EXPECT_NE(std::u16string(date).find(u"02"), std::u16string::npos);
    ALMakeDateTime(date, time, nullptr);
    EXPECT_EQ(std::u16string(date), blank_date);
    EXPECT_EQ(std::u16string(time), blank_time);
}

namespace {

// The number fields are written as "%d" and "%f" write them (files of other writers and
// older versions compare byte for byte) and read back as strtol and strtod read them.
TEST(BarFields, NumbersAreWrittenAsPrintfWritesThemAndReadBack) {
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    const int integers[] = {0, 7, -1, 100, 2147483647, -2147483647 - 1};
    for (const int number : integers) {
        std::u16string text;
        AppendIntBarField(text, number);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%d|", number);
        EXPECT_EQ(to_utf8(text), expected);
        size_t position = 0;
        EXPECT_EQ(ReadIntBarField(text, position), number);
        // The position moves past the closing bar, ready for the next field.
        EXPECT_EQ(position, text.size());
    }
    // "%f" keeps six decimals, so the values lie around that limit: some vanish to zero, some
    // round up, and negative ones may keep only their sign. They are not read back, because a
    // value such as 2.5e-7 is gone once written.
    const double reals[] = {0.0,
                            -0.0,
                            12.5,
                            0.0000005,
                            0.0000015,
                            2.5e-7,
                            1e300,
                            -1e-300,
                            1234567.8915,
                            0.1,
                            1.0 / 3.0,
                            9.9999995,
                            1.5e40,
                            -1.5e40,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (const double number : reals) {
        std::u16string text;
        AppendRealBarField(text, number);
        // 1e300 needs 301 digits, a point, six decimals and the bar, so a small buffer would cut
        // the expected text.
        char expected[512];
        std::snprintf(expected, sizeof expected, "%f|", number);
        EXPECT_EQ(to_utf8(text), expected) << number;
    }
    // An escaped bar inside a number field reads as the joined text (a number stops at the
    // bar), and a field after separators is found.
    const std::u16string escaped = u"\t\t12\x02|5|";
    size_t position = 0;
    EXPECT_EQ(ReadIntBarField(escaped, position), 12);
    // The whole of "12|5" counts as one field. Had reading stopped at the escaped bar, 5 would be
    // taken as the next field and shift the rest.
    EXPECT_EQ(position, escaped.size());
    position = 0;
    // The leading bar is skipped rather than read as an empty field, so an empty number field
    // would let the following one slide into its place.
    EXPECT_DOUBLE_EQ(ReadRealBarField(u"|3.25|", position), 3.25);
    EXPECT_EQ(ReadIntBarField(u"|3.25|", position), 0) << "no field after the last bar";
}

} // namespace
