// The walk lists each folder with the platform's file search and tells links from
// files and folders by the entry's own status (lstat), not by what a link points to.
#include "builtins/folder_tree_walk.h"

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/retry_wait.h"

#include <chrono>
#include <string>
#include <sys/stat.h>

namespace {

enum class EntryKind { file, folder, link, missing };

EntryKind kind_of(std::u16string_view path) {
    struct stat status;
    const std::string native = platform::resolve_path(path);
    if (native.empty() || lstat(native.c_str(), &status) != 0)
        return EntryKind::missing;
    if (S_ISLNK(status.st_mode))
        return EntryKind::link;
    return S_ISDIR(status.st_mode) ? EntryKind::folder : EntryKind::file;
}

// The size of a file opened for reading with sharing for all; 0 when it never opens.
uint64_t size_of_file(std::u16string_view path) {
    constexpr int attempts = 10;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        CFile file;
        if (file.Open(path, CFile::modeRead | CFile::shareDenyNone))
            return file.GetLength();
        if (attempt < attempts)
            platform::wait_before_next_attempt(std::chrono::milliseconds(100));
    }
    return 0;
}

} // namespace

uint64_t WalkFolderTree(std::u16string_view folder, bool delete_mode) {
    // A link named as the folder itself is not walked either.
    if (kind_of(folder) != EntryKind::folder)
        return 0;
    uint64_t total = 0;
    const std::u16string prefix = std::u16string(folder) + u"\\";
    for (const platform::FindEntry& entry : platform::find_files(prefix + u"*.*")) {
        const std::u16string path = prefix + entry.name;
        switch (kind_of(path)) {
        case EntryKind::link:
            if (delete_mode)
                platform::delete_file(path);
            break;
        case EntryKind::file:
            if (delete_mode)
                platform::delete_file(path);
            else
                total += size_of_file(path);
            break;
        case EntryKind::folder:
            if (entry.name.starts_with(u'.'))
                break;
            total += WalkFolderTree(path, delete_mode);
            if (delete_mode)
                platform::remove_folder(path);
            break;
        case EntryKind::missing:
            break;
        }
    }
    return total;
}
