// A text file with a scrambled mode, fixed when the object is made: the text is stored
// as UTF-16 code units whose bytes pass through a reversible per-byte transform, behind
// the byte-order mark FF FE in plain. The alarm and event history files of history
// format 3 and the run-time global procedure file are stored so. With the mode off the
// file is exactly a CPELStdioFile.
//
//   CPELBinaryFile history(true);
//   if (history.Open(path, CFile::modeRead | CFile::shareDenyNone))
//       for (std::u16string line; history.ReadString(line);) { ... }
#pragma once

#include "foundation/pel_stdio_file.h"

#include <cstddef>
#include <string>
#include <string_view>

// Applies the transform of the scrambled mode to `byte_count` bytes of `source`, into
// `destination` (which may be `source`). False for a null buffer with a non-zero count.
bool ScrambleTextBytes(void* destination, size_t byte_count, const void* source);
// The inverse of ScrambleTextBytes, with the same arguments and result.
bool UnscrambleTextBytes(void* destination, size_t byte_count, const void* source);

// Data of the binary file class; it holds nothing.
class CPELBinaryData {
public:
    virtual ~CPELBinaryData() = default;
};

class CPELBinaryFile : public CPELStdioFile {
public:
    explicit CPELBinaryFile(bool scrambled);
    ~CPELBinaryFile() override;

    // As CPELStdioFile::Open; in scrambled mode a UTF-16 file is then positioned behind
    // its byte-order mark (for a new file, behind the mark that Open wrote).
    bool Open(std::u16string_view path, uint32_t flags, CFileException* error = nullptr) override;

    // Scrambled mode: writes the text's UTF-16 bytes scrambled at the position of the
    // underlying stream, as they are (no line end added, no CR LF conversion).
    void WriteString(std::u16string_view text) override;

    // Scrambled mode: the next line from the position of the underlying stream, CR
    // dropped, ended by a line feed (not stored). True when at least one unit was read,
    // false at the end of the file. The logical position follows the reads.
    bool ReadString(std::u16string& line) override;

    // Scrambled mode: as above, storing at most size-1 units, the ending line feed
    // included, terminated with NUL. Always the buffer (an empty text at the end of the
    // file); nothing is stored for a size of 0.
    char16_t* ReadString(char16_t* buffer, uint32_t size) override;

    bool is_scrambled() const { return scrambled_; }

private:
    template <class Store> void read_scrambled_units(Store&& store);

    const bool scrambled_;
    std::string scrambled_bytes_; // the bytes of one scrambled write
    CPELBinaryData binary_data_;
};
