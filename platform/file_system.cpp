// Files and folders by runtime path: existence, copy, rename, delete, folders, the
// search with "*" and "?" patterns, and file times as FILETIME. Every path goes
// through resolve_path first, so names match ignoring case as on the system the
// applications were made on.

#include "platform/file_system.h"
#include "platform/path_text.h"

#include "platform/clock.h"
#include "platform/fault_injection.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool native_status(const std::string& native, struct stat* status) {
    return !native.empty() && stat(native.c_str(), status) == 0;
}

// Folder part of a native name ("." when it has none) and its last component.
std::string native_folder(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : native.substr(0, slash);
}

std::string native_name(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

FILETIME to_filetime(const statx_timestamp& time) {
    return unix_time_to_filetime(time.tv_sec, time.tv_nsec);
}

statx_timestamp to_statx_time(const timespec& time) {
    statx_timestamp result = {};
    result.tv_sec = time.tv_sec;
    result.tv_nsec = static_cast<uint32_t>(time.tv_nsec);
    return result;
}

// The same status from stat, for systems that refuse statx: no birth time.
bool plain_status(const std::string& native, int flags, struct statx* status) {
    struct stat plain;
    if (fstatat(AT_FDCWD, native.c_str(), &plain, flags) != 0)
        return false;
    *status = {};
    status->stx_mask = STATX_BASIC_STATS;
    status->stx_mode = static_cast<uint16_t>(plain.st_mode);
    status->stx_size = static_cast<uint64_t>(plain.st_size);
    status->stx_atime = to_statx_time(plain.st_atim);
    status->stx_mtime = to_statx_time(plain.st_mtim);
    status->stx_ctime = to_statx_time(plain.st_ctim);
    return true;
}

// Status of a native name with its birth time when the file system keeps one.
bool extended_status(const std::string& native, int flags, struct statx* status) {
    if (native.empty())
        return false;
    if (statx(AT_FDCWD, native.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, status) == 0)
        return true;
    return errno == ENOSYS && plain_status(native, flags, status);
}

void times_of(const struct statx& status, FILETIME* creation, FILETIME* last_access,
              FILETIME* last_write) {
    if (creation != nullptr)
        *creation =
            to_filetime((status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_ctime);
    if (last_access != nullptr)
        *last_access = to_filetime(status.stx_atime);
    if (last_write != nullptr)
        *last_write = to_filetime(status.stx_mtime);
}

// Writes all of `count` bytes to the file `name`; false on an error.
bool write_all(int descriptor, const std::string& name, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t put =
            injected_file_fault(file_operation::write, name) ? -1 : write(descriptor, bytes, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        count -= static_cast<size_t>(put);
    }
    return true;
}

// Copies every byte of `source` to `target` (the file `target_name`) from their current
// positions: in the kernel where it can, else through a buffer. A copy in the kernel
// reads and writes, so it meets the faults of both.
bool copy_bytes(int source, const std::string& source_name, int target,
                const std::string& target_name) {
    for (;;) {
        if (injected_file_fault(file_operation::read, source_name) ||
            injected_file_fault(file_operation::write, target_name))
            return false;
        const ssize_t copied = copy_file_range(source, nullptr, target, nullptr, 1 << 30, 0);
        if (copied == 0)
            return true;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EPERM)
            return false;
        break;
    }
    static constexpr size_t buffer_size = 64 * 1024;
    const auto buffer = std::make_unique<char[]>(buffer_size);
    for (;;) {
        const ssize_t got = injected_file_fault(file_operation::read, source_name)
                                ? -1
                                : read(source, buffer.get(), buffer_size);
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || !write_all(target, target_name, buffer.get(), static_cast<size_t>(got)))
            return false;
    }
}

// Renames without replacing: atomically where the file system can, else by a
// second link to the file (which fails when the target exists) and removing the first.
bool rename_no_replace(const std::string& from, const std::string& to) {
    if (injected_file_fault(file_operation::rename, from, to))
        return false;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    return unlink(from.c_str()) == 0;
}

