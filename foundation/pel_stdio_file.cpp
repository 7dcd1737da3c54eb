// The runtime's text file: encoding detection on open, the 2048-byte read-ahead buffer,
// the line reader and the CR LF writer.
//
// The line reader works in steps that come out of the read-ahead buffer. ReadString
// with a buffer takes steps of at most k-1 characters, k being the smaller of the raw
// line buffer's size and the room left, so a long line comes in pieces of size-1
// characters; ReadString with a string takes each step as far as the read-ahead buffer
// reaches (the lines are the same for any step size), and a UTF-16 line that lies whole
// in the buffer in one search for its line feed and one copy. A step that meets a line
// feed puts the logical position behind it, so the next step starts with the next line.
// Only the logical position moves then: the underlying stream is moved to where it
// belongs only before an operation that uses its position (a write, a relative seek),
// and the buffer is filled out of a 64 KiB block of the stream, which keeps line reading
// at one system call per 64 KiB.
#include "foundation/pel_stdio_file.h"

#include "foundation/trace.h"
#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little,
              "UTF-16 files are little-endian and are copied as they are");

namespace {

constexpr char16_t carriage_return = u'\r';
constexpr char16_t line_feed = u'\n';

// UTF-16 units of the 256 ANSI (Windows-1252) bytes.
const std::array<char16_t, 256>& ansi_table() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> result{};
        for (size_t byte = 0; byte < result.size(); ++byte)
            result[byte] = platform::ansi_to_wide(static_cast<unsigned char>(byte));
        return result;
    }();
    return table;
}

// The UTF-16 unit at `index` of little-endian bytes that need not be aligned.
char16_t unit_at(const unsigned char* bytes, size_t index) {
    char16_t unit;
    std::memcpy(&unit, bytes + 2 * index, sizeof unit);
    return unit;
}

// The line reader looks for the units NUL, LF and CR in blocks of 32 units at once and
// gets a mask of 32 bits for each kind: bit i stands for unit i of the block.
constexpr size_t units_per_block = 32;

struct ControlMasks {
    uint32_t ends;    // NUL or LF
    uint32_t returns; // CR
};

#if defined(__SSE2__)
// The masks of 16 units (bits 0 to 15).
ControlMasks control_masks_of_16(const unsigned char* bytes) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
    // Signed saturation keeps the units 0 to 127 and turns every other unit into 127 or
    // -128: the packed bytes are 0, 10 or 13 exactly where the units are.
    const __m128i packed = _mm_packs_epi16(low, high);
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(packed, _mm_setzero_si128()),
                                      _mm_cmpeq_epi8(packed, _mm_set1_epi8(line_feed)));
    const __m128i returns = _mm_cmpeq_epi8(packed, _mm_set1_epi8(carriage_return));
    return {static_cast<uint32_t>(_mm_movemask_epi8(ends)),
            static_cast<uint32_t>(_mm_movemask_epi8(returns))};
}

ControlMasks control_masks(const unsigned char* bytes) {
    const ControlMasks low = control_masks_of_16(bytes);
    const ControlMasks high = control_masks_of_16(bytes + 32);
    return {low.ends | high.ends << 16, low.returns | high.returns << 16};
}
#else
ControlMasks control_masks(const unsigned char* bytes) {
    ControlMasks masks{0, 0};
    for (size_t lane = 0; lane < units_per_block; ++lane) {
        const char16_t unit = unit_at(bytes, lane);
        masks.ends |= static_cast<uint32_t>(unit == 0 || unit == line_feed) << lane;
        masks.returns |= static_cast<uint32_t>(unit == carriage_return) << lane;
    }
    return masks;
}
#endif

// Where a UTF-16 step ends: the first NUL or LF, and the first CR in front of it.
struct Utf16Stop {
    size_t index;        // of the NUL or LF; the unit count when there is none
    size_t first_return; // of the first CR before `index`; `index` when there is none
};

// Takes the masks of the block at unit `index` into a search that has found nothing
// yet, `stop.index` being the unit count: true when the block holds the stop, which is
// then complete in `stop`; else the block's first CR is noted when it is the first.
bool stop_in_block(const ControlMasks& masks, size_t index, Utf16Stop& stop) {
    if (masks.returns != 0 && stop.first_return == stop.index)
        stop.first_return = index + static_cast<size_t>(std::countr_zero(masks.returns));
    if (masks.ends == 0)
        return false;
    stop.index = index + static_cast<size_t>(std::countr_zero(masks.ends));
    // A CR behind the stop does not count.
    stop.first_return = std::min(stop.first_return, stop.index);
    return true;
}

