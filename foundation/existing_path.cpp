// The folder existence test beside the text-file class's file existence test.
#include "foundation/existing_path.h"

#include "platform/file_system.h"

#include <string_view>
#include <vector>

namespace {

// True for a last path component (behind the last "\" or "/") holding "*" or "?".
bool is_search_pattern(std::u16string_view path) {
    const size_t separator = path.find_last_of(u"\\/");
    const std::u16string_view name =
        separator == std::u16string_view::npos ? path : path.substr(separator + 1);
    return name.find_first_of(u"*?") != std::u16string_view::npos;
}

} // namespace

int IsExistingFolder(const char16_t* path) {
    if (path == nullptr)
        return 0;
    const std::u16string_view text(path);
    if (!is_search_pattern(text))
        return platform::folder_exists(text) ? 1 : 0;
    const std::vector<platform::FindEntry> entries = platform::find_files(text);
    return !entries.empty() && entries.front().is_folder ? 1 : 0;
}
