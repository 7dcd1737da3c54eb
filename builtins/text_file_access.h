// What the text-file functions share: the trace of an open failure, the encoding of a
// file they create, the character offsets of UTF-16 files, and the 32-bit results.
//
//   CPELStdioFile file;
//   file.create_as_ansi = new_files_are_ansi();
//   if (!open_traced(file, name, CFile::modeReadWrite | CFile::modeCreate)) ...
#pragma once

#include "foundation/pel_stdio_file.h"

#include <cstdint>
#include <string>
#include <string_view>

struct CMathValue;

// "Unable to open file '<name>': File not found." and the other causes; empty for a
// cause without a message.
std::u16string open_failure_message(const CFileException& error, std::u16string_view name);

// Opens the file; on failure traces open_failure_message (when it has one) and returns
// false.
bool open_traced(CPELStdioFile& file, std::u16string_view name, uint32_t flags);

// Whether a file created now is ANSI: [Language] Code of "Localization.ini" in the host
// executable's folder is "EN-US" (in any case; the default), else it is UTF-16.
bool new_files_are_ansi();

// The byte position of a character offset: 2 n + 2 in a UTF-16 file (the byte-order mark
// counted), n otherwise; -1 stays -1.
int64_t byte_offset(const CPELStdioFile& file, int64_t offset);

// Moves to the offset's byte position: the end for -1, the start for any other negative
// offset. Returns the position.
uint64_t move_to_offset(CPELStdioFile& file, int32_t offset);

// A byte position or length as the integer result; 0 with quality 0 when it does not fit
// 32 bits.
void set_position_result(CMathValue* result, uint64_t position);
