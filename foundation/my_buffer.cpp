// The byte stream of the compiler and the trace rings: growth in whole steps, bounded
// reads, the archive-style length prefix of its texts and the hex loader.
#include "foundation/my_buffer.h"

#include "platform/text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Throws the int32_t constant itself, so a handler has to catch int32_t (or everything); a catch
// of std::exception does not see it.
[[noreturn]] void throw_out_of_memory() {
    throw my_buffer_out_of_memory;
}

// Shifting instead of copying memory fixes the byte order whatever the host's: the 16-bit value
// 0x1234 is stored as 34 12.
template <class Unsigned> void store_little_endian(uint8_t* bytes, Unsigned value) {
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Starts at the highest byte, the last one stored, and shifts it up as the lower ones join: 34 12
// gives 0x12, then 0x1234.
template <class Unsigned> Unsigned load_little_endian(const uint8_t* bytes) {
    Unsigned value = 0;
    for (size_t i = sizeof(Unsigned); i > 0; --i)
        value = static_cast<Unsigned>((value << 8) | bytes[i - 1]);
    return value;
}

// The value 0 to 15, or -1 for any other character, which LoadFromHex takes as the end of a pair's
// digits.
int hex_digit(char16_t character) {
    if (character >= u'0' && character <= u'9')
        return character - u'0';
    if (character >= u'A' && character <= u'F')
        return character - u'A' + 10;
    if (character >= u'a' && character <= u'f')
        return character - u'a' + 10;
    return -1;
}

} // namespace

// The step is raised to at least 1 because grow_to divides by it. data_ points into the object
// itself while the inline block is in use, so the object cannot be copied member by member.
CMyBuffer::CMyBuffer(int32_t growth_step)
    : growth_step_(growth_step < 1 ? 1 : growth_step), data_(inline_) {}

CMyBuffer::~CMyBuffer() {
    release_heap_block();
    position_ = 0;
    capacity_ = 0;
}

// The inline block is part of the object and must not reach delete[]. data_ is left null and
// capacity_ untouched, so a caller that goes on using the stream sets both again.
void CMyBuffer::release_heap_block() {
    if (data_ != nullptr && data_ != inline_)
        delete[] data_;
    data_ = nullptr;
}

// The new block holds the whole old one, so bytes beyond the cursor survive a growth.
bool CMyBuffer::grow_to(uint64_t n) {
    // Without a block, even a request for 0 bytes goes on to take one.
    if (n <= capacity_ && data_ != nullptr)
        return true;
    const auto step = static_cast<uint64_t>(growth_step_);
    // Rounds up to whole steps: with a step of 16384, n = 300 gives 16384 and n = 20000 gives
    // 36383 / 16384 = 2 steps, 32768. The 64-bit sum cannot wrap.
    const uint64_t size = n <= step ? step : (n + step - 1) / step * step;
    // Capacity and cursor are 32-bit. The rounded size counts here, so n = 0xFFFFFFFF with a step
    // of 16384 is refused, as it rounds up to 2^32.
    if (size > std::numeric_limits<uint32_t>::max())
        return false;
    // A failed allocation becomes a false result, which lets SetPosition and Reserve report it by
    // their return value while Write throws.
    auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (block == nullptr)
        return false;
    // Has to come before the release, which may delete the block being copied.
    if (data_ != nullptr)
        std::memcpy(block, data_, std::min<uint64_t>(capacity_, size));
    release_heap_block();
    data_ = block;
    capacity_ = static_cast<uint32_t>(size);
    return true;
}

void CMyBuffer::Allocate() {
    position_ = 0;
    if (data_ != nullptr)
        return;
    capacity_ = 0;
    if (!grow_to(static_cast<uint64_t>(growth_step_)))
        capacity_ = 0;
}

void CMyBuffer::Free() {
    release_heap_block();
    data_ = inline_;
    capacity_ = inline_size;
    position_ = 0;
}

void CMyBuffer::Rewind() {
    position_ = 0;
}