// Finds the stop among the `count` UTF-16 units of `bytes` in one pass, by blocks of 32
// units. The units behind the last whole block are searched in a block that ends with
// the last unit and overlaps the one before, so nothing outside the units is read; only
// fewer than 32 units in all are tested one by one.
inline Utf16Stop find_utf16_stop(const unsigned char* bytes, size_t count) {
    Utf16Stop stop{count, count};
    size_t index = 0;
    for (; index + units_per_block <= count; index += units_per_block) {
        if (stop_in_block(control_masks(bytes + 2 * index), index, stop))
            return stop;
    }
    if (index == count)
        return stop;
    if (index != 0) {
        const size_t last_block = count - units_per_block;
        const size_t searched = index - last_block;
        ControlMasks masks = control_masks(bytes + 2 * last_block);
        masks.ends >>= searched;
        masks.returns >>= searched;
        stop_in_block(masks, index, stop);
        return stop;
    }
    for (; index < count; ++index) {
        const char16_t unit = unit_at(bytes, index);
        if (unit == 0 || unit == line_feed) {
            stop.first_return = std::min(stop.first_return, index);
            stop.index = index;
            return stop;
        }
        if (unit == carriage_return && stop.first_return == count)
            stop.first_return = index;
    }
    return stop;
}

// Appends `units` UTF-16 units of `bytes` to `piece`. The byte buffers are filled with
// UTF-16 units by reads: where they are aligned they are appended as they are, without
// the zero-filling of a resize.
inline void append_utf16(std::u16string& piece, const unsigned char* bytes, size_t units) {
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(char16_t) == 0) {
        piece.append(reinterpret_cast<const char16_t*>(bytes), units);
        return;
    }
    const size_t before = piece.size();
    piece.resize(before + units);
    std::memcpy(piece.data() + before, bytes, 2 * units);
}

// Appends `units` UTF-16 units of `bytes`, whose first CR unit is at `first_return`
// (one at least lies in front of the last unit), to `piece` without the CR units.
void append_utf16_without_cr(std::u16string& piece, const unsigned char* bytes, size_t units,
                             size_t first_return) {
    const size_t before = piece.size();
    piece.resize(before + units - 1);
    char16_t* rest = piece.data() + before;
    std::memcpy(rest, bytes, 2 * first_return);
    size_t stored = first_return;
    for (size_t index = first_return + 1; index < units; ++index) {
        const char16_t unit = unit_at(bytes, index);
        rest[stored] = unit;
        stored += unit != carriage_return ? 1 : 0;
    }
    piece.resize(before + stored);
}

// True for the part of the path behind its last "\" or "/" holding "*" or "?".
bool is_search_pattern(std::u16string_view path) {
    const size_t separator = path.find_last_of(u"\\/");
    const std::u16string_view name =
        separator == std::u16string_view::npos ? path : path.substr(separator + 1);
    return name.find_first_of(u"*?") != std::u16string_view::npos;
}

bool is_existing_file(std::u16string_view path) {
    if (!is_search_pattern(path))
        return platform::file_exists(path);
    const std::vector<platform::FindEntry> entries = platform::find_files(path);
    return !entries.empty() && !entries.front().is_folder;
}

// The encoding told by the first bytes of a file, and where its text starts.
struct DetectedEncoding {
    CPELStdioFile::TextEncoding encoding;
    uint64_t text_start;
};

// FF FE: UTF-16 with mark. EF BB BF: UTF-8 with mark. Two non-zero bytes, or a file of
// one non-zero byte: ANSI (so a big-endian mark FE FF reads as ANSI too). Anything
// else (a zero byte, an empty file): UTF-16 without mark.
DetectedEncoding detect_encoding(const unsigned char* bytes, size_t count) {
    using Encoding = CPELStdioFile::TextEncoding;
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return {Encoding::utf16, 2};
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return {Encoding::utf8, 3};
    if (count == 1 && bytes[0] != 0)
        return {Encoding::ansi, 0};
    if (count >= 2 && bytes[0] != 0 && bytes[1] != 0)
        return {Encoding::ansi, 0};
    return {Encoding::utf16, 0};
}

