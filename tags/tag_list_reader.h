// The readers of the four tag lists: "tagi.bin" (internal tags), "tagl.plc" (soft-PLC),
// "basetagl.txt" (base project) and "tagl.txt" (application). Each list is a text file
// whose line 1 is a header; a tag line "lead|name|size|type|class|description" is
// followed by its continuation lines, which end at the next line that begins with "#"
// and a character other than A, H, I and P. They run inside DBOpen under RuntimeLock.
//
//   if (!LoadApplicationTagList(database, path)) { /* the list cannot be opened */ }
#pragma once

#include <string_view>

class CVoxDatabase;

// Each returns 1, or 0 when the file cannot be opened (the base-project reader always
// returns 1), and sets the list's count in the database's counts. Each adds the
// attribute records it read and the lines it skipped or ignored to the counts'
// tag_list_records and tag_list_ignored_lines, and traces every line it skips or
// ignores with the file, the line number and the reason; the internal and application
// readers trace a list that does not open with its path.
int LoadInternalTagList(CVoxDatabase& database, std::u16string_view path);
int LoadSoftPlcTagList(CVoxDatabase& database, std::u16string_view path);
int LoadBaseTagList(CVoxDatabase& database, std::u16string_view path);
int LoadApplicationTagList(CVoxDatabase& database, std::u16string_view path);
