// The binary stream form of an alarm record on a real CMyBuffer.
#include "alarms/alarm_item.h"
#include "exports/al.h"
#include "foundation/my_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Puts alarm records into a CMyBuffer with ALMergeAlarmMessage2 and takes them out again with
// ALSplitAlarmMessage2. The function here builds the one filled record that the tests start from.
// One test pins the leading bytes and the round trip, one relabels the written bytes as version 3,
// and one feeds the reader cut or corrupt copies. A buffer has a single position shared by writing
// and reading, so a stream is rewound between the two.
CAlarmItem full_record() {
    CAlarmItem item;
    item.Tag = CVar{3, -2, 1, 0, 0, 0};
    item.StartTime = FILETIME{0x11223344u, 0x01d97abcu};
    item.AckTime = FILETIME{5u, 0x01d97abdu};
    item.NormTime = FILETIME{6u, 0x01d97abeu};
    item.Message = u"A|B";
    item.Flags.Acknowledged = 1;
    item.Flags.Active = 1;
    item.Flags.AckRequired = 1;
    item.Flags.Type = 8;
    item.Flags.Priority = 700;
    item.Value = 12.5;
    item.PrevValue = -4.25;
    item.Group = 513;
    // copy_n adds no terminator, so the text relies on the element after it being zero already.
    // Seven characters fill Selection up to index 7, which has to stay zero.
    std::copy_n(u"SELECT7", 7, item.Selection);
    item.User = u"op";
    item.Comment = u"checked";
    item.UserFull = u"Operator One";
    // Sixteen characters fill Station up to index 16, its terminator. This is one more than the
    // stream form gives back, so the round trip shows the cut.
    std::copy_n(u"STATION-NUMBER15", 16, item.Station);
    item.Bias = -60;
    item.AuxNumber = 9;
    item.Key = u"K1";
    item.AuxText = u"aux";
    item.CustomText = u"a\tb";
    return item;
}

// Takes the position as the end of the data, so call it right after writing and before Rewind.
// With the position back at the start the result would be empty.
std::vector<uint8_t> bytes_of(CMyBuffer& stream) {
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetPosition());
}

std::u16string text(const CPelString<64>& value) {
    return std::u16string(value.GetString());
}

} // namespace

TEST(AlarmRecordStream, WritesTheLayoutAndReadsBackEveryField) {
    const CAlarmItem item = full_record();
    CMyBuffer stream;
    ASSERT_EQ(ALMergeAlarmMessage2(&stream, &item, 1), 1);
    const std::vector<uint8_t> bytes = bytes_of(stream);
    ASSERT_GE(bytes.size(), 31u);
    // Numbers are little-endian: version 5 is 05 00, and the start time's low half 0x11223344 is
    // 44 33 22 11. The tag's 3 and -2 appear as 03 00 and fe ff. The message begins at offset 21
    // with ff fe ff, then its length in characters (03), then two bytes for each of A, | and B.
    const std::vector<uint8_t> head = {0x05, 0x00, 0x44, 0x33, 0x22, 0x11, 0xbc, 0x7a,
                                       0xd9, 0x01, 0x01, 0x03, 0x00, 0xfe, 0xff, 0x01,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xfe, 0xff,
                                       0x03, 0x41, 0x00, 0x7c, 0x00, 0x42, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 31), head);

    stream.Rewind();
    CAlarmItem read;
    ASSERT_EQ(ALSplitAlarmMessage2(&stream, &read), 1);
    // The reader must consume exactly what the writer produced; a field skipped or read twice
    // would show here even if the values happened to match.
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    EXPECT_EQ(std::memcmp(&read.Tag, &item.Tag, sizeof item.Tag), 0);
    EXPECT_EQ(read.StartTime.dwLowDateTime, item.StartTime.dwLowDateTime);
    EXPECT_EQ(read.StartTime.dwHighDateTime, item.StartTime.dwHighDateTime);
    EXPECT_EQ(read.AckTime.dwHighDateTime, item.AckTime.dwHighDateTime);
    EXPECT_EQ(read.NormTime.dwLowDateTime, item.NormTime.dwLowDateTime);
    EXPECT_EQ(text(read.Message), u"A|B");
    EXPECT_EQ(read.Flags.Acknowledged, 1u);
    EXPECT_EQ(read.Flags.Active, 1u);
    EXPECT_EQ(read.Flags.AckRequired, 1u);
    EXPECT_EQ(read.Flags.Type, 8u);
    EXPECT_EQ(read.Flags.Priority, 700u);
    EXPECT_EQ(read.Value, 12.5);
    EXPECT_EQ(read.PrevValue, -4.25);
    EXPECT_EQ(read.Group, 513);
    EXPECT_EQ(std::u16string(read.Selection), u"SELECT7");
    EXPECT_EQ(text(read.User), u"op");
    EXPECT_EQ(text(read.Comment), u"checked");
    EXPECT_EQ(text(read.UserFull), u"Operator One");
    // The last of the 16 characters is lost on the way: 15 come back.
    EXPECT_EQ(std::u16string(read.Station), u"STATION-NUMBER1");
    EXPECT_EQ(read.Bias, -60);
    EXPECT_EQ(read.AuxNumber, 9);
    EXPECT_EQ(text(read.Key), u"K1");
    EXPECT_EQ(text(read.AuxText), u"aux");
    EXPECT_EQ(text(read.CustomText), u"a\tb");

    // The same record with a last argument of 0. The reader takes no such argument, so it has to
    // tell the two text forms apart from the stream itself.
    CMyBuffer ansi;
    ASSERT_EQ(ALMergeAlarmMessage2(&ansi, &item, 0), 1);
    ansi.Rewind();
    CAlarmItem from_ansi;
    ASSERT_EQ(ALSplitAlarmMessage2(&ansi, &from_ansi), 1);
    EXPECT_EQ(text(from_ansi.Message), u"A|B");
    EXPECT_EQ(text(from_ansi.CustomText), u"a\tb");
}

