// The folder walker of DirDelete and DirLength: empties a folder tree, or sums the sizes
// of its files. A symbolic link is never followed: it is removed as a link, and counts
// nothing, so nothing outside the tree is deleted or measured.
//
//   const uint64_t bytes = WalkFolderTree(u"\\data\\logs", false);
#pragma once

#include <cstdint>
#include <string_view>

// Walks the folder: in delete mode deletes its files, links and sub-folders (failures
// ignored) and returns 0; in size mode returns the total size of its files. Sub-folders
// whose names begin with "." are left alone in both modes. A file that cannot be opened
// for its size is tried 10 times, 100 ms apart, and counts nothing when it never opens.
uint64_t WalkFolderTree(std::u16string_view folder, bool delete_mode);