// One UTF-8 sequence at the start of `bytes`.
struct Utf8Sequence {
    enum class Status { complete, incomplete, invalid } status;
    size_t length;      // bytes it takes (for an invalid one: the bytes to skip)
    char32_t character; // for a complete one
};

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes the sequence at `bytes` (count >= 1). A sequence cut off by the end of the
// bytes is incomplete; a bad byte makes it invalid, skipping the bytes that were valid
// so far (at least one).
Utf8Sequence decode_utf8_sequence(const unsigned char* bytes, size_t count) {
    using Status = Utf8Sequence::Status;
    const unsigned char lead = bytes[0];
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t character = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return {Status::invalid, 1, 0};
    }
    for (size_t index = 1; index < length; ++index) {
        if (index >= count)
            return {Status::incomplete, index, 0};
        const unsigned char byte = bytes[index];
        const bool in_range = index == 1 ? byte >= low && byte <= high : is_continuation(byte);
        if (!in_range)
            return {Status::invalid, index, 0};
        character = (character << 6) | (byte & 0x3F);
    }
    return {Status::complete, length, character};
}

void append_character(std::u16string& text, char32_t character) {
    if (character <= 0xFFFF) {
        text.push_back(static_cast<char16_t>(character));
        return;
    }
    const char32_t offset = character - 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

void trace_open_failure(std::u16string_view path, const CFileException& error) {
    RuntimeTrace(platform::Format(u"Error opening file %s: (%s)", path, error.GetErrorMessage()));
}

} // namespace

int IsExistingFile(const char16_t* path) {
    if (path == nullptr)
        return 0;
    return is_existing_file(path) ? 1 : 0;
}

CPELStdioFile::CPELStdioFile() : raw_line_(initial_raw_line_size) {}

CPELStdioFile::~CPELStdioFile() = default;

void CPELStdioFile::reset_reading_state() {
    logical_position_ = 0;
    empty_read_ahead();
    stream_block_count_ = 0;
    line_piece_.clear();
    stream_position_deferred_ = false;
}

bool CPELStdioFile::Open(std::u16string_view path, uint32_t flags, CFileException* error) {
    reset_reading_state();
    if (IsOpen())
        Abort();
    CFileException local_error;
    CFileException& record = error != nullptr ? *error : local_error;
    const bool asks_write = (flags & (modeWrite | modeReadWrite)) != 0;
    const bool keeps_existing = (flags & modeNoTruncate) != 0 && is_existing_file(path);
    const bool opened = keeps_existing || !asks_write || (flags & modeCreate) == 0
                            ? open_existing(path, flags, record)
                            : open_created(path, flags, record);
    if (!opened) {
        trace_open_failure(path, record);
        return false;
    }
    return IsOpen();
}

// Opens a file that keeps its content: a first read-only look at its first bytes
// settles the encoding, then the file is opened as the caller asked and positioned
// behind its byte-order mark.
bool CPELStdioFile::open_existing(std::u16string_view path, uint32_t flags, CFileException& error) {
    const uint32_t look_flags =
        flags & ~static_cast<uint32_t>(modeWrite | modeReadWrite | typeText);
    if (!CFile::Open(path, look_flags, &error))
        return false;
    unsigned char head[3] = {};
    size_t head_count = 0;
    try {
        while (head_count < sizeof head) {
            const uint32_t got =
                CFile::Read(head + head_count, static_cast<uint32_t>(sizeof head - head_count));
            if (got == 0)
                break;
            head_count += got;
        }
    } catch (const CFileException& failure) {
        error = failure;
        Abort();
        return false;
    }
    Abort();
    const DetectedEncoding detected = detect_encoding(head, head_count);
    encoding_ = detected.encoding;
    const uint32_t open_flags = (flags & ~static_cast<uint32_t>(typeText)) | typeBinary;
    if (!CFile::Open(path, open_flags, &error))
        return false;
    try {
        Seek(static_cast<int64_t>(detected.text_start), begin);
    } catch (const CFileException& failure) {
        error = failure;
        Abort();
        return false;
    }
    return true;
}

