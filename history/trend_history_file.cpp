// Reading the trend program's day files field by field, little-endian, and the names of
// those files.
#include "history/trend_history_file.h"

#include "platform/clock.h"
#include "platform/system_time.h"
#include "platform/text.h"
#include "platform/time_zone_database.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t block_bytes = 64 * 1024;
constexpr uint32_t group_block_bytes = 54;
constexpr uint32_t version_2_name_bytes = 256;

uint16_t u16_at(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Signed, so a stored tag count of 0xFFFF reads as -1 and is turned away by ReadHead.
int16_t i16_at(const unsigned char* bytes) {
    return static_cast<int16_t>(u16_at(bytes));
}

// The files are little-endian: on a little-endian machine a field is its bytes.
constexpr bool little_endian_machine = std::endian::native == std::endian::little;

uint64_t u64_at(const unsigned char* bytes) {
    uint64_t value = 0;
    if constexpr (little_endian_machine) {
        // Copied rather than read through a cast pointer, because a field can lie at an address
        // that isn't aligned for its type.
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    // Starts at byte 7, the most significant in the file, and shifts each lower byte in after it.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

uint32_t u32_at(const unsigned char* bytes) {
    if constexpr (little_endian_machine) {
        uint32_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void append_hex(std::u16string& text, unsigned value, int width) {
    static constexpr char16_t digits[] = u"0123456789abcdef";
    std::u16string hex;
    // The loop runs at least once, so 0 still gives a digit. The width is a minimum: 10 at width 2
    // gives "0a", and 300 at width 3 gives "12c".
    do {
        hex.insert(hex.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    while (static_cast<int>(hex.size()) < width)
        hex.insert(hex.begin(), u'0');
    text += hex;
}

void append_two_digits(std::u16string& text, int value) {
    text += static_cast<char16_t>(u'0' + (value / 10) % 10);
    text += static_cast<char16_t>(u'0' + value % 10);
}

// Reads exactly `size` bytes at the stream position; false on a short read or an error.
bool read_exactly(CFile& file, void* buffer, uint32_t size) {
    try {
        auto* bytes = static_cast<unsigned char*>(buffer);
        uint32_t done = 0;
        // A read may return fewer bytes than asked for, so it goes on until all have come; a read
        // of 0 bytes means the file ended too early.
        while (done < size) {
            const uint32_t got = file.Read(bytes + done, size - done);
            if (got == 0)
                return false;
            done += got;
        }
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

// The version-3 name text split at TAB runs, the first text of each pair taken.
std::vector<std::u16string> names_of_pairs(const std::vector<unsigned char>& text) {
    std::vector<std::string> tokens;
    std::string token;
    for (unsigned char byte : text) {
        // A zero byte ends the text even when the header's length goes further.
        if (byte == 0)
            break;
        if (byte == '\t') {
            if (!token.empty())
                tokens.push_back(std::move(token));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // token is gathered.
            token.clear();
            continue;
        }
        token += static_cast<char>(byte);
    }
    if (!token.empty())
        tokens.push_back(std::move(token));
    std::vector<std::u16string> names;
    // The tokens A, x, B, y give the names A and B. A last token without a partner gives no name.
    for (size_t i = 0; i + 1 < tokens.size(); i += 2)
        names.push_back(platform::ansi_to_utf16(tokens[i]));
    return names;
}

} // namespace

std::u16string MakeHstFileName(int group_number, int64_t time) {
    const std::u16string unreadable = u"??????.???";
    const int64_t epoch = platform::seconds_from_1601_to_1970 * platform::filetime_units_per_second;
    // This also stops negative times before the cast to unsigned below, which would turn them into
    // huge ones.
    if (time < epoch)
        return unreadable;
    FILETIME local{0, 0};
    platform::SystemTime date;
    if (!platform::local_zone_utc_to_local(platform::u64_to_filetime(static_cast<uint64_t>(time)),
                                           local) ||
        !platform::filetime_to_system_time(local, date))
        return unreadable;
    std::u16string name;
    // Group 10 on 5 March 2024, local date, gives "0a240305.hst".
    append_hex(name, static_cast<unsigned>(group_number), group_number < 256 ? 2 : 3);
    append_two_digits(name, date.year % 100);
    append_two_digits(name, date.month);
    append_two_digits(name, date.day);
    return name + u".hst";
}

double CHstRecord::Value(int column) const {
    if (version_ == 2) {
        // The values follow the time stamp, 4 bytes wide here and 8 in version 3: column 2 starts
        // at byte 12 here and at byte 24 there. The column isn't checked against the tag count.
        const uint32_t bits = u32_at(bytes_ + 4 + 4 * static_cast<size_t>(column));
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<double>(value);
    }
    const uint64_t bits = u64_at(bytes_ + 8 + 8 * static_cast<size_t>(column));
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void CHstRecord::CopyValues(double* values, int count) const {
    // Version-3 values are already doubles in this machine's byte order, so the whole row is
    // copied at once; otherwise each value is converted by Value.
    if (version_ == 3 && little_endian_machine) {
        std::memcpy(values, bytes_ + 8, sizeof(double) * static_cast<size_t>(count));
        return;
    }
    for (int column = 0; column < count; ++column)
        values[column] = Value(column);
}

bool CTrendHistoryFile::Open(std::u16string_view path) {
    Close();
    // Cleared even if the open then fails, so that no header or record count of the previous file
    // remains.
    header_ = CHstHeader{};
    records_read_ = 0;
    return file_.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary);
}

void CTrendHistoryFile::Close() {
    if (file_.IsOpen())
        file_.Abort();
    // An empty block makes the range test in ReadRecord fail, so the next file can't be served
    // bytes of this one.
    block_length_ = 0;
}

bool CTrendHistoryFile::ReadHead() {
    unsigned char head[16 + group_block_bytes] = {};
    try {
        file_.SeekToBegin();
    } catch (const CFileException&) {
        return false;
    }
    // The version is read first because it decides how much follows: 6 + 54 = 60 bytes for version
    // 2, 16 + 54 = 70 for version 3. Asking for 70 at once could fail on a short version-2 file.
    if (!read_exactly(file_, head, 2))
        return false;
    const int version = i16_at(head);
    if (version != 2 && version != 3)
        return false;
    const uint32_t header_bytes = version == 2 ? 6 : 16;
    try {
        file_.SeekToBegin();
    } catch (const CFileException&) {
        return false;
    }
    // This leaves the stream at the first byte of the names, where ReadNames goes on without a
    // seek.
    if (!read_exactly(file_, head, header_bytes + group_block_bytes))
        return false;
    header_.version = version;
    header_.first_record_offset = u16_at(head + 2);
    header_.record_size = u16_at(head + 4);
    header_.name_length = version == 3 ? u16_at(head + 6) : 0;
    header_.tag_count = i16_at(head + header_bytes + group_block_bytes - 2);
    return header_.tag_count > 0;
}

CTrendHistoryFile::NamesResult CTrendHistoryFile::ReadNames(std::vector<std::u16string>& names) {
    names.clear();
    const auto count = static_cast<size_t>(header_.tag_count);
    if (header_.version == 2) {
        std::vector<unsigned char> field(version_2_name_bytes);
        for (size_t column = 0; column < count; ++column) {
            if (!read_exactly(file_, field.data(), version_2_name_bytes))
                return NamesResult::unreadable;
            // A name that fills all 256 bytes has no zero byte; the search then ends at the
            // field's end and the whole field is taken.
            const auto end = std::find(field.begin(), field.end(), 0);
            names.push_back(platform::ansi_to_utf16(
                std::string_view(reinterpret_cast<const char*>(field.data()),
                                 static_cast<size_t>(end - field.begin()))));
        }
        return NamesResult::names;
    }
    std::vector<unsigned char> text(header_.name_length);
    if (!text.empty() && !read_exactly(file_, text.data(), header_.name_length))
        return NamesResult::unreadable;
    names = names_of_pairs(text);
    // An empty name text also ends here, since ReadHead lets no tag count below 1 through. Names
    // beyond the tag count are dropped below.
    if (names.size() < count)
        return NamesResult::too_few_pairs;
    names.resize(count);
    return NamesResult::names;
}

bool CTrendHistoryFile::CountRecords() {
    const uint32_t size = header_.record_size;
    const uint64_t values_bytes =
        static_cast<uint64_t>(header_.tag_count) * (header_.version == 2 ? 4 : 8);
    // With 10 tags a version-2 record needs at least 4 + 40 = 44 bytes; a longer one is accepted.
    // Refusing 0 also protects the division below and the one in ReadRecord, so this must have
    // succeeded before records are read.
    if (size == 0 || size > hst_largest_record ||
        size < (header_.version == 2 ? 4 : 8) + values_bytes)
        return false;
    uint64_t length = 0;
    try {
        length = file_.GetLength();
    } catch (const CFileException&) {
        return false;
    }
    // Both sides are unsigned, so without this test the subtraction below would wrap to a huge
    // count.
    if (header_.first_record_offset > length)
        return false;
    // The division drops an incomplete last record: a file of 1060 bytes with its first record at
    // 100 and records of 44 bytes has 21, and 36 bytes are left over.
    header_.record_count = static_cast<int64_t>((length - header_.first_record_offset) / size);
    return header_.record_count > 0;
}

void CTrendHistoryFile::decode(const unsigned char* bytes, CHstRecord& record) const {
    // The record points into the block and owns nothing; the next fill overwrites or moves those
    // bytes.
    record.bytes_ = bytes;
    record.version_ = header_.version;
    if (header_.version == 2) {
        // The seconds are signed and widened to 64 bits before the sum, which would not fit in 32.
        const auto seconds = static_cast<int32_t>(u32_at(bytes));
        record.time = (static_cast<int64_t>(seconds) + platform::seconds_from_1601_to_1970) *
                      platform::filetime_units_per_second;
    } else {
        record.time = static_cast<int64_t>(u64_at(bytes));
    }
}

CTrendHistoryFile::ReadResult CTrendHistoryFile::fill(int64_t first_byte, uint32_t size,
                                                      int64_t wanted_byte) {
    block_.resize(std::max<size_t>(block_.size(), size));
    // Emptied before the seek, so that after a failure no old bytes pass for valid ones.
    block_length_ = 0;
    try {
        file_.Seek(first_byte, CFile::begin);
        while (block_length_ < size) {
            const uint32_t got = file_.Read(block_.data() + block_length_, size - block_length_);
            if (got == 0)
                break;
            block_length_ += got;
        }
    } catch (const CFileException&) {
        block_length_ = 0;
        return ReadResult::failed;
    }
    block_start_ = first_byte;
    // A fill cut short by the end of the file still succeeds if the wanted record lies wholly
    // within the bytes that came.
    const int64_t wanted_end = wanted_byte + header_.record_size;
    return wanted_end <= block_start_ + block_length_ ? ReadResult::record
                                                      : ReadResult::end_of_file;
}

CTrendHistoryFile::ReadResult CTrendHistoryFile::ReadRecordAlone(int64_t index,
                                                                 CHstRecord& record) {
    if (index < 0)
        return ReadResult::failed;
    const int64_t offset = header_.first_record_offset + index * header_.record_size;
    // This replaces the block with one record, so a following ReadRecord of another index fills it
    // anew.
    const ReadResult result = fill(offset, header_.record_size, offset);
    if (result != ReadResult::record)
        return result;
    ++records_read_;
    decode(block_.data(), record);
    return result;
}

CTrendHistoryFile::ReadResult CTrendHistoryFile::ReadRecord(int64_t index, bool backward,
                                                            CHstRecord& record) {
    if (index < 0)
        return ReadResult::failed;
    const uint32_t size = header_.record_size;
    const int64_t offset = header_.first_record_offset + index * size;
    const bool inside = offset >= block_start_ && offset + size <= block_start_ + block_length_;
    if (!inside) {
        // Records of 44 bytes give 65536 / 44 = 1489 per block.
        const int64_t per_block = std::max<int64_t>(1, block_bytes / size);
        // Backward from record 2000 with 1489 per block, the block starts at record 512 and ends
        // with 2000, so the reads of 1999 down to 512 need no file access. Near the start it is
        // cut at record 0: from record 10 it holds 11 records.
        int64_t first = offset;
        if (backward)
            first =
                header_.first_record_offset + std::max<int64_t>(0, index - per_block + 1) * size;
        const ReadResult result = fill(
            first, static_cast<uint32_t>((offset - first) + (backward ? size : per_block * size)),
            offset);
        if (result != ReadResult::record)
            return result;
    }
    ++records_read_;
    decode(block_.data() + (offset - block_start_), record);
    return ReadResult::record;
}
