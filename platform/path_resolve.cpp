// Translation of the runtime's Windows-style paths into native names: "\" and "/"
// separate components, a drive prefix is dropped, and each component without an exact
// entry takes the entry of its folder whose name matches ignoring case. Only the
// folders that the path itself names are listed, so resolution never reaches outside
// what the path names; it only picks among the names within each folder.

#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/text.h"

#include <cerrno>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {

// The non-empty components between separators, in order.
std::vector<std::u16string_view> split_components(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t stop = start;
        while (stop < path.size() && !is_path_separator(path[stop]))
            ++stop;
        if (stop > start)
            parts.push_back(path.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

// `folder` joined with `name`; an empty folder is the current one.
std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The entry of `folder` whose name equals `name` ignoring case, the first in byte
// (code point) order when several do; none when the folder cannot be listed. Names
// that are not valid UTF-8 cannot be spelt by a runtime path and are skipped.
std::optional<std::string> find_ignoring_case(const std::string& folder, std::u16string_view name) {
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..")
            continue;
        const std::u16string wide = utf8_to_utf16(entry_name);
        if (!equal_ignoring_case(wide, name) || utf16_to_utf8(wide) != entry_name)
            continue;
        if (!best || entry_name < *best)
            best = std::string(entry_name);
    }
    closedir(listing);
    return best;
}

bool entry_exists(const std::string& native, int* error) {
    struct stat status;
    if (lstat(native.c_str(), &status) == 0)
        return true;
    *error = errno;
    return false;
}

} // namespace

std::string resolve_path(std::u16string_view path) {
    path = without_drive(path);
    const bool absolute = !path.empty() && is_path_separator(path.front());
    const std::vector<std::u16string_view> parts = split_components(path);
    if (parts.empty())
        return absolute ? "/" : "";
    const std::string trailing = is_path_separator(path.back()) ? "/" : "";

    std::string written = absolute ? "/" : "";
    for (const std::u16string_view part : parts)
        written = join(written, utf16_to_utf8(part));
    int error = 0;
    if (entry_exists(written, &error))
        return written + trailing;

    // Component by component: exact name, else the case-insensitive match; once a
    // component is missing, the rest cannot exist and are kept as written.
    std::string resolved = absolute ? "/" : "";
    bool searching = true;
    for (const std::u16string_view part : parts) {
        const std::string name = utf16_to_utf8(part);
        const std::string exact = join(resolved, name);
        if (!searching || entry_exists(exact, &error)) {
            resolved = exact;
            continue;
        }
        const std::optional<std::string> match =
            error == ENOENT ? find_ignoring_case(resolved, part) : std::nullopt;
        searching = match.has_value();
        resolved = join(resolved, match ? *match : name);
    }
    return resolved + trailing;
}

std::u16string native_to_path(std::string_view native) {
    return utf8_to_utf16(native);
}

} // namespace platform
