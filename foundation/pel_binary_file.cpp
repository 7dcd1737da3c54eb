// The scrambled mode of the binary text file and its per-byte transform.
//
// The transform is a fixed permutation of the 256 byte values made at compile time: a
// single cycle through all of them, so no byte is stored as itself. Every build makes
// the same table, so a file written by one build is read back by any other.
#include "foundation/pel_binary_file.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

static_assert(std::endian::native == std::endian::little,
              "scrambled files hold little-endian UTF-16 code units");

namespace {

struct ScrambleTables {
    std::array<unsigned char, 256> forward{};
    std::array<unsigned char, 256> inverse{};
};

// Sattolo's shuffle of the identity, driven by a fixed xorshift sequence: the result is
// one cycle of length 256.
constexpr ScrambleTables make_scramble_tables() {
    ScrambleTables tables;
    for (size_t value = 0; value < 256; ++value)
        tables.forward[value] = static_cast<unsigned char>(value);
    uint32_t state = 0x9E3779B9u;
    for (size_t index = 255; index > 0; --index) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::swap(tables.forward[index], tables.forward[state % index]);
    }
    for (size_t value = 0; value < 256; ++value)
        tables.inverse[tables.forward[value]] = static_cast<unsigned char>(value);
    return tables;
}

constexpr ScrambleTables scramble_tables = make_scramble_tables();

constexpr bool changes_every_byte_and_inverts() {
    for (size_t value = 0; value < 256; ++value) {
        if (scramble_tables.forward[value] == value)
            return false;
        if (scramble_tables.inverse[scramble_tables.forward[value]] != value)
            return false;
    }
    return true;
}
static_assert(changes_every_byte_and_inverts());

bool map_bytes(const std::array<unsigned char, 256>& table, void* destination, size_t byte_count,
               const void* source) {
    if (byte_count == 0)
        return true;
    if (destination == nullptr || source == nullptr)
        return false;
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    for (size_t index = 0; index < byte_count; ++index)
        to[index] = table[from[index]];
    return true;
}

char16_t unscramble_unit(const unsigned char* bytes) {
    unsigned char plain[2];
    UnscrambleTextBytes(plain, sizeof plain, bytes);
    return static_cast<char16_t>(plain[0] | (plain[1] << 8));
}

} // namespace

bool ScrambleTextBytes(void* destination, size_t byte_count, const void* source) {
    return map_bytes(scramble_tables.forward, destination, byte_count, source);
}

bool UnscrambleTextBytes(void* destination, size_t byte_count, const void* source) {
    return map_bytes(scramble_tables.inverse, destination, byte_count, source);
}

CPELBinaryFile::CPELBinaryFile(bool scrambled) : scrambled_(scrambled) {}

CPELBinaryFile::~CPELBinaryFile() = default;

bool CPELBinaryFile::Open(std::u16string_view path, uint32_t flags, CFileException* error) {
    if (!CPELStdioFile::Open(path, flags, error))
        return false;
    if (!scrambled_ || text_encoding() != TextEncoding::utf16)
        return true;
    try {
        Seek(2, begin);
    } catch (const CFileException& failure) {
        if (error != nullptr)
            *error = failure;
        Abort();
        return false;
    }
    return true;
}

void CPELBinaryFile::WriteString(std::u16string_view text) {
    if (!scrambled_) {
        CPELStdioFile::WriteString(text);
        return;
    }
    scrambled_bytes_.resize(text.size() * 2);
    ScrambleTextBytes(scrambled_bytes_.data(), scrambled_bytes_.size(), text.data());
    constexpr size_t largest_write = size_t{1} << 30;
    for (size_t written = 0; written < scrambled_bytes_.size(); written += largest_write) {
        const size_t part = std::min(largest_write, scrambled_bytes_.size() - written);
        Write(scrambled_bytes_.data() + written, static_cast<uint32_t>(part));
    }
}

// Reads scrambled units from the position of the underlying stream and hands each
// unscrambled unit to `take`, which returns false to stop behind that unit. The stream
// (and the logical position) end behind the last unit handed over, as if the units had
// been read one by one; the bytes are fetched in chunks. An odd last byte is not read.
template <class Take> void CPELBinaryFile::read_scrambled_units(Take&& take) {
    uint64_t position = GetStreamPosition();
    unsigned char chunk[512];
    bool more = true;
    while (more) {
        const uint32_t got = read_at(chunk, sizeof chunk, position);
        const uint32_t whole = got & ~1u;
        for (uint32_t index = 0; index < whole && more; index += 2) {
            position += 2;
            more = take(unscramble_unit(chunk + index));
        }
        if (got < sizeof chunk)
            break;
    }
    defer_stream_position(position);
    set_logical_position(position);
}

bool CPELBinaryFile::ReadString(std::u16string& line) {
    if (!scrambled_)
        return CPELStdioFile::ReadString(line);
    line.clear();
    bool any_unit = false;
    read_scrambled_units([&](char16_t unit) {
        any_unit = true;
        if (unit == u'\n')
            return false;
        if (unit != u'\r')
            line.push_back(unit);
        return true;
    });
    return any_unit;
}

char16_t* CPELBinaryFile::ReadString(char16_t* buffer, uint32_t size) {
    if (!scrambled_)
        return CPELStdioFile::ReadString(buffer, size);
    if (buffer == nullptr || size == 0)
        return buffer;
    size_t stored = 0;
    const size_t room = size - 1;
    if (room > 0) {
        read_scrambled_units([&](char16_t unit) {
            if (unit == u'\r')
                return true;
            buffer[stored++] = unit;
            return unit != u'\n' && stored < room;
        });
    }
    buffer[stored] = 0;
    return buffer;
}