// Creates (or truncates) the file: UTF-16 starting with the mark FF FE, or ANSI.
bool CPELStdioFile::open_created(std::u16string_view path, uint32_t flags, CFileException& error) {
    encoding_ = create_as_ansi ? TextEncoding::ansi : TextEncoding::utf16;
    const uint32_t open_flags = (flags & ~static_cast<uint32_t>(typeText)) | typeBinary;
    if (!CFile::Open(path, open_flags, &error))
        return false;
    if (encoding_ != TextEncoding::utf16)
        return true;
    try {
        static constexpr unsigned char mark[2] = {0xFF, 0xFE};
        CFile::Write(mark, sizeof mark);
    } catch (const CFileException& failure) {
        error = failure;
        Abort();
        return false;
    }
    return true;
}

uint32_t CPELStdioFile::read_from_descriptor(void* buffer, uint32_t count, uint64_t offset) {
    if (!IsOpen())
        throw_error(CFileException::invalidFile, EBADF);
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const ssize_t got =
            platform::injected_file_fault(platform::file_operation::read, GetFilePath())
                ? -1
                : ::pread(descriptor(), bytes + total, count - total,
                          static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // As CFile::Read: a descriptor opened without read access is "access denied".
            const int failure = errno;
            throw_error(failure == EBADF ? CFileException::accessDenied
                                         : CFileException::cause_from_errno(failure),
                        failure);
        }
        if (got == 0)
            break;
        total += static_cast<uint32_t>(got);
    }
    return total;
}

// The stream under the read-ahead buffer reads the file in blocks, as the C library's
// buffered stream under a stdio file does, so that line reading costs one system call
// per block rather than one per 2048 bytes. Requests of a block or more go straight to
// the file.
uint32_t CPELStdioFile::read_at(void* buffer, uint32_t count, uint64_t offset) {
    if (count >= stream_block_size)
        return read_from_descriptor(buffer, count, offset);
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const uint64_t at = offset + total;
        const bool in_block =
            at >= stream_block_origin_ && at < stream_block_origin_ + stream_block_count_;
        if (!in_block) {
            keep_read_ahead_bytes();
            stream_block_.resize(stream_block_size);
            stream_block_count_ = 0;
            stream_block_origin_ = at;
            stream_block_count_ = read_from_descriptor(stream_block_.data(), stream_block_size, at);
            if (stream_block_count_ == 0)
                break;
        }
        const uint64_t from = at - stream_block_origin_;
        const uint32_t take =
            std::min<uint32_t>(count - total, stream_block_count_ - static_cast<uint32_t>(from));
        std::memcpy(bytes + total, stream_block_.data() + from, take);
        total += take;
    }
    return total;
}

// When the stream's block holds all 2048 bytes, the read-ahead buffer is taken where
// they lie in the block instead of copying them out of it: the same bytes, without the
// copy. The buffer then refers to the block until the block is refilled, which first
// copies the buffer's bytes into its own array (keep_read_ahead_bytes).
uint32_t CPELStdioFile::FillReadAhead() {
    empty_read_ahead();
    read_ahead_origin_ = logical_position_;
    const bool in_block =
        read_ahead_origin_ >= stream_block_origin_ &&
        read_ahead_origin_ + read_ahead_size <= stream_block_origin_ + stream_block_count_;
    if (in_block) {
        read_ahead_bytes_ = stream_block_.data() + (read_ahead_origin_ - stream_block_origin_);
        read_ahead_count_ = read_ahead_size;
    } else {
        read_ahead_count_ = read_at(read_ahead_.data(), read_ahead_size, read_ahead_origin_);
    }
    defer_stream_position(read_ahead_origin_ + read_ahead_count_);
    return read_ahead_count_;
}

void CPELStdioFile::empty_read_ahead() {
    read_ahead_origin_ = 0;
    read_ahead_count_ = 0;
    read_ahead_bytes_ = read_ahead_.data();
}

void CPELStdioFile::keep_read_ahead_bytes() {
    if (read_ahead_bytes_ == read_ahead_.data())
        return;
    std::memcpy(read_ahead_.data(), read_ahead_bytes_, read_ahead_count_);
    read_ahead_bytes_ = read_ahead_.data();
}

// Makes the read-ahead buffer hold the bytes from the logical position on, refilling it
// when it is empty or does not reach `count` bytes beyond the position; returns the
// bytes it holds from the position on (0 at the end of the file).
uint32_t CPELStdioFile::buffered_bytes(uint32_t count) {
    const bool covered = read_ahead_count_ != 0 && logical_position_ >= read_ahead_origin_ &&
                         logical_position_ + count <= read_ahead_origin_ + read_ahead_count_;
    if (!covered && FillReadAhead() == 0)
        return 0;
    return read_ahead_count_ - static_cast<uint32_t>(logical_position_ - read_ahead_origin_);
}

