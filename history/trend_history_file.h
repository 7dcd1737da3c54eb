// The day files the trend program writes for a group of storage kind 0: one file per
// group and local calendar day, "<group in hex><yy><mm><dd>.hst" in the history folder.
// Two versions, told apart by the first 16-bit word:
//   version 2: version, first-record offset, record size (16 bits each), the group
//     block of 54 bytes (the tag count N in its last two bytes), N names of 256 ANSI
//     bytes; records of a 32-bit count of seconds since 1970 and N 32-bit floats;
//   version 3: version, first-record offset, record size, name text length L, 8 bytes
//     of the trend program's, the 54-byte block, L bytes of ANSI names (name and a
//     second text per tag, each followed by TAB); records of a FILETIME and N doubles.
// The library only reads these files. This reader includes only platform/ and the
// shared records, so our history library (siblings/hst/) reads the files with it too. A header is
// checked before anything is read by it: a record size of 0, above 4096, or too short for its time
// and N values, and a first record beyond the file, make the file unreadable.
//
//   CTrendHistoryFile file;
//   if (file.Open(path) && file.ReadHead() && file.ReadNames(names) == ...) ...
#pragma once

#include "exports/types.h"
#include "platform/file.h"

#include <cstdint>
#include <string>
#include <vector>

// Local date of the UTC time `time` (a FILETIME count) as the name of `group_number`'s
// day file, "%02x%c%c%02d%02d.hst" below group 256 and "%03x..." from there on; a time
// before 1970, or one without a calendar date, gives "??????.???", which never opens.
std::u16string MakeHstFileName(int group_number, int64_t time);

// The fields of a day file's head that the readers use.
struct CHstHeader {
    int version = 0;
    uint32_t first_record_offset = 0;
    uint32_t record_size = 0;
    uint32_t name_length = 0; // version 3 only
    int tag_count = 0;
    int64_t record_count = 0;
};

// The largest record the readers take.
inline constexpr uint32_t hst_largest_record = 4096;

// The record just read: its time as a FILETIME count (version-2 seconds widened) and
// its values, read in place until the next read of the same file.
class CHstRecord {
public:
    int64_t time = 0;
    double Value(int column) const;
    // The values of columns 0 to count - 1 (count no more than the file's tag count).
    void CopyValues(double* values, int count) const;

private:
    friend class CTrendHistoryFile;
    const unsigned char* bytes_ = nullptr;
    int version_ = 3;
};

// One day file opened for reading. Records are read through a block of 64 KiB, in the
// direction of the read, so a long read makes one system call per block; the start
// searches read single records.
class CTrendHistoryFile {
public:
    enum class ReadResult { record, end_of_file, failed };
    enum class NamesResult { names, unreadable, too_few_pairs };

    // Opens the file read-only (denying nobody); false when it does not open.
    bool Open(std::u16string_view path);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // Reads the version, the header and the group block; false for a version other
    // than 2 or 3, a tag count below 1 or a short read.
    bool ReadHead();
    // Reads the tag names that follow the block (call after ReadHead).
    NamesResult ReadNames(std::vector<std::u16string>& names);
    // Takes the record count from the file's length; false when the header's record
    // size or first-record offset cannot hold whole records of this file, or when the
    // file holds none.
    bool CountRecords();

    const CHstHeader& Header() const { return header_; }
    int64_t RecordCount() const { return header_.record_count; }

    // Reads record `index` alone (the start searches).
    ReadResult ReadRecordAlone(int64_t index, CHstRecord& record);
    // Reads record `index` through the block, which is filled from the record on when
    // reading forward and up to it when reading backward. A record cut short by the end
    // of the file is the end of the file.
    ReadResult ReadRecord(int64_t index, bool backward, CHstRecord& record);

    // Records read since the file was opened, by either reader (for measurements).
    int64_t RecordsRead() const { return records_read_; }

private:
    ReadResult fill(int64_t first_byte, uint32_t size, int64_t wanted_byte);
    void decode(const unsigned char* bytes, CHstRecord& record) const;

    CFile file_;
    CHstHeader header_;
    std::vector<unsigned char> block_;
    int64_t block_start_ = 0;
    uint32_t block_length_ = 0;
    int64_t records_read_ = 0;
};
