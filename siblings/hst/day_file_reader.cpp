// Reading one trend day file field by field, little-endian, forward through a block.
#include "siblings/hst/day_file_reader.h"

#include "platform/system_time.h"
#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t group_block_bytes = 54;
// Three 16-bit fields: version, first-record offset and record size.
constexpr uint32_t version_2_head_bytes = 6;
// Four 16-bit fields, the last being the name text's length, and 8 bytes that are read but not
// used.
constexpr uint32_t version_3_head_bytes = 16;
constexpr uint32_t version_2_name_bytes = 256;
constexpr uint32_t largest_record = 4096;
constexpr uint32_t block_bytes = 64 * 1024;

// Built from single bytes, so it depends neither on the host's byte order nor on alignment: 34 12
// gives 0x1234.
uint16_t u16_at(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Each byte is widened to unsigned first; a top byte of 0x80 or more would otherwise be shifted
// into the sign bit of an int.
uint32_t u32_at(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint64_t u64_at(const unsigned char* bytes) {
    return static_cast<uint64_t>(u32_at(bytes)) | (static_cast<uint64_t>(u32_at(bytes + 4)) << 32);
}

// Reads exactly `size` bytes at the stream position; false on a short read or an error.
bool read_exactly(CFile& file, unsigned char* bytes, size_t size) {
    try {
        size_t done = 0;
        // A read may return fewer bytes than asked for, so it is repeated; only 0 bytes means the
        // end of the file.
        while (done < size) {
            const uint32_t got = file.Read(bytes + done, static_cast<uint32_t>(size - done));
            if (got == 0)
                return false;
            done += got;
        }
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

// The first text of each pair of the version-3 name text (texts end at TAB runs).
std::vector<std::u16string> names_of_pairs(const std::vector<unsigned char>& text) {
    // "A", TAB, "first", TAB, "B", TAB, "second", TAB gives four texts and the names A and B.
    std::vector<std::string> texts;
    std::string current;
    for (const unsigned char byte : text) {
        if (byte == 0)
            break;
        if (byte != '\t') {
            current += static_cast<char>(byte);
            continue;
        }
        if (!current.empty())
            texts.push_back(std::move(current));
        // A moved-from string has an unspecified content, so it is emptied explicitly before the
        // next text.
        current.clear();
    }
    if (!current.empty())
        texts.push_back(std::move(current));
    std::vector<std::u16string> names;
    // A last text without a partner is dropped.
    for (size_t i = 0; i + 1 < texts.size(); i += 2)
        names.push_back(platform::ansi_to_utf16(texts[i]));
    return names;
}

} // namespace

// The reader can be reused: an open file is let go first. After a failure the file is closed
// again, so Next answers false.
bool CDayFileReader::Open(std::u16string_view path) {
    if (file_.IsOpen())
        file_.Abort();
    names_.clear();
    // Without this reset, Next could still serve records buffered from the previous file.
    block_used_ = block_length_ = 0;
    if (!file_.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
        return false;
    if (read_head())
        return true;
    file_.Abort();
    return false;
}

bool CDayFileReader::read_head() {
    // Sized for the longer version-3 head, 16 + 54 = 70 bytes; version 2 fills only 60 of them.
    unsigned char head[version_3_head_bytes + group_block_bytes] = {};
    if (!read_exactly(file_, head, 2))
        return false;
    version_ = static_cast<int16_t>(u16_at(head));
    if (version_ != 2 && version_ != 3)
        return false;
    const uint32_t head_bytes = version_ == 2 ? version_2_head_bytes : version_3_head_bytes;
    // The version's two bytes are already read, so 58 bytes remain for version 2 and 68 for
    // version 3.
    if (!read_exactly(file_, head + 2, head_bytes + group_block_bytes - 2))
        return false;
    first_record_offset_ = u16_at(head + 2);
    record_size_ = u16_at(head + 4);
    // Read as signed, so a count of 0x8000 or more turns negative and is refused with 0.
    const int tag_count = static_cast<int16_t>(u16_at(head + head_bytes + group_block_bytes - 2));
    if (tag_count < 1)
        return false;
    names_.resize(static_cast<size_t>(tag_count));
    // Also the size of one value: 4 bytes for a float, 8 for a double. Ten tags need 44 bytes in
    // version 2 and 88 in version 3.
    const uint32_t time_bytes = version_ == 2 ? 4 : 8;
    const uint64_t record_needs = time_bytes + static_cast<uint64_t>(tag_count) * time_bytes;
    // fill_block divides by the record size, so 0 must not get through, and Next relies on the
    // record holding the time and all values. A longer record is accepted; its extra bytes are
    // skipped.
    if (record_size_ == 0 || record_size_ > largest_record || record_size_ < record_needs)
        return false;
    // The names directly follow the head, so they are read before the seek moves the file
    // position.
    if (!read_names(version_ == 3 ? u16_at(head + 6) : 0))
        return false;
    try {
        if (first_record_offset_ > file_.GetLength())
            return false;
        file_.Seek(first_record_offset_, CFile::begin);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

bool CDayFileReader::read_names(uint32_t name_length) {
    const size_t count = names_.size();
    if (version_ == 2) {
        std::vector<unsigned char> field(version_2_name_bytes);
        for (size_t column = 0; column < count; ++column) {
            if (!read_exactly(file_, field.data(), field.size()))
                return false;
            // A name that fills its field without a zero byte uses all 256 bytes.
            const auto end = std::find(field.begin(), field.end(), 0);
            names_[column] = platform::ansi_to_utf16(
                std::string_view(reinterpret_cast<const char*>(field.data()),
                                 static_cast<size_t>(end - field.begin())));
        }
        return true;
    }
    std::vector<unsigned char> text(name_length);
    if (!read_exactly(file_, text.data(), text.size()))
        return false;
    std::vector<std::u16string> names = names_of_pairs(text);
    // Too few names refuse the file; surplus ones are cut off, so that there is one name per value
    // column.
    if (names.size() < count)
        return false;
    names.resize(count);
    names_ = std::move(names);
    return true;
}

bool CDayFileReader::fill_block() {
    // The block holds whole records only, so none straddles two blocks: 88-byte records give 744
    // per block, 65472 bytes.
    const size_t records_per_block = std::max<size_t>(1, block_bytes / record_size_);
    block_.resize(records_per_block * record_size_);
    block_used_ = block_length_ = 0;
    try {
        while (block_length_ < block_.size()) {
            const uint32_t got = file_.Read(block_.data() + block_length_,
                                            static_cast<uint32_t>(block_.size() - block_length_));
            if (got == 0)
                break;
            block_length_ += got;
        }
    } catch (const CFileException&) {
        block_length_ = 0;
        return false;
    }
    // False when not even one whole record was read, which is how the end of the file reaches
    // Next.
    return block_length_ >= record_size_;
}

bool CDayFileReader::Next(CDayRecord& record) {
    if (!file_.IsOpen())
        return false;
    // Refills only when no whole record is left. A shorter remainder can occur only in the file's
    // last block and is dropped.
    if (block_used_ + record_size_ > block_length_ && !fill_block())
        return false;
    const unsigned char* bytes = block_.data() + block_used_;
    block_used_ += record_size_;
    const size_t count = names_.size();
    record.values.resize(count);
    if (version_ == 2) {
        const auto seconds = static_cast<int32_t>(u32_at(bytes));
        // The signed seconds are widened to 64 bits before the shift to 1601 and the scaling,
        // which would overflow 32 bits. Second 0 becomes 116444736000000000.
        record.time = (static_cast<int64_t>(seconds) + platform::seconds_from_1601_to_1970) *
                      platform::filetime_units_per_second;
        for (size_t column = 0; column < count; ++column) {
            const uint32_t bits = u32_at(bytes + 4 + 4 * column);
            // Copying the bits avoids an aliasing cast; the float is then widened to the record's
            // double.
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof value);
            record.values[column] = value;
        }
        return true;
    }
    record.time = static_cast<int64_t>(u64_at(bytes));
    for (size_t column = 0; column < count; ++column) {
        const uint64_t bits = u64_at(bytes + 8 + 8 * column);
        std::memcpy(&record.values[column], &bits, sizeof(double));
    }
    return true;
}