uint32_t CPELStdioFile::Read(void* buffer, uint32_t count) {
    if (count == 0)
        return 0;
    if (count > read_ahead_size) {
        const uint32_t got = read_at(buffer, count, logical_position_);
        defer_stream_position(logical_position_ + got);
        logical_position_ += got;
        empty_read_ahead();
        return got;
    }
    const uint32_t take = std::min(count, buffered_bytes(count));
    if (take == 0)
        return 0;
    std::memcpy(buffer, read_ahead_bytes_ + (logical_position_ - read_ahead_origin_), take);
    logical_position_ += take;
    return take;
}

uint64_t CPELStdioFile::Seek(int64_t offset, int from) {
    // From the current position means from the logical one, as a buffered stream reads:
    // the descriptor runs ahead of it after reads out of the read-ahead buffer.
    if (from == current) {
        offset += static_cast<int64_t>(logical_position_);
        from = begin;
    }
    const uint64_t position = CFile::Seek(offset, from);
    stream_position_deferred_ = false;
    logical_position_ = position;
    return position;
}

void CPELStdioFile::Write(const void* buffer, uint32_t count) {
    settle_stream_position();
    // The written bytes may lie in the read-ahead buffer or the stream's block; both are
    // read again when needed.
    empty_read_ahead();
    stream_block_count_ = 0;
    CFile::Write(buffer, count);
}

void CPELStdioFile::SetLength(uint64_t length) {
    settle_stream_position();
    empty_read_ahead();
    stream_block_count_ = 0;
    CFile::SetLength(length);
}

uint64_t CPELStdioFile::GetStreamPosition() const {
    if (stream_position_deferred_ && IsOpen())
        return deferred_stream_position_;
    return CFile::GetStreamPosition();
}

void CPELStdioFile::settle_stream_position() {
    if (!stream_position_deferred_)
        return;
    CFile::Seek(static_cast<int64_t>(deferred_stream_position_), begin);
    stream_position_deferred_ = false;
}

void CPELStdioFile::defer_stream_position(uint64_t position) {
    stream_position_deferred_ = true;
    deferred_stream_position_ = position;
}

void CPELStdioFile::SetFilePath(std::u16string_view path) {
    if (path.data() == nullptr)
        throw std::invalid_argument("CPELStdioFile::SetFilePath: null path");
    CFile::SetFilePath(path);
}

CPELStdioFile::LineStep CPELStdioFile::ReadLineStep(size_t k, bool replace_unfit) {
    if (k == 0)
        return LineStep::none;
    const size_t unit = unit_size();
    if (raw_line_.size() < k * unit)
        raw_line_.resize(k * unit);
    const size_t room = k - 1;
    if (room == 0)
        return LineStep::none;
    // A UTF-8 step reads at least one whole sequence, however small its room.
    const size_t wanted = encoding_ == TextEncoding::utf8 ? std::max<size_t>(room, 4) : room * unit;
    const uint64_t start = logical_position_;
    const unsigned char* bytes = nullptr;
    size_t count = 0;
    if (wanted > read_ahead_size) {
        if (raw_line_.size() < wanted)
            raw_line_.resize(wanted);
        count = Read(raw_line_.data(), static_cast<uint32_t>(wanted));
        bytes = raw_line_.data();
    } else {
        // The bytes that Read would copy, taken where they lie in the read-ahead buffer.
        count = std::min<size_t>(wanted, buffered_bytes(static_cast<uint32_t>(wanted)));
        bytes = read_ahead_bytes_ + (start - read_ahead_origin_);
        logical_position_ = start + count;
    }
    if (count == 0)
        return LineStep::none;
    switch (encoding_) {
    case TextEncoding::utf16:
        return decode_utf16(bytes, count, start, line_piece_);
    case TextEncoding::ansi:
        return decode_ansi(bytes, count, start, line_piece_);
    case TextEncoding::utf8:
        break;
    }
    return decode_utf8(bytes, count, count < wanted, room, replace_unfit, start, line_piece_);
}

// Ends a step at index `stop` (in characters of `unit` bytes) where a line feed or a NUL
// stands: the next step starts behind it, and so does the stream, as if the step had
// seeked there.
void CPELStdioFile::end_step_behind(uint64_t start, size_t unit, size_t stop) {
    const uint64_t behind = start + unit * (stop + 1);
    logical_position_ = behind;
    defer_stream_position(behind);
}

