// Tests of the byte stream: growth in whole steps, the archive-style length prefix of its
// texts, reads bounded by the capacity, and the editing operations at their limits.
#include "foundation/my_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives CMyBuffer through writes, reads and edits and compares the resulting bytes with literal
// expectations. One position serves as both write end and read cursor: bytes_of copies only what
// lies below it, so it must run before a Rewind, and the read tests rewind first to start at byte
// 0. Edits treat the position as the end of the content, whereas reads are bounded by the
// capacity. A stream begins in a 256-byte inline block and moves to a larger one when its content
// outgrows it.
std::vector<uint8_t> bytes_of(const CMyBuffer& stream) {
    return {stream.GetData(), stream.GetData() + stream.GetPosition()};
}

TEST(MyBufferTest, GrowsInWholeStepsAndKeepsItsBytes) {
    CMyBuffer stream(16384);
    EXPECT_EQ(stream.GetCapacity(), 256u);
    const uint8_t* inline_block = stream.GetData();
    std::vector<uint8_t> bytes(257);
    // Seven is odd, so i * 7 modulo 256 gives 256 different values before repeating; a byte lost
    // or moved in the change of blocks shows up in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    stream.Write(bytes.data(), 256);
    EXPECT_EQ(stream.GetCapacity(), 256u) << "256 bytes fit the inline block";
    EXPECT_EQ(stream.GetData(), inline_block);
    stream.Write(bytes.data() + 256, 1);
    EXPECT_EQ(stream.GetCapacity(), 16384u) << "byte 257 moves the stream to one step";
    EXPECT_NE(stream.GetData(), inline_block);
    EXPECT_EQ(bytes_of(stream), bytes);

    CMyBuffer large(16384);
    EXPECT_EQ(large.Reserve(16385), 32768u) << "rounded up to whole steps, not doubled";
    EXPECT_EQ(large.Reserve(100), 32768u);
    // SetPosition grows the block as a write would: 40000 needs three steps of 16384, which is
    // 49152.
    EXPECT_EQ(large.SetPosition(40000), 40000u);
    EXPECT_EQ(large.GetCapacity(), 49152u);

    // Free returns to the inline block; Allocate of a stream that has one only rewinds.
    stream.Free();
    EXPECT_EQ(stream.GetData(), inline_block);
    EXPECT_EQ(stream.GetCapacity(), 256u);
    EXPECT_EQ(stream.GetPosition(), 0u);
    stream.WriteByte(9);
    stream.Allocate();
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_EQ(stream.GetCapacity(), 256u);
    stream.SeekToCapacity();
    EXPECT_EQ(stream.GetPosition(), 256u);
    stream.Rewind();
    EXPECT_EQ(stream.GetPosition(), 0u);
}

TEST(MyBufferTest, ValuesReadBackInTheirWidths) {
    CMyBuffer stream;
    const int64_t by_address = -5;
    CPelString<64> text(u"Tank\u00e9");
    stream.WritePelString(text)
        .WriteInt64Ref(&by_address)
        .WriteInt64(int64_t{-2})
        .WriteUInt32(0xDEADBEEFu)
        .WriteUInt32(int32_t{-3})
        .WriteUInt32(1.5f)
        .WriteInt16(int16_t{-4})
        .WriteInt64(uint64_t{0x0102030405060708})
        .WriteInt64(2.25)
        .WriteByte(0xAB)
        .WriteBool(true)
        .WriteChar('x')
        .WriteUInt16(0xFFFE)
        .WriteInt32(int32_t{-6})
        .WriteInt32(7u);
    // 4 prefix bytes and 5 * 2 text bytes, then 8 8 8 4 4 4 2 8 8 1 1 1 2 4 4.
    EXPECT_EQ(stream.GetPosition(), 14u + 59u);
    // Offset 30 is the first byte of 0xDEADBEEF, behind 14 text bytes and two 8-byte integers. The
    // check comes before Rewind because GetByteAt answers 0 at or beyond the position.
    EXPECT_EQ(stream.GetByteAt(14 + 16), 0xEF) << "little-endian";

    stream.Rewind();
    CPelString<64> text_back;
    int64_t a = 0, b = 0;
    uint32_t c = 0;
    int32_t d = 0, n = 0;
    float e = 0;
    int16_t f = 0;
    uint64_t g = 0;
    double h = 0;
    uint8_t i = 0;
    bool j = false;
    char k = 0;
    uint16_t l = 0;
    uint32_t m = 0;
    // Reads must follow the order and widths of the writes, since no type is stored with a value.
    // Signedness comes from the destination: the -6 written by WriteInt32 returns through
    // ReadUInt32 into an int32_t.
    stream.ReadPelString(text_back).ReadInt64(a).ReadInt64(b).ReadUInt32(c).ReadUInt32(d);
    stream.ReadUInt32(e).ReadInt16(f).ReadInt64(g).ReadInt64(h).ReadByte(i).ReadBool(j);
    stream.ReadByte(k).ReadInt16(l).ReadUInt32(n).ReadUInt32(m);
    EXPECT_EQ(std::u16string(text_back.GetString()), u"Tank\u00e9");
    EXPECT_EQ(a, -5);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0xDEADBEEFu);
    EXPECT_EQ(d, -3);
    EXPECT_EQ(e, 1.5f);
    EXPECT_EQ(f, -4);
    EXPECT_EQ(g, 0x0102030405060708u);
    EXPECT_EQ(h, 2.25);
    EXPECT_EQ(i, 0xAB);
    EXPECT_TRUE(j);
    EXPECT_EQ(k, 'x');
    EXPECT_EQ(l, 0xFFFE);
    EXPECT_EQ(n, -6);
    EXPECT_EQ(m, 7u);
}

