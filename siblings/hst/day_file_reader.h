// A reader of one trend day file for the history library: the file's column names and
// its records in file order, read forward through one block at a time. The files are
// the trend program's ("<group in hex><yy><mm><dd>.hst"), in either version:
//   version 2: version, first-record offset, record size (16 bits each), a group block
//     of 54 bytes (the tag count N in its last two bytes), N names of 256 ANSI bytes;
//     records of a 32-bit count of seconds since 1970 and N 32-bit floats;
//   version 3: version, first-record offset, record size, name text length L, 8 bytes
//     of the trend program's, the 54-byte block, L bytes of ANSI names (a name and a
//     second text per tag, each followed by TAB); records of a FILETIME and N doubles.
// All fields are little-endian. The library reads the files itself rather than through
// the runtime's file exports, which admit one caller at a time and would answer "no
// data" to a conversion that meets another reader.
//
//   CDayFileReader day;
//   if (day.Open(u"/app/hst/01261220.hst"))
//       while (day.Next(record)) ...
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One record: its UTC time as a FILETIME count and one value per column.
struct CDayRecord {
    int64_t time = 0;
    std::vector<double> values;
};

class CDayFileReader {
public:
    // Opens the file and checks its head: false when it does not open, its version is
    // neither 2 nor 3, it has no tag, its names cannot be read, or its record size (0,
    // above 4096, or too short for the time and N values) or first-record offset
    // (beyond the file) cannot hold records.
    bool Open(std::u16string_view path);

    int Version() const { return version_; }
    const std::vector<std::u16string>& Names() const { return names_; }

    // Reads the next whole record; false at the end of the file (a record cut short by
    // it included) or on a read error.
    bool Next(CDayRecord& record);

private:
    bool read_head();
    bool read_names(uint32_t name_length);
    bool fill_block();

    CFile file_;
    int version_ = 0;
    uint32_t first_record_offset_ = 0;
    uint32_t record_size_ = 0;
    std::vector<std::u16string> names_;
    std::vector<unsigned char> block_;
    size_t block_used_ = 0;
    size_t block_length_ = 0;
};
