// The reference-counted opening and closing of the tag database behind DBOpen and
// DBClose. The caller holds RuntimeLock.
//
//   if (OpenTagDatabase(TagsRuntime())) { ... CloseTagDatabase(TagsRuntime(), 1); }
#pragma once

class CTagsRuntime;
struct CTagDatabaseFiles;

// 1 when the database is open afterwards (loaded now or already open), 0 when it failed.
int OpenTagDatabase(CTagsRuntime& tags);
// Drops a reference; at the last one, or at once when `flag` is 0, saves and closes.
void CloseTagDatabase(CTagsRuntime& tags, int flag);
// The files of a load, by the application's and the program's folders.
CTagDatabaseFiles TagDatabaseFiles(const CTagsRuntime& tags);
