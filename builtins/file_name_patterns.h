// The file-name pattern helpers of the copy and rename functions: a found file's name
// split into base name and extension, and the target name a found file gets from a
// target pattern with "*" and "?".
//
//   BuildWildcardTargetName(u"data.txt", u"\\dst\\ab*.bak");   // "\dst\abta.bak"
#pragma once

#include <string>
#include <string_view>

// The longest path text the file functions take; a longer name is refused as not found.
inline constexpr size_t file_path_limit = 260;

// Base name and extension of the last part of a name (after its last "\" or "/").
struct CFileNameParts {
    // Up to, not including, the first "." of the last part.
    std::u16string base;
    // Everything after that first "." (further dots included); empty without ".".
    std::u16string extension;
};
CFileNameParts SplitFilePath(std::u16string_view name);

// The target path of one found file: a target without a folder, or one ending with a
// folder separator, is itself; otherwise its folder followed by the base name and the
// extension walked position by position against the found name's (a "*" takes the rest
// of the found part, a "?" one character, any other character replaces the found one).
std::u16string BuildWildcardTargetName(std::u16string_view found_name,
                                       std::u16string_view target_pattern);