// Appends the characters of a UTF-16 step to `piece`: up to the first line feed (the
// line is complete) or NUL (dropped; the line goes on in the next step), without CR.
CPELStdioFile::LineStep CPELStdioFile::decode_utf16(const unsigned char* bytes, size_t count,
                                                    uint64_t start, std::u16string& piece) {
    const size_t characters = count / 2; // an odd last byte at the end of the file is dropped
    if (characters == 0)
        return LineStep::none;
    const Utf16Stop stop = find_utf16_stop(bytes, characters);
    if (stop.first_return + 1 >= stop.index)
        append_utf16(piece, bytes, stop.first_return);
    else
        append_utf16_without_cr(piece, bytes, stop.index, stop.first_return);
    if (stop.index == characters)
        return LineStep::piece;
    const bool line_end = unit_at(bytes, stop.index) == line_feed;
    end_step_behind(start, 2, stop.index);
    return line_end ? LineStep::line_end : LineStep::piece;
}

// Appends the characters of an ANSI step (Windows-1252) to `piece`, with the line feed,
// NUL and CR rules of decode_utf16.
CPELStdioFile::LineStep CPELStdioFile::decode_ansi(const unsigned char* bytes, size_t count,
                                                   uint64_t start, std::u16string& piece) {
    const std::array<char16_t, 256>& table = ansi_table();
    const size_t before = piece.size();
    piece.resize(before + count);
    char16_t* characters = piece.data() + before;
    size_t stored = 0;
    size_t index = 0;
    for (; index < count; ++index) {
        const unsigned char byte = bytes[index];
        if (byte == line_feed || byte == 0)
            break;
        if (byte != carriage_return)
            characters[stored++] = table[byte];
    }
    piece.resize(before + stored);
    if (index == count)
        return LineStep::piece;
    end_step_behind(start, 1, index);
    return bytes[index] == line_feed ? LineStep::line_end : LineStep::piece;
}

// Appends at most `room` UTF-16 units of a UTF-8 step to `piece`. Only whole
// sequences are taken: a sequence cut off by the end of the step is left for the next
// step (at the end of the file it becomes U+FFFD, as a bad byte does). A line feed
// completes the line, a NUL ends the piece; both are consumed and not stored, and CR is
// dropped. The logical position ends behind the last byte taken.
CPELStdioFile::LineStep CPELStdioFile::decode_utf8(const unsigned char* bytes, size_t count,
                                                   bool at_end, size_t room, bool replace_unfit,
                                                   uint64_t start, std::u16string& piece) {
    using Status = Utf8Sequence::Status;
    const size_t limit = piece.size() + room;
    const size_t before = piece.size();
    LineStep result = LineStep::piece;
    size_t index = 0;
    while (index < count && piece.size() < limit) {
        const unsigned char byte = bytes[index];
        if (byte < 0x80) {
            ++index;
            if (byte == line_feed) {
                result = LineStep::line_end;
                break;
            }
            if (byte == 0)
                break;
            if (byte != carriage_return)
                piece.push_back(byte);
            continue;
        }
        const Utf8Sequence sequence = decode_utf8_sequence(bytes + index, count - index);
        if (sequence.status == Status::incomplete && !at_end)
            break;
        const char32_t character =
            sequence.status == Status::complete ? sequence.character : U'\xFFFD';
        if (piece.size() + (character > 0xFFFF ? 2 : 1) > limit) {
            // A character of two units in a room of one cannot be split.
            const bool nothing_taken = piece.size() == before;
            if (nothing_taken && !replace_unfit)
                result = LineStep::full;
            if (nothing_taken && replace_unfit) {
                piece.push_back(u'\xFFFD');
                index += sequence.length;
            }
            break;
        }
        append_character(piece, character);
        index += sequence.length;
    }
    logical_position_ = start + index;
    if (index < count)
        defer_stream_position(start + index);
    return result;
}