// Renames over an existing target.
bool rename_replacing(const std::string& from, const std::string& to) {
    if (injected_file_fault(file_operation::rename, from, to))
        return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

// The source's bytes, permissions and modification time into a new temporary file
// of the target's folder, which is then renamed into place. The temporary file counts
// as the target for injected faults.
bool copy_into_place(int source, const std::string& source_name, const struct stat& source_status,
                     const std::string& target, bool fail_if_exists) {
    std::string temporary = native_folder(target) + "/.copy-XXXXXX";
    const int copy = injected_file_fault(file_operation::open, target)
                         ? -1
                         : mkostemp(temporary.data(), O_CLOEXEC);
    if (copy == -1)
        return false;
    const timespec times[2] = {{0, UTIME_OMIT}, source_status.st_mtim};
    bool done = copy_bytes(source, source_name, copy, target) &&
                fchmod(copy, source_status.st_mode & 07777) == 0 && futimens(copy, times) == 0 &&
                !injected_file_fault(file_operation::fsync, target) && fsync(copy) == 0;
    done = close(copy) == 0 && done;
    if (done)
        done = fail_if_exists ? rename_no_replace(temporary, target)
                              : rename_replacing(temporary, target);
    if (!done)
        unlink(temporary.c_str());
    return done;
}

// Windows search semantics that applications rely on: a pattern ending in "." and
// stars ("*.*", "name.*") also matches a name that has no more characters.
bool dot_stars_at_end(std::u16string_view pattern) {
    if (pattern.size() < 2 || pattern.front() != u'.')
        return false;
    return pattern.find_first_not_of(u'*', 1) == std::u16string_view::npos;
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Length in code units of the character that starts `name`.
size_t character_length(std::u16string_view name) {
    return name.size() >= 2 && is_high_surrogate(name[0]) && is_low_surrogate(name[1]) ? 2 : 1;
}

bool same_ignoring_case(char16_t a, char16_t b) {
    return a == b || equal_ignoring_case(std::u16string_view(&a, 1), std::u16string_view(&b, 1));
}

// The rest of a pattern once the name is used up matches when it is only stars, or
// "." and stars.
bool matches_empty_rest(std::u16string_view rest) {
    while (!rest.empty() && rest.front() == u'*')
        rest.remove_prefix(1);
    return rest.empty() || dot_stars_at_end(rest);
}

// Matching with one back-tracking point (the last star seen): when a later character
// fails, the star takes one more character and matching resumes after it. Linear in
// the pattern times the name, whatever the pattern.
bool wildcard_matches(std::u16string_view pattern, std::u16string_view name) {
    size_t p = 0;
    size_t n = 0;
    size_t star_pattern = std::u16string_view::npos;
    size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star_pattern = ++p;
            star_name = n;
        } else if (p < pattern.size() && pattern[p] == u'?') {
            n += character_length(name.substr(n));
            ++p;
        } else if (p < pattern.size() && same_ignoring_case(pattern[p], name[n])) {
            ++n;
            ++p;
        } else if (star_pattern != std::u16string_view::npos) {
            star_name += character_length(name.substr(star_name));
            p = star_pattern;
            n = star_name;
        } else {
            return false;
        }
    }
    return matches_empty_rest(pattern.substr(p));
}

FindEntry entry_of(const std::string& folder, std::string_view entry_name, std::u16string name,
                   std::u16string path) {
    FindEntry entry;
    entry.name = std::move(name);
    entry.path = std::move(path);
    const std::string native = folder + "/" + std::string(entry_name);
    struct statx status = {};
    if (!extended_status(native, 0, &status) &&
        !extended_status(native, AT_SYMLINK_NOFOLLOW, &status))
        return entry;
    entry.is_folder = S_ISDIR(status.stx_mode);
    entry.size = entry.is_folder ? 0 : status.stx_size;
    times_of(status, &entry.creation_time, &entry.last_access_time, &entry.last_write_time);
    return entry;
}

bool name_order(const FindEntry& a, const FindEntry& b) {
    const int order = compare_ignoring_case(a.name, b.name);
    return order != 0 ? order < 0 : a.name < b.name;
}

} // namespace

std::string canonical_path(std::u16string_view path) {
    const std::string native = resolve_path(path);
    if (native.empty())
        return native;
    if (char* whole = realpath(native.c_str(), nullptr)) {
        std::string resolved(whole);
        std::free(whole);
        return resolved;
    }
    const std::string name = native_name(native);
    char* folder = realpath(native_folder(native).c_str(), nullptr);
    if (folder == nullptr || name.empty() || name == "." || name == "..") {
        std::free(folder);
        return native;
    }
    std::string resolved(folder);
    std::free(folder);
    return resolved == "/" ? resolved + name : resolved + "/" + name;
}

namespace {

void stamp_of(const struct stat& status, FileStamp* stamp) {
    stamp->device = static_cast<uint64_t>(status.st_dev);
    stamp->inode = static_cast<uint64_t>(status.st_ino);
    stamp->size = static_cast<uint64_t>(status.st_size);
    stamp->modified_seconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    stamp->modified_nanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
}

} // namespace

bool get_file_stamp(int descriptor, FileStamp* stamp) {
    struct stat status;
    if (fstat(descriptor, &status) != 0)
        return false;
    stamp_of(status, stamp);
    return true;
}

bool get_file_stamp(std::u16string_view path, FileStamp* stamp) {
    struct stat status;
    if (!native_status(resolve_path(path), &status))
        return false;
    stamp_of(status, stamp);
    return true;
}

bool path_exists(std::u16string_view path) {
    struct stat status;
    return native_status(resolve_path(path), &status);
}

bool file_exists(std::u16string_view path) {
    struct stat status;
    return native_status(resolve_path(path), &status) && !S_ISDIR(status.st_mode);
}

bool folder_exists(std::u16string_view path) {
    struct stat status;
    return native_status(resolve_path(path), &status) && S_ISDIR(status.st_mode);
}

