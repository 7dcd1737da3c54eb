// CMyBuffer: a growable byte stream with one cursor for reading and writing. The
// compiler assembles compiled expressions in one, and the TCP tasks hand one to the trace
// rings (which trace the bytes from the start up to the cursor). While writing, the
// cursor is also the count of bytes written; nothing records how many bytes are valid
// beyond it, so reads are bounded by the capacity.
//
//   CMyBuffer stream(16384);             // growth step
//   stream.WriteInt16(2).WriteUInt32(7u);
//   stream.Rewind();  int16_t code;  stream.ReadInt16(code);
//
// Storage: 256 bytes inside the object first; a longer stream moves to a heap block sized
// in whole growth steps (the step itself for up to one step), never doubled. Texts go in
// the length-prefixed string form of the framework's archive format (see WriteString).
//
// Failure: Write, Read, ReadAnsiChars, WriteAnsiChars and InsertBytes throw
// my_buffer_out_of_memory (E_OUTOFMEMORY as an int32_t) when the block cannot hold the
// bytes (a failed growth, or a read past the capacity); nothing is written or read then,
// and the stream keeps its block and position. The append and read operations of single
// values go through Write and Read and throw the same way.
#pragma once

#include "foundation/pel_string.h"

#include <cstdint>
#include <string>
#include <string_view>

// E_OUTOFMEMORY, the signal of a stream that cannot hold the bytes.
inline constexpr int32_t my_buffer_out_of_memory = static_cast<int32_t>(0x8007000E);

class CMyBuffer {
public:
    static constexpr uint32_t inline_size = 256;
    static constexpr int32_t default_growth_step = 16384;

    // Capacity 256, position 0, data in the inline block. A step below 1 is taken as 1.
    explicit CMyBuffer(int32_t growth_step = default_growth_step);
    CMyBuffer(const CMyBuffer&) = delete;
    CMyBuffer& operator=(const CMyBuffer&) = delete;
    // Frees a heap block; position and capacity become 0.
    virtual ~CMyBuffer();

    // Position 0; a stream without a block (after a failed Allocate) takes a heap block of
    // one growth step, or stays at capacity 0 when that fails.
    virtual void Allocate();
    // Frees a heap block and returns to the inline block: capacity 256, position 0.
    virtual void Free();
    virtual void Rewind();
    virtual void SeekToCapacity();
    // Grows the block to at least n bytes when needed, then moves the cursor to n; when the
    // block cannot grow the cursor stays. The cursor afterwards.
    virtual uint32_t SetPosition(uint32_t n);
    virtual uint32_t GetPosition() const;
    virtual uint32_t GetCapacity() const;
    virtual uint8_t* GetData();
    const uint8_t* GetData() const { return data_; }
    // Grows the block when the capacity is below n; the capacity afterwards (unchanged
    // when the growth fails).
    virtual uint32_t Reserve(uint32_t n);
    // The byte at an index below the position, else 0.
    virtual uint8_t GetByteAt(uint32_t index) const;
    // Copies n source bytes to offset, offset + 1, ... while the target stays below the
    // position; the count copied.
    virtual uint32_t SetBytesAt(uint32_t offset, const void* source, uint32_t n);
    // Stores the byte when the index is below the position; returns the index.
    virtual uint32_t SetByteAt(uint32_t index, uint8_t byte);
    // n bytes from the position into destination, advancing; throws past the capacity.
    virtual void Read(void* destination, uint32_t n);
    // n bytes at the position, growing the block, advancing.
    virtual void Write(const void* source, uint32_t n);
    // Read of n bytes into a UTF-16 destination (n is twice the character count).
    virtual void ReadWideChars(char16_t* destination, uint32_t n);
    // n 8-bit bytes at the position converted to n UTF-16 characters (Windows-1252).
    virtual void ReadAnsiChars(char16_t* destination, uint32_t n);
    // A length-prefixed text into destination: at most capacity - 1 characters and the
    // terminator; the rest of a longer stored text is skipped.
    virtual void ReadString(char16_t* destination, uint32_t capacity);
    // The text as 8-bit bytes, one per character, no terminator.
    virtual void WriteAnsiChars(std::u16string_view text);
    // A length prefix and the text, as UTF-16 (wide) or 8-bit bytes.
    virtual void WriteString(std::u16string_view text, bool wide);
    // Free, then one byte per pair of hex digits ("%02X"; an odd last digit alone). 1, or
    // 0 for a null or empty text.
    virtual int LoadFromHex(const char16_t* hex);

    // Appends: Write of the value's bytes, little-endian; a bool as one byte 0 or 1; the
    // string as WriteString with the wide flag.
    virtual CMyBuffer& WritePelString(const CPelString<64>& text);
    virtual CMyBuffer& WriteInt64Ref(const int64_t* value);
    virtual CMyBuffer& WriteInt64(int64_t value);
    virtual CMyBuffer& WriteUInt32(uint32_t value);
    virtual CMyBuffer& WriteUInt32(int32_t value);
    virtual CMyBuffer& WriteUInt32(float value);
    virtual CMyBuffer& WriteInt16(int16_t value);
    virtual CMyBuffer& WriteInt64(uint64_t value);
    virtual CMyBuffer& WriteInt64(double value);
    virtual CMyBuffer& WriteByte(uint8_t value);
    virtual CMyBuffer& WriteBool(bool value);
    virtual CMyBuffer& WriteChar(char value);
    virtual CMyBuffer& WriteUInt16(uint16_t value);
    virtual CMyBuffer& WriteInt32(int32_t value);
    virtual CMyBuffer& WriteInt32(uint32_t value);

    // Reads of the same types; the string grows to the stored length.
    virtual CMyBuffer& ReadPelString(CPelString<64>& text);
    virtual CMyBuffer& ReadInt64(int64_t& value);
    virtual CMyBuffer& ReadUInt32(uint32_t& value);
    virtual CMyBuffer& ReadUInt32(int32_t& value);
    virtual CMyBuffer& ReadUInt32(float& value);
    virtual CMyBuffer& ReadInt16(int16_t& value);
    virtual CMyBuffer& ReadInt64(uint64_t& value);
    virtual CMyBuffer& ReadInt64(double& value);
    virtual CMyBuffer& ReadByte(uint8_t& value);
    virtual CMyBuffer& ReadBool(bool& value);
    virtual CMyBuffer& ReadByte(char& value);
    virtual CMyBuffer& ReadInt16(uint16_t& value);

    // Inserts n bytes before offset, moving the rest up. 1, or 0 when the offset lies
    // beyond the position or n is 0.
    virtual int InsertBytes(uint32_t offset, const void* source, uint32_t n);
    // Removes n bytes at offset (no more than up to the position), moving the rest down.
    // 1, or 0 when the offset is not below the position or n is 0.
    virtual int DeleteBytes(uint32_t offset, uint32_t n);

private:
    // Makes the block hold at least n bytes; false when the growth fails.
    bool grow_to(uint64_t n);
    void release_heap_block();
    // The text behind a length prefix: its character count and width.
    void read_length_prefix(uint32_t& length, bool& wide);
    void write_length_prefix(uint32_t length, bool wide);
    void read_text(std::u16string& text);

    int32_t growth_step_;
    uint32_t position_ = 0;
    uint32_t capacity_ = inline_size;
    uint8_t* data_;
    uint8_t inline_[inline_size];
};
