// The file and folder functions of the expression language: copy, delete, rename, find
// and measure files and folders. Failures are results (integers, or quality 0), never
// errors of the script. FileDelete, FileRename, FindFile, GetFileTime and
// GetFileAttributes join a relative name to the application folder; the others take
// their names as given (relative to the process's current folder). A name longer than
// 260 characters is refused as not found.
#pragma once

struct CMathValue;

// FILECOPY(source pattern, target[, time-out]): 1 every match copied (an existing target
// replaced); 0 nothing matched; 0 with quality 0 for a failed copy or wrong arguments.
void BuiltinFileCopy(CMathValue* result, int argument_count, CMathValue** arguments);
// FILEDELETE(pattern): 1 every matching file deleted, else 0.
void BuiltinFileDelete(CMathValue* result, int argument_count, CMathValue** arguments);
// FILERENAME(source pattern, target): 1 every match (folders too) moved; 0 otherwise, and
// when the target is an existing folder.
void BuiltinFileRename(CMathValue* result, int argument_count, CMathValue** arguments);
// FINDFILE(pattern[, "names tag"[, time-out]]): the number of matching files; their
// names go into the tag's elements from the one the name gives (element 1 without one).
void BuiltinFindFile(CMathValue* result, int argument_count, CMathValue** arguments);
// FILELENGTH(name): the size in bytes (2147483647 for 2 GiB or more); 0 when not found.
void BuiltinFileLength(CMathValue* result, int argument_count, CMathValue** arguments);
// GETFILETIME(name, format): the last-write time in local time, format 0 date and time,
// 1 the date, 2 the time; the empty text otherwise.
void BuiltinGetFileTime(CMathValue* result, int argument_count, CMathValue** arguments);
// GETFILEATTRIBUTES(name): folder 0x10, read-only 0x01, archive 0x20 (a file), normal
// 0x80 when no other bit; -1 when it does not exist.
void BuiltinGetFileAttributes(CMathValue* result, int argument_count, CMathValue** arguments);
// FINDPATH(name): 1 for an existing folder, else 0; 0 with quality 0 for an argument that
// is not a non-empty text.
void BuiltinFindPath(CMathValue* result, int argument_count, CMathValue** arguments);
// DELETEOLDERFILES(folder, mask, date): deletes the matching files written before the
// date (local) and returns their number.
void BuiltinDeleteOlderFiles(CMathValue* result, int argument_count, CMathValue** arguments);
// DIRCREATE(folder[, full path]): 1 created, 0 not (also when it exists), -1 wrong count.
void BuiltinDirCreate(CMathValue* result, int argument_count, CMathValue** arguments);
// DIRDELETE(folder[, empty only]): 1 removed, 0 not, -2 not empty (empty-only mode), -1
// wrong arguments.
void BuiltinDirDelete(CMathValue* result, int argument_count, CMathValue** arguments);
// DIRRENAME(path, from, to): moves path+from to path+to (joined without a separator);
// 1 moved, else 0.
void BuiltinDirRename(CMathValue* result, int argument_count, CMathValue** arguments);
// DIRLENGTH(folder): real: the total size of the files below it; -2 not found, -1 wrong
// count.
void BuiltinDirLength(CMathValue* result, int argument_count, CMathValue** arguments);