// A copy onto the source itself fails and leaves the file as it is.
bool copy_file(std::u16string_view from, std::u16string_view to, bool fail_if_exists) {
    const std::string source_name = resolve_path(from);
    const std::string target = resolve_path(to);
    if (source_name.empty() || target.empty())
        return false;
    const int source =
        injected_file_fault(file_operation::open, source_name)
            ? -1
            : open(source_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (source == -1)
        return false;
    struct stat source_status;
    struct stat target_status;
    bool done = fstat(source, &source_status) == 0 && S_ISREG(source_status.st_mode);
    if (done && stat(target.c_str(), &target_status) == 0)
        done = !fail_if_exists && !S_ISDIR(target_status.st_mode) &&
               (target_status.st_dev != source_status.st_dev ||
                target_status.st_ino != source_status.st_ino);
    done = done && copy_into_place(source, source_name, source_status, target, fail_if_exists);
    close(source);
    return done;
}

// A target that differs from the source only in case renames the entry to the new
// spelling (the target resolves to the source itself).
bool rename_file(std::u16string_view from, std::u16string_view to, bool replace_existing) {
    const std::string source = resolve_path(from);
    std::string target = resolve_path(to);
    struct stat status;
    if (source.empty() || target.empty() || lstat(source.c_str(), &status) != 0)
        return false;
    if (target == source) {
        std::u16string_view written = to;
        while (!written.empty() && is_path_separator(written.back()))
            written.remove_suffix(1);
        const size_t last = written.find_last_of(u"\\/");
        const std::string name = utf16_to_utf8(written.substr(last == written.npos ? 0 : last + 1));
        if (name == native_name(source) || name.empty())
            return true;
        target = native_folder(source) + "/" + name;
        return rename_no_replace(source, target);
    }
    if (!replace_existing)
        return rename_no_replace(source, target);
    if (stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return false;
    return rename_replacing(source, target);
}

bool delete_file(std::u16string_view path) {
    const std::string native = resolve_path(path);
    return !native.empty() && unlink(native.c_str()) == 0;
}

bool create_folder(std::u16string_view path) {
    const std::string native = resolve_path(path);
    return !native.empty() && mkdir(native.c_str(), 0777) == 0;
}

bool create_folders(std::u16string_view path) {
    const std::string native = resolve_path(path);
    if (native.empty())
        return false;
    for (size_t slash = native.find('/', 1); slash != std::string::npos;
         slash = native.find('/', slash + 1))
        mkdir(native.substr(0, slash).c_str(), 0777);
    mkdir(native.c_str(), 0777);
    struct stat status;
    return stat(native.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool remove_folder(std::u16string_view path) {
    const std::string native = resolve_path(path);
    return !native.empty() && rmdir(native.c_str()) == 0;
}

int64_t file_size(std::u16string_view path) {
    struct stat status;
    if (!native_status(resolve_path(path), &status) || S_ISDIR(status.st_mode))
        return -1;
    return static_cast<int64_t>(status.st_size);
}

bool match_wildcard(std::u16string_view pattern, std::u16string_view name) {
    return wildcard_matches(pattern, name);
}

std::vector<FindEntry> find_files(std::u16string_view pattern) {
    const size_t last = pattern.find_last_of(u"\\/");
    const std::u16string_view folder_text =
        last == pattern.npos ? std::u16string_view() : pattern.substr(0, last + 1);
    const std::u16string_view name_pattern =
        last == pattern.npos ? without_drive(pattern) : pattern.substr(last + 1);
    std::vector<FindEntry> entries;
    if (name_pattern.empty())
        return entries;
    std::string folder = resolve_path(folder_text);
    if (folder.empty())
        folder.assign(1, '.');
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return entries;
    // The path keeps the folder as the pattern wrote it, joined to the name with "/".
    std::u16string prefix(folder_text);
    if (!prefix.empty())
        prefix.back() = u'/';
    while (const dirent* item = readdir(listing)) {
        const std::string_view native = item->d_name;
        if (native == "." || native == "..")
            continue;
        std::u16string name = native_to_path(native);
        if (wildcard_matches(name_pattern, name))
            entries.push_back(entry_of(folder, native, name, prefix + name));
    }
    closedir(listing);
    std::sort(entries.begin(), entries.end(), name_order);
    return entries;
}

bool get_file_times(std::u16string_view path, FILETIME* creation, FILETIME* last_access,
                    FILETIME* last_write) {
    struct statx status = {};
    if (!extended_status(resolve_path(path), 0, &status))
        return false;
    times_of(status, creation, last_access, last_write);
    return true;
}

bool set_file_times(std::u16string_view path, const FILETIME* last_access,
                    const FILETIME* last_write) {
    const std::string native = resolve_path(path);
    if (native.empty())
        return false;
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    const FILETIME* sources[2] = {last_access, last_write};
    for (int i = 0; i < 2; ++i) {
        if (sources[i] == nullptr)
            continue;
        uint32_t remainder = 0;
        times[i].tv_sec = filetime_to_unix_seconds(*sources[i], &remainder);
        times[i].tv_nsec = static_cast<long>(remainder) * 100;
    }
    return utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

std::u16string temporary_folder() {
    const char* configured = std::getenv("TMPDIR");
    std::string folder = configured != nullptr && *configured != '\0' ? configured : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return native_to_path(folder);
}

} // namespace platform
