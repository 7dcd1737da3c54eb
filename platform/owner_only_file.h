// Files that only their owner may read: diagnostic logs and dumps can hold process
// memory and traffic, so they are created with the mode 0600 from the start (a file
// made readable and narrowed afterwards could be opened by others in between).
//
//   if (platform::create_owner_only_file(u"/apps/demo/web/Dump/Dump.txt")) { ... }
#pragma once

#include <string_view>

namespace platform {

// Creates an empty file with the mode 0600 when none exists at the path (the folder
// must exist). True when the file exists afterwards, made here or before (an existing
// file keeps its content and its mode); false when it could not be made.
bool create_owner_only_file(std::u16string_view path);

} // namespace platform