TEST(MyBufferTest, TextsCarryTheArchiveLengthPrefix) {
    struct Case {
        size_t length;
        bool wide;
        std::vector<uint8_t> prefix;
    };
    // Lengths below 255 take one byte. Longer ones put 0xFF before a 16-bit count, and from 0xFFFE
    // on 0xFFFF precedes a 32-bit count, because 0xFFFE in the 16-bit place announces wide text.
    // After that mark the count starts again with its one-byte form: 300 is 0x012C, hence FF FE
    // FF, then FF 2C 01.
    const Case cases[] = {
        {0, false, {0x00}},
        {254, false, {0xFE}},
        {255, false, {0xFF, 0xFF, 0x00}},
        {0xFFFD, false, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, false, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {3, true, {0xFF, 0xFE, 0xFF, 0x03}},
        {300, true, {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}},
        {70000, true, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::u16string text(c.length, u'a');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(u'a' + i % 26);
        CMyBuffer stream;
        stream.WriteString(text, c.wide);
        ASSERT_EQ(stream.GetPosition(), c.prefix.size() + c.length * (c.wide ? 2 : 1));
        EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + c.prefix.size()),
                  c.prefix);
        stream.Rewind();
        CPelString<64> back;
        stream.ReadPelString(back);
        EXPECT_EQ(std::u16string(back.GetString()), text);
        EXPECT_EQ(stream.GetPosition(), c.prefix.size() + c.length * (c.wide ? 2 : 1));
    }
    // The 8-bit form is one byte per character in the system code page.
    CMyBuffer ansi;
    ansi.WriteString(u"\u20ac1", false);
    EXPECT_EQ(bytes_of(ansi), (std::vector<uint8_t>{0x02, 0x80, '1'}));
    ansi.Rewind();
    char16_t out[8];
    ansi.ReadString(out, 8);
    EXPECT_EQ(std::u16string(out), u"\u20ac1");

    // A destination shorter than the text keeps what fits and skips the rest.
    CMyBuffer cut;
    // Prefix and text take 4 + 12 bytes, so 0x5A lands at offset 16. ReadString fills three units
    // and a terminator, yet must step over the last three characters as well, or the following
    // ReadByte would return part of the text.
    cut.WriteString(u"abcdef", true);
    cut.WriteByte(0x5A);
    cut.Rewind();
    char16_t small[4];
    cut.ReadString(small, 4);
    EXPECT_EQ(std::u16string(small), u"abc");
    uint8_t after = 0;
    cut.ReadByte(after);
    EXPECT_EQ(after, 0x5A);
}

TEST(MyBufferTest, ReadsPastTheCapacityThrowAndMoveNothing) {
    CMyBuffer stream;
    stream.SetPosition(250);
    uint8_t bytes[8] = {};
    EXPECT_THROW(stream.Read(bytes, 7), int32_t);
    EXPECT_EQ(stream.GetPosition(), 250u);
    try {
        stream.Read(bytes, 7);
    } catch (int32_t code) {
        EXPECT_EQ(static_cast<uint32_t>(code), 0x8007000Eu);
    }
    // Six bytes reach exactly to the capacity of 256 and are allowed, although nothing was written
    // there.
    stream.Read(bytes, 6);
    EXPECT_EQ(stream.GetPosition(), 256u);
    char16_t wide[4];
    EXPECT_THROW(stream.ReadWideChars(wide, 2), int32_t);
    EXPECT_THROW(stream.ReadAnsiChars(wide, 1), int32_t);

    // A length prefix that claims more than the block holds reads nothing.
    CMyBuffer text;
    // Little-endian 0xFFFE behind 0xFF marks wide text, and 200 characters need 400 bytes where
    // 252 remain behind the prefix. The failed read also gives the four prefix bytes back, leaving
    // the position at 0.
    text.WriteByte(0xFF).WriteUInt16(0xFFFE).WriteByte(200);
    text.Rewind();
    char16_t out[8] = {u'q'};
    EXPECT_THROW(text.ReadString(out, 8), int32_t);
    EXPECT_EQ(text.GetPosition(), 0u);
}