// A step of the line reader that takes everything the read-ahead buffer holds from the
// logical position on (refilled when it holds less than one character). Steps of any
// size give the same lines; the string form of ReadString has no size limit, so it
// takes the largest steps that cost no extra read.
CPELStdioFile::LineStep CPELStdioFile::read_buffered_step(std::u16string& piece) {
    const size_t wanted = encoding_ == TextEncoding::utf8 ? 4 : unit_size();
    const uint64_t start = logical_position_;
    const size_t count = buffered_bytes(static_cast<uint32_t>(wanted));
    if (count == 0)
        return LineStep::none;
    const unsigned char* bytes = read_ahead_bytes_ + (start - read_ahead_origin_);
    logical_position_ = start + count;
    switch (encoding_) {
    case TextEncoding::utf16:
        return decode_utf16(bytes, count, start, piece);
    case TextEncoding::ansi:
        return decode_ansi(bytes, count, start, piece);
    case TextEncoding::utf8:
        break;
    }
    return decode_utf8(bytes, count, count < wanted, count, true, start, piece);
}

// The usual line of a UTF-16 file, which lies whole in the read-ahead buffer with its
// line feed and holds no NUL and no CR but one in front of the line feed, taken in one
// step as read_buffered_step would take it. False, with nothing changed, for any other.
bool CPELStdioFile::read_whole_utf16_line(std::u16string& line) {
    const uint64_t start = logical_position_;
    if (start < read_ahead_origin_ || start >= read_ahead_origin_ + read_ahead_count_)
        return false;
    const size_t offset = static_cast<size_t>(start - read_ahead_origin_);
    const unsigned char* bytes = read_ahead_bytes_ + offset;
    const size_t units = (read_ahead_count_ - offset) / 2;
    const Utf16Stop stop = find_utf16_stop(bytes, units);
    if (stop.index == units || stop.first_return + 1 < stop.index ||
        unit_at(bytes, stop.index) != line_feed)
        return false;
    append_utf16(line, bytes, stop.first_return);
    end_step_behind(start, 2, stop.index);
    return true;
}

bool CPELStdioFile::ReadString(std::u16string& line) {
    line.clear();
    if (encoding_ == TextEncoding::utf16 && read_whole_utf16_line(line))
        return true;
    return read_line_in_steps(line);
}

// ReadString(string) in steps of the line reader, which append straight to the caller's
// string; it keeps its storage from line to line.
bool CPELStdioFile::read_line_in_steps(std::u16string& line) {
    LineStep step = LineStep::piece;
    try {
        while (step == LineStep::piece)
            step = read_buffered_step(line);
    } catch (...) {
        line.clear();
        throw;
    }
    return step == LineStep::line_end || !line.empty();
}

char16_t* CPELStdioFile::ReadString(char16_t* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0)
        return nullptr;
    line_piece_.clear();
    size_t remaining = size;
    bool any_piece = false;
    for (;;) {
        const size_t before = line_piece_.size();
        // Only a buffer that has no room for more than one unit at all takes a character
        // of two units as U+FFFD; otherwise such a character waits for the next call.
        const LineStep step = ReadLineStep(std::min(raw_line_.size(), remaining), before == 0);
        if (step == LineStep::none || step == LineStep::full)
            break;
        any_piece = true;
        remaining -= line_piece_.size() - before;
        if (step == LineStep::line_end || remaining == 0)
            break;
    }
    std::copy(line_piece_.begin(), line_piece_.end(), buffer);
    buffer[line_piece_.size()] = 0;
    return any_piece ? buffer : nullptr;
}

// Appends the text in the file's encoding.
void CPELStdioFile::append_encoded(std::u16string_view text, std::string& bytes) const {
    switch (encoding_) {
    case TextEncoding::utf16:
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        return;
    case TextEncoding::ansi:
        bytes += platform::utf16_to_ansi(text);
        return;
    case TextEncoding::utf8:
        bytes += platform::utf16_to_utf8(text);
        return;
    }
}

void CPELStdioFile::WriteString(std::u16string_view text) {
    std::string bytes;
    size_t start = 0;
    for (size_t index = 0; index < text.size(); ++index) {
        if (text[index] != carriage_return && text[index] != line_feed)
            continue;
        append_encoded(text.substr(start, index - start), bytes);
        append_encoded(u"\r\n", bytes);
        start = index + 1;
    }
    append_encoded(text.substr(start), bytes);
    constexpr size_t largest_write = size_t{1} << 30;
    for (size_t written = 0; written < bytes.size(); written += largest_write) {
        const size_t part = std::min(largest_write, bytes.size() - written);
        Write(bytes.data() + written, static_cast<uint32_t>(part));
    }
}
