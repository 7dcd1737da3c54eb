// The text-file functions of the expression language: write a text into a file, find a
// line, and write or read a message at a character offset. Files go through
// CPELStdioFile and are opened and closed within each call.
#pragma once

struct CMathValue;

// FILEWRITE(file, text[, mode]): mode 0 (and any mode above 3) rewrites the file as ANSI,
// 2 as UTF-16 with a byte-order mark; 1 and 3 append a line break and the text to an
// existing file (a missing one is written as by 0 and 2). 0 written, -1 wrong arguments,
// -2 the file could not be opened or written (an append that cannot open leaves it).
void BuiltinFileWrite(CMathValue* result, int argument_count, CMathValue** arguments);
// GETLINE(file, search text or line number, "store tag"[, case[, "overflow tag"[, x]]]):
// the number of lines holding the text (the first stored), or 1 when line n exists
// (stored); -1 to -8 for the failures in the order of the arguments.
void BuiltinGetLine(CMathValue* result, int argument_count, CMathValue** arguments);
// FILEWRITEMESSAGE(file, offset, message, line break): the byte position written at.
void BuiltinFileWriteMessage(CMathValue* result, int argument_count, CMathValue** arguments);
// FILEREADMESSAGE(file, offset, "tag", count): reads up to count characters (count 0
// the line) into the tag; the byte position after what was read.
void BuiltinFileReadMessage(CMathValue* result, int argument_count, CMathValue** arguments);
