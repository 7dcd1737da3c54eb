// Files and folders by path: existence, copy, rename, delete, search with "*" and "?"
// patterns, file times as FILETIME, and the translation of the runtime's Windows-style
// paths into names on this system.
//
//   std::string native = platform::resolve_path(u"C:\\Apps\\Demo\\DEMO.APP");
//   for (auto& entry : platform::find_files(u"/apps/demo/*.app")) { ... }
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The native (UTF-8) name of a runtime path: "\" and "/" both separate components, a
// drive prefix such as "C:" is dropped, and each component that has no exact entry on
// disk takes the one entry of its folder whose name matches ignoring case (the first
// in name order when several do). Components that do not exist at all are kept as
// written, so the result can name a file to be created. A relative path stays relative
// to the current folder.
std::string resolve_path(std::u16string_view path);

// The runtime's text form of a native name.
std::u16string native_to_path(std::string_view native);

// The one native name of the file a runtime path names: resolve_path's name made
// absolute with every link, "." and ".." resolved, so that all the texts that name one
// file (through other separators, letter cases or links) give the same name. When the
// last component does not exist, its folder is resolved so and the component kept as
// resolve_path gives it. Empty for an empty path.
std::string canonical_path(std::u16string_view path);

// What tells whether a file has changed: which file it is (device and inode), its size
// and its modification time.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_seconds = 0;
    int64_t modified_nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file open on `descriptor`, or of the file a path names (links
// followed); false when it cannot be had.
bool get_file_stamp(int descriptor, FileStamp* stamp);
bool get_file_stamp(std::u16string_view path, FileStamp* stamp);

bool path_exists(std::u16string_view path);
// True for an existing entry that is not a folder.
bool file_exists(std::u16string_view path);
bool folder_exists(std::u16string_view path);

// Copies a file's bytes (and its modification time); with `fail_if_exists` an existing
// target makes it fail. False on any failure.
bool copy_file(std::u16string_view from, std::u16string_view to, bool fail_if_exists);
// Renames a file or folder; with `replace_existing` an existing target file is
// replaced atomically, else an existing target makes it fail.
bool rename_file(std::u16string_view from, std::u16string_view to, bool replace_existing);
bool delete_file(std::u16string_view path);
// Creates one folder (its parent must exist); false when it exists or fails.
bool create_folder(std::u16string_view path);
// Creates a folder and its missing parents; true when the folder exists afterwards.
bool create_folders(std::u16string_view path);
bool remove_folder(std::u16string_view path);
// Size in bytes; -1 when the file does not exist.
int64_t file_size(std::u16string_view path);

// Whether `name` matches a pattern of "*" (any run) and "?" (one character),
// ignoring case as the system's file search does.
bool match_wildcard(std::u16string_view pattern, std::u16string_view name);

struct FindEntry {
    std::u16string name; // name within its folder
    std::u16string path; // folder of the pattern joined with the name, with "/"
    bool is_folder = false;
    uint64_t size = 0;
    FILETIME creation_time{};
    FILETIME last_access_time{};
    FILETIME last_write_time{};
};

// Entries matching the last component of `pattern` (wildcards allowed there only) in
// the folder that the rest names, in name order; "." and ".." are not listed. An
// empty result when the folder does not exist.
std::vector<FindEntry> find_files(std::u16string_view pattern);

// File times as FILETIME (UTC). The creation time is the birth time where the file
// system keeps one, else the status-change time. False when the path does not exist.
bool get_file_times(std::u16string_view path, FILETIME* creation, FILETIME* last_access,
                    FILETIME* last_write);
// Sets the access and write times (a null pointer leaves that time as it is).
bool set_file_times(std::u16string_view path, const FILETIME* last_access,
                    const FILETIME* last_write);

// The system's folder for temporary files (TMPDIR, else "/tmp"), with a final "/".
std::u16string temporary_folder();

} // namespace platform
