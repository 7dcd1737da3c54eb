// The text file of the runtime: every INI file, tag list, translation file, history and
// event file goes through CPELStdioFile. Existing files are read as UTF-16 (with the
// byte-order mark FF FE or without one), UTF-8 (with the mark EF BB BF) or ANSI
// (Windows-1252, one byte per character); a file the runtime creates is UTF-16 with
// FF FE, or ANSI without a mark when `create_as_ansi` is set before `Open`. Written
// line ends are CR LF. Reads go through a 2048-byte read-ahead buffer.
//
//   CPELStdioFile file;
//   if (file.Open(u"Config\\event.evt", CFile::modeRead | CFile::shareDenyNone))
//       for (std::u16string line; file.ReadString(line);) { ... }
#pragma once

#include "platform/file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 1 when the path names an existing entry that is not a folder, else 0 (also for a
// null path). With "*" or "?" in its last component the path is a search pattern, and
// the answer is about the first entry that matches, in name order.
int IsExistingFile(const char16_t* path);

class CPELStdioFile : public CFile {
public:
    // How the characters of the open file are stored.
    enum class TextEncoding { ansi, utf16, utf8 };

    static constexpr uint32_t read_ahead_size = 2048;
    static constexpr size_t initial_raw_line_size = 128;

    CPELStdioFile();
    ~CPELStdioFile() override;

    // The run-time class name, the same for every subclass.
    virtual const char* GetRuntimeClass() const { return "CPELStdioFile"; }

    // Opens the file in binary mode. An existing file that is not to be truncated (or
    // a file opened without write access, or without modeCreate) keeps its encoding,
    // which is detected from its first bytes, and reading starts behind its byte-order
    // mark. Otherwise the file is created or truncated: UTF-16 with the mark FF FE, or
    // ANSI without a mark when `create_as_ansi` is set. False when the file cannot be
    // opened (the cause is in `error` when given, and is traced); never throws.
    bool Open(std::u16string_view path, uint32_t flags, CFileException* error = nullptr) override;

    // Delivers up to `count` bytes from the logical position and advances it; 0 at the
    // end of the file. Counts up to 2048 come out of the read-ahead buffer, larger ones
    // are read from the file directly. Throws CFileException on a read error.
    uint32_t Read(void* buffer, uint32_t count) override;

    // The file's seek, `current` counting from the logical position; the logical
    // position becomes its result. The read-ahead buffer is kept. Throws CFileException
    // for a position before the start.
    uint64_t Seek(int64_t offset, int from) override;

    // Writes at the position of the underlying stream (not at the logical position,
    // which does not move). Throws CFileException when not all bytes are written.
    void Write(const void* buffer, uint32_t count) override;
    // Changes the file's length; what was buffered is read again.
    void SetLength(uint64_t length) override;

    // Position of the underlying stream, which runs ahead of the logical position after
    // buffered reads.
    uint64_t GetStreamPosition() const override;

    // The logical position: the offset of the next byte that `Read` returns.
    virtual uint64_t GetPosition() const { return logical_position_; }

    // Writes the text in the file's encoding with every CR and every LF written as CR LF
    // (so a CR LF pair in the text becomes two line ends); nothing for an empty text.
    virtual void WriteString(std::u16string_view text);

    // The next line without its CR and LF characters (a CR or a NUL inside the line is
    // dropped too). True when a line or a last unterminated piece was read, false at the
    // end of the file.
    virtual bool ReadString(std::u16string& line);

    // The next line, or its first size-1 characters, without CR, LF and NUL, terminated
    // with NUL; the rest of a longer line comes with the next call (a line of exactly
    // size-1 characters is followed by its empty rest). Null when nothing at all could be
    // read (end of file), and for a null buffer or a size below 2.
    virtual char16_t* ReadString(char16_t* buffer, uint32_t size);

    // Stores the file's path; a null path throws std::invalid_argument.
    void SetFilePath(std::u16string_view path) override;