TEST(AlarmRecordStream, OlderVersionsKeepWhatTheyLack) {
    const CAlarmItem item = full_record();
    CMyBuffer stream;
    ASSERT_EQ(ALMergeAlarmMessage2(&stream, &item, 1), 1);
    // Only the version number changes; the bytes behind it are still those of version 5. The
    // reader must therefore choose its fields by version, not by how much data is left.
    stream.SetByteAt(0, 3); // a version-3 record
    stream.Rewind();
    CAlarmItem target;
    target.AuxNumber = 44;
    target.Key = u"Old";
    target.AuxText = u"kept";
    target.CustomText = u"x";
    ASSERT_EQ(ALSplitAlarmMessage2(&stream, &target), 1);
    EXPECT_EQ(target.AuxNumber, 44);
    EXPECT_EQ(text(target.Key), u"Old");
    EXPECT_EQ(text(target.AuxText), u"kept");
    EXPECT_EQ(text(target.CustomText), u"x");
    // 700 is 0x2BC, so the low byte is 0xBC, or 188.
    EXPECT_EQ(target.Flags.Priority, 700u & 0xffu) << "only the priority's low byte";
    EXPECT_EQ(target.Bias, -60);
    EXPECT_EQ(text(target.UserFull), u"Operator One");
}

TEST(AlarmRecordStream, TruncatedOrCorruptStreamsLeaveTheTarget) {
    // The stream records no length of its own: a read fails past its capacity. Streams
    // longer than the inline block and made with a growth step of their own size end
    // exactly where their bytes end.
    CAlarmItem item = full_record();
    // The message data starts at offset 25, after 21 bytes of fields and a 4-byte prefix, and
    // takes 400 bytes. A cut at 300 therefore lands inside it, in the middle of a character.
    item.Message = std::u16string(200, u'm');
    CMyBuffer whole;
    ASSERT_EQ(ALMergeAlarmMessage2(&whole, &item, 1), 1);
    const std::vector<uint8_t> bytes = bytes_of(whole);
    ASSERT_GT(bytes.size(), 300u);
    // Keeps the valid fields before the message, so that the length prefix is the first thing
    // wrong.
    std::vector<uint8_t> oversized(bytes.begin(), bytes.begin() + 21);
    // A UTF-16 message claiming 2^31 characters.
    for (uint8_t byte : {0xff, 0xfe, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x80})
        oversized.push_back(byte);
    // Pads the 31 bytes so far to 300. Some text does follow the prefix, but far less than it
    // claims.
    oversized.resize(300, 0x41);
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
    };
    const Case cases[] = {
        {"cut inside the message", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300)},
        {"cut before the custom text", std::vector<uint8_t>(bytes.begin(), bytes.end() - 8)},
        {"cut inside the last number", std::vector<uint8_t>(bytes.begin(), bytes.end() - 11)},
        {"oversized length prefix", oversized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMyBuffer stream(static_cast<int32_t>(c.stream.size()));
        stream.Write(c.stream.data(), static_cast<uint32_t>(c.stream.size()));
        ASSERT_EQ(stream.GetCapacity(), c.stream.size());
        stream.Rewind();
        CAlarmItem target;
        target.Message = u"before";
        target.Key = u"K0";
        EXPECT_EQ(ALSplitAlarmMessage2(&stream, &target), 0);
        EXPECT_EQ(text(target.Message), u"before");
        EXPECT_EQ(text(target.Key), u"K0");
        // The start time sits before the message in the stream, so it was already read when the
        // failure came. Zero here shows that fields read before a failure do not reach the target
        // either.
        EXPECT_EQ(target.StartTime.dwLowDateTime, 0u);
    }
    EXPECT_EQ(ALSplitAlarmMessage2(nullptr, nullptr), 0);
    EXPECT_EQ(ALMergeAlarmMessage2(&whole, nullptr, 1), 0);
}