// As the cursor is also the count of content bytes, the whole block then counts as content for
// GetByteAt, SetBytesAt and DeleteBytes.
void CMyBuffer::SeekToCapacity() {
    position_ = capacity_;
}

// Bytes passed over by a forward move are not cleared, yet count as content from then on.
uint32_t CMyBuffer::SetPosition(uint32_t n) {
    if (n > capacity_ && !grow_to(n))
        return position_;
    position_ = n;
    return position_;
}

uint32_t CMyBuffer::GetPosition() const {
    return position_;
}

uint32_t CMyBuffer::GetCapacity() const {
    return capacity_;
}

uint8_t* CMyBuffer::GetData() {
    return data_;
}

// The result can exceed n because growth goes in whole steps: Reserve(300) on a new default stream
// returns 16384. The cursor does not move.
uint32_t CMyBuffer::Reserve(uint32_t n) {
    if (n > capacity_)
        grow_to(n);
    return capacity_;
}

uint8_t CMyBuffer::GetByteAt(uint32_t index) const {
    return index < position_ ? data_[index] : 0;
}

uint32_t CMyBuffer::SetBytesAt(uint32_t offset, const void* source, uint32_t n) {
    if (source == nullptr || offset >= position_)
        return 0;
    // The subtraction cannot wrap, as offset is below the position. With position 10, offset 8 and
    // n = 5, only 2 bytes are copied.
    const uint32_t count = std::min(n, position_ - offset);
    std::memmove(data_ + offset, source, count);
    return count;
}

// The index comes back even when nothing was stored, so the result does not tell whether the byte
// was written.
uint32_t CMyBuffer::SetByteAt(uint32_t index, uint8_t byte) {
    if (index < position_)
        data_[index] = byte;
    return index;
}

// A null destination skips n bytes: the bounds are checked and the cursor advances, but nothing is
// copied.
void CMyBuffer::Read(void* destination, uint32_t n) {
    if (n == 0)
        return;
    // Added in 64 bits, since a 32-bit sum could wrap and pass the test: 0x10 + 0xFFFFFFF8 would
    // become 8.
    if (uint64_t{position_} + n > capacity_ || data_ == nullptr)
        throw_out_of_memory();
    if (destination != nullptr)
        std::memcpy(destination, data_ + position_, n);
    position_ += n;
}

void CMyBuffer::Write(const void* source, uint32_t n) {
    if (source == nullptr || n == 0)
        return;
    // A source inside the stream's own block moves with it when the block grows.
    const auto* bytes = static_cast<const uint8_t*>(source);
    // The source is remembered as an offset because growth frees the old block; the new one holds
    // the same bytes at the same offset.
    const bool inside = data_ != nullptr && bytes >= data_ && bytes < data_ + capacity_;
    const size_t inside_offset = inside ? static_cast<size_t>(bytes - data_) : 0;
    if (!grow_to(uint64_t{position_} + n))
        throw_out_of_memory();
    // memmove, because a source inside the stream may overlap the target.
    std::memmove(data_ + position_, inside ? data_ + inside_offset : bytes, n);
    position_ += n;
}

void CMyBuffer::ReadWideChars(char16_t* destination, uint32_t n) {
    if (n == 0)
        return;
    if (uint64_t{position_} + n > capacity_ || data_ == nullptr)
        throw_out_of_memory();
    // n counts bytes, so the loop makes n / 2 characters, each built from its low byte first.
    for (uint32_t i = 0; destination != nullptr && i < n / 2; ++i)
        destination[i] = load_little_endian<uint16_t>(data_ + position_ + 2 * i);
    position_ += n;
}

void CMyBuffer::ReadAnsiChars(char16_t* destination, uint32_t n) {
    if (n == 0)
        return;
    if (uint64_t{position_} + n > capacity_ || data_ == nullptr)
        throw_out_of_memory();
    for (uint32_t i = 0; destination != nullptr && i < n; ++i)
        destination[i] = platform::ansi_to_wide(data_[position_ + i]);
    position_ += n;
}