TEST(MyBufferTest, EditsStayBelowThePosition) {
    CMyBuffer stream;
    const uint8_t five[] = {1, 2, 3, 4, 5};
    stream.Write(five, 5);
    EXPECT_EQ(stream.GetByteAt(4), 5);
    EXPECT_EQ(stream.GetByteAt(5), 0) << "beyond the position";
    EXPECT_EQ(stream.SetByteAt(5, 9), 5u);
    EXPECT_EQ(stream.SetByteAt(0, 9), 0u);
    const uint8_t two[] = {7, 8, 9};
    EXPECT_EQ(stream.SetBytesAt(3, two, 3), 2u) << "only up to the position";
    EXPECT_EQ(bytes_of(stream), (std::vector<uint8_t>{9, 2, 3, 7, 8}));

    EXPECT_EQ(stream.InsertBytes(6, two, 1), 0) << "beyond the position";
    EXPECT_EQ(stream.InsertBytes(1, two, 0), 0);
    EXPECT_EQ(stream.InsertBytes(1, two, 2), 1);
    EXPECT_EQ(bytes_of(stream), (std::vector<uint8_t>{9, 7, 8, 2, 3, 7, 8}));
    EXPECT_EQ(stream.InsertBytes(7, two, 1), 1) << "at the position appends";
    EXPECT_EQ(bytes_of(stream), (std::vector<uint8_t>{9, 7, 8, 2, 3, 7, 8, 7}));

    // Index 8 equals the position: an insertion there appends, but a deletion has nothing to
    // remove and answers 0.
    EXPECT_EQ(stream.DeleteBytes(8, 1), 0);
    EXPECT_EQ(stream.DeleteBytes(0, 0), 0);
    EXPECT_EQ(stream.DeleteBytes(1, 2), 1);
    EXPECT_EQ(bytes_of(stream), (std::vector<uint8_t>{9, 2, 3, 7, 8, 7}));
    EXPECT_EQ(stream.DeleteBytes(4, 100), 1) << "only up to the position";
    EXPECT_EQ(bytes_of(stream), (std::vector<uint8_t>{9, 2, 3, 7}));

    CMyBuffer empty;
    EXPECT_EQ(empty.InsertBytes(0, five, 5), 1);
    EXPECT_EQ(bytes_of(empty), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    // Bytes taken from the stream itself survive the move to a heap block.
    CMyBuffer self;
    std::vector<uint8_t> fill(256, 0x11);
    self.Write(fill.data(), 256);
    // The source is the stream's own inline block, which is exactly full, so this write forces the
    // move while its argument still points at the old place.
    self.Write(self.GetData(), 200);
    EXPECT_EQ(self.GetPosition(), 456u);
    EXPECT_EQ(self.GetByteAt(455), 0x11);
    std::vector<uint8_t> more(16000 - 456, 0x22);
    self.Write(more.data(), static_cast<uint32_t>(more.size()));
    // The source is the last 1000 bytes of the content, and the insertion both outgrows 16384 and
    // shifts everything up by 1000. The inserted bytes must still be the 0x22 ones from before the
    // shift, with the old first byte 0x11 now at index 1000.
    EXPECT_EQ(self.InsertBytes(0, self.GetData() + 15000, 1000), 1);
    EXPECT_EQ(self.GetCapacity(), 32768u);
    EXPECT_EQ(self.GetPosition(), 17000u);
    EXPECT_EQ(self.GetByteAt(0), 0x22);
    EXPECT_EQ(self.GetByteAt(1000), 0x11);
}

TEST(MyBufferTest, LoadsHexPairs) {
    CMyBuffer stream;
    stream.WriteByte(0x77);
    // Replaces the content instead of appending: the earlier 0x77 is gone. Digits pair from the
    // left in either letter case, and the unpaired last 7 becomes 0x07.
    EXPECT_EQ(stream.LoadFromHex(u"01aBff7"), 1);
    EXPECT_EQ(bytes_of(stream), (std::vector<uint8_t>{0x01, 0xAB, 0xFF, 0x07}));
    EXPECT_EQ(stream.LoadFromHex(u""), 0);
    EXPECT_EQ(stream.LoadFromHex(nullptr), 0);
}

} // namespace