    // The encoding settled by the last `Open` (ANSI before the first).
    TextEncoding text_encoding() const { return encoding_; }

    // When set before `Open` creates a file, the file is ANSI without a byte-order mark.
    bool create_as_ansi = false;

protected:
    // What one step of the line reader produced: nothing (end of file), a piece, the
    // last piece of a line, or nothing because the next character (a UTF-8 character of
    // two UTF-16 units) does not fit in the step.
    enum class LineStep { none, piece, line_end, full };

    // Refills the read-ahead buffer from the logical position; returns the bytes read.
    uint32_t FillReadAhead();

    // One step of the line reader: at most k-1 characters of the current line appended
    // to the line piece, without CR. `line_end` when the step reached the line feed (the next
    // step starts behind it), `none` at the end of the file. A character of two units
    // that meets a room of one becomes U+FFFD when `replace_unfit` is set, else the step
    // gives `full`.
    LineStep ReadLineStep(size_t k, bool replace_unfit = true);

    // Moves the underlying stream to where the reads left it, when that is still to do.
    void settle_stream_position();
    // Records where the underlying stream stands after a read that did not move it.
    void defer_stream_position(uint64_t position);
    void set_logical_position(uint64_t position) { logical_position_ = position; }
    // Reads up to `count` bytes at `offset` without moving the underlying stream; fewer
    // only at the end of the file. Throws CFileException on a read error.
    uint32_t read_at(void* buffer, uint32_t count, uint64_t offset);

private:
    // Reads straight from the descriptor at `offset`, without moving the stream.
    uint32_t read_from_descriptor(void* buffer, uint32_t count, uint64_t offset);
    void reset_reading_state();
    void empty_read_ahead();
    void keep_read_ahead_bytes();
    bool open_existing(std::u16string_view path, uint32_t flags, CFileException& error);
    bool open_created(std::u16string_view path, uint32_t flags, CFileException& error);
    uint32_t buffered_bytes(uint32_t count);
    size_t unit_size() const { return encoding_ == TextEncoding::utf16 ? 2 : 1; }
    LineStep read_buffered_step(std::u16string& piece);
    bool read_whole_utf16_line(std::u16string& line);
    bool read_line_in_steps(std::u16string& line);
    void end_step_behind(uint64_t start, size_t unit, size_t stop);
    LineStep decode_utf16(const unsigned char* bytes, size_t count, uint64_t start,
                          std::u16string& piece);
    LineStep decode_ansi(const unsigned char* bytes, size_t count, uint64_t start,
                         std::u16string& piece);
    LineStep decode_utf8(const unsigned char* bytes, size_t count, bool at_end, size_t room,
                         bool replace_unfit, uint64_t start, std::u16string& piece);
    void append_encoded(std::u16string_view text, std::string& bytes) const;

    // The underlying stream's block of the file (allocated on the first read).
    static constexpr uint32_t stream_block_size = 64 * 1024;
    std::vector<unsigned char> stream_block_;
    uint64_t stream_block_origin_ = 0;
    uint32_t stream_block_count_ = 0;

    uint64_t read_ahead_origin_ = 0;
    // Aligned for the UTF-16 units it holds, which are then appended to lines as they are.
    alignas(char16_t) std::array<unsigned char, read_ahead_size> read_ahead_{};
    uint32_t read_ahead_count_ = 0;
    // Where the read-ahead buffer's bytes are: in read_ahead_, or in the stream's block
    // when they were all there.
    const unsigned char* read_ahead_bytes_ = read_ahead_.data();
    uint64_t logical_position_ = 0;
    std::u16string line_piece_;
    std::vector<unsigned char> raw_line_;
    TextEncoding encoding_ = TextEncoding::ansi;
    // Where the underlying stream would stand had every read moved it; the stream is
    // moved there only before an operation that uses its position.
    bool stream_position_deferred_ = false;
    uint64_t deferred_stream_position_ = 0;
};