// Undoes write_length_prefix. Length 5 is 05, 300 is FF 2C 01, 70000 is FF FF FF 70 11 01 00; a
// wide text puts FF FE FF before its length. A throw midway leaves the cursor inside the prefix,
// and read_text puts it back.
void CMyBuffer::read_length_prefix(uint32_t& length, bool& wide) {
    wide = false;
    for (int round = 0; round < 2; ++round) {
        uint8_t first = 0;
        Read(&first, 1);
        if (first != 0xFF) {
            length = first;
            return;
        }
        uint16_t word = 0;
        ReadInt16(word);
        // The wide mark counts only in the first round; the second round reads the length proper
        // and returns in each of its branches.
        if (word == 0xFFFE && round == 0) {
            wide = true;
            continue;
        }
        if (word == 0xFFFF) {
            ReadUInt32(length);
            return;
        }
        length = word;
        return;
    }
    length = 0;
}

void CMyBuffer::write_length_prefix(uint32_t length, bool wide) {
    if (wide) {
        WriteByte(0xFF);
        WriteUInt16(0xFFFE);
    }
    // 255 is the escape byte, so 254 is the longest length held in one byte; 255 is written as FF
    // FF 00.
    if (length < 255) {
        WriteByte(static_cast<uint8_t>(length));
        return;
    }
    WriteByte(0xFF);
    // The words 0xFFFE and 0xFFFF are taken as the wide mark and the 32-bit escape, so lengths
    // 65534 and 65535 already use the 32-bit form.
    if (length < 0xFFFE) {
        WriteUInt16(static_cast<uint16_t>(length));
        return;
    }
    WriteUInt16(0xFFFF);
    WriteUInt32(length);
}

// The prefix and the text, or nothing read (the cursor back) when the text passes the
// capacity.
void CMyBuffer::read_text(std::u16string& text) {
    const uint32_t start = position_;
    uint32_t length = 0;
    bool wide = false;
    try {
        read_length_prefix(length, wide);
        // Doubled in 64 bits, as a stored length of 0x80000000 would wrap to 0 in 32.
        const uint64_t bytes = wide ? uint64_t{length} * 2 : uint64_t{length};
        // Checked before the resize, so a stored length beyond the block throws without a string
        // of that size being allocated.
        if (uint64_t{position_} + bytes > capacity_)
            throw_out_of_memory();
        text.resize(length);
        if (wide)
            ReadWideChars(text.data(), static_cast<uint32_t>(bytes));
        else
            ReadAnsiChars(text.data(), length);
    } catch (...) {
        position_ = start;
        throw;
    }
}

// The whole text is read before it is cut, so the cursor ends behind the stored text even with a
// null destination. A stored "Halvet" read with capacity 4 gives "Hal" and the terminator.
void CMyBuffer::ReadString(char16_t* destination, uint32_t capacity) {
    std::u16string text;
    read_text(text);
    if (destination == nullptr || capacity == 0)
        return;
    const size_t kept = std::min<size_t>(text.size(), capacity - 1);
    std::copy_n(text.data(), kept, destination);
    destination[kept] = 0;
}

// Converts everything first and makes one Write, so a failed growth leaves no partial text.
void CMyBuffer::WriteAnsiChars(std::u16string_view text) {
    std::string bytes(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(platform::wide_to_ansi(text[i]));
    Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CMyBuffer::WriteString(std::u16string_view text, bool wide) {
    // Keeps the byte count of a wide text, twice its length, within 32 bits.
    if (text.size() > std::numeric_limits<uint32_t>::max() / 2)
        throw_out_of_memory();
    const auto length = static_cast<uint32_t>(text.size());
    // Room for the prefix (at most 10 bytes) and the text first, so that a failure writes
    // nothing.
    const uint64_t bytes = (wide ? uint64_t{length} * 2 : uint64_t{length}) + 10;
    // Ten bytes are 3 for the wide mark and 7 for the longest length form. They are asked for
    // whatever the real prefix takes, so 250 narrow characters in a new stream already leave the
    // inline block (260 > 256). The writes below then need no growth.
    if (!grow_to(uint64_t{position_} + bytes))
        throw_out_of_memory();
    write_length_prefix(length, wide);
    if (!wide) {
        WriteAnsiChars(text);
        return;
    }
    for (char16_t character : text)
        WriteUInt16(static_cast<uint16_t>(character));
}

// A null or empty text returns before Free and leaves the stream as it was. Otherwise the cursor
// ends behind the last byte loaded.
int CMyBuffer::LoadFromHex(const char16_t* hex) {
    if (hex == nullptr || hex[0] == 0)
        return 0;
    const std::u16string_view text(hex);
    Free();
    Reserve(static_cast<uint32_t>((text.size() + 1) / 2));
    for (size_t at = 0; at < text.size(); at += 2) {
        // "%02X": as many of the (at most two) characters as are hex digits.
        int value = 0;
        // Stops at the first character that is not a hex digit, but each pair still yields a byte:
        // "1F2" gives 1F 02, "4G" gives 04 and "G1" gives 00.
        for (size_t i = at; i < at + 2 && i < text.size() && hex_digit(text[i]) >= 0; ++i)
            value = value * 16 + hex_digit(text[i]);
        WriteByte(static_cast<uint8_t>(value));
    }
    return 1;
}

CMyBuffer& CMyBuffer::WritePelString(const CPelString<64>& text) {
    WriteString(text.GetString(), true);
    return *this;
}

// A null pointer appends nothing, not a zero, so the stream then holds no place for the value.
CMyBuffer& CMyBuffer::WriteInt64Ref(const int64_t* value) {
    if (value != nullptr)
        WriteInt64(*value);
    return *this;
}

CMyBuffer& CMyBuffer::WriteInt64(int64_t value) {
    return WriteInt64(static_cast<uint64_t>(value));
}

CMyBuffer& CMyBuffer::WriteUInt32(uint32_t value) {
    uint8_t bytes[4];
    store_little_endian(bytes, value);
    Write(bytes, 4);
    return *this;
}

CMyBuffer& CMyBuffer::WriteUInt32(int32_t value) {
    return WriteUInt32(static_cast<uint32_t>(value));
}

// Stores the float's bit pattern, not a converted number: 1.0f goes out as 00 00 80 3F.
CMyBuffer& CMyBuffer::WriteUInt32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteUInt32(bits);
}

CMyBuffer& CMyBuffer::WriteInt16(int16_t value) {
    return WriteUInt16(static_cast<uint16_t>(value));
}

CMyBuffer& CMyBuffer::WriteInt64(uint64_t value) {
    uint8_t bytes[8];
    store_little_endian(bytes, value);
    Write(bytes, 8);
    return *this;
}

CMyBuffer& CMyBuffer::WriteInt64(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteInt64(bits);
}

CMyBuffer& CMyBuffer::WriteByte(uint8_t value) {
    Write(&value, 1);
    return *this;
}

CMyBuffer& CMyBuffer::WriteBool(bool value) {
    return WriteByte(value ? 1 : 0);
}

CMyBuffer& CMyBuffer::WriteChar(char value) {
    return WriteByte(static_cast<uint8_t>(value));
}

CMyBuffer& CMyBuffer::WriteUInt16(uint16_t value) {
    uint8_t bytes[2];
    store_little_endian(bytes, value);
    Write(bytes, 2);
    return *this;
}

CMyBuffer& CMyBuffer::WriteInt32(int32_t value) {
    return WriteUInt32(static_cast<uint32_t>(value));
}

CMyBuffer& CMyBuffer::WriteInt32(uint32_t value) {
    return WriteUInt32(value);
}

// Reads into a local string first, so a read that throws leaves the caller's text unchanged.
CMyBuffer& CMyBuffer::ReadPelString(CPelString<64>& text) {
    std::u16string value;
    read_text(value);
    text.Assign(std::u16string_view(value));
    return *this;
}

CMyBuffer& CMyBuffer::ReadInt64(int64_t& value) {
    uint64_t bits = 0;
    ReadInt64(bits);
    value = static_cast<int64_t>(bits);
    return *this;
}

// The bytes pass through a local array, so value keeps its old content when Read throws.
CMyBuffer& CMyBuffer::ReadUInt32(uint32_t& value) {
    uint8_t bytes[4];
    Read(bytes, 4);
    value = load_little_endian<uint32_t>(bytes);
    return *this;
}

CMyBuffer& CMyBuffer::ReadUInt32(int32_t& value) {
    uint32_t bits = 0;
    ReadUInt32(bits);
    value = static_cast<int32_t>(bits);
    return *this;
}

CMyBuffer& CMyBuffer::ReadUInt32(float& value) {
    uint32_t bits = 0;
    ReadUInt32(bits);
    std::memcpy(&value, &bits, sizeof value);
    return *this;
}

CMyBuffer& CMyBuffer::ReadInt16(int16_t& value) {
    uint16_t bits = 0;
    ReadInt16(bits);
    value = static_cast<int16_t>(bits);
    return *this;
}

CMyBuffer& CMyBuffer::ReadInt64(uint64_t& value) {
    uint8_t bytes[8];
    Read(bytes, 8);
    value = load_little_endian<uint64_t>(bytes);
    return *this;
}

CMyBuffer& CMyBuffer::ReadInt64(double& value) {
    uint64_t bits = 0;
    ReadInt64(bits);
    std::memcpy(&value, &bits, sizeof value);
    return *this;
}

CMyBuffer& CMyBuffer::ReadByte(uint8_t& value) {
    Read(&value, 1);
    return *this;
}

// Any byte other than 0 reads as true, not just the 1 that WriteBool stores.
CMyBuffer& CMyBuffer::ReadBool(bool& value) {
    uint8_t byte = 0;
    Read(&byte, 1);
    value = byte != 0;
    return *this;
}

CMyBuffer& CMyBuffer::ReadByte(char& value) {
    uint8_t byte = 0;
    Read(&byte, 1);
    value = static_cast<char>(byte);
    return *this;
}

CMyBuffer& CMyBuffer::ReadInt16(uint16_t& value) {
    uint8_t bytes[2];
    Read(bytes, 2);
    value = load_little_endian<uint16_t>(bytes);
    return *this;
}

int CMyBuffer::InsertBytes(uint32_t offset, const void* source, uint32_t n) {
    // An offset equal to the position is allowed and appends.
    if (offset > position_ || n == 0 || source == nullptr)
        return 0;
    if (position_ == 0) {
        Write(source, n);
        return 1;
    }
    // The source may lie inside the block that is about to move.
    const auto* bytes = static_cast<const uint8_t*>(source);
    std::vector<uint8_t> copy;
    // Both the growth and the shift below can move or overwrite a source inside the block, so its
    // bytes are copied out first.
    if (data_ != nullptr && bytes >= data_ && bytes < data_ + capacity_) {
        copy.assign(bytes, bytes + n);
        bytes = copy.data();
    }
    if (!grow_to(uint64_t{position_} + n))
        throw_out_of_memory();
    // Opens the gap before the source goes in: with ABCDE, offset 1 and n = 2, BCDE moves to index
    // 3 and indexes 1 and 2 take the new bytes.
    std::memmove(data_ + offset + n, data_ + offset, position_ - offset);
    std::memcpy(data_ + offset, bytes, n);
    position_ += n;
    return 1;
}

int CMyBuffer::DeleteBytes(uint32_t offset, uint32_t n) {
    if (offset >= position_ || n == 0)
        return 0;
    // Cut to what lies below the cursor: position 10, offset 7 and n = 5 remove 3 bytes and leave
    // position 7. The capacity stays as it is.
    const uint32_t count = std::min(n, position_ - offset);
    std::memmove(data_ + offset, data_ + offset + count, position_ - offset - count);
    position_ -= count;
    return 1;
}
