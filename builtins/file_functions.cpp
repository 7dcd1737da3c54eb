// The file and folder functions work on the platform's file layer: its search (for
// "*" and "?" patterns), copy, rename, delete and folder calls, all of which resolve the
// runtime's "\" paths, drive letters and letter case. They keep no state and take no lock
// of their own.
#include "builtins/file_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/file_name_patterns.h"
#include "builtins/folder_tree_walk.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/date_format.h"
#include "foundation/trace.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/system_time.h"
#include "platform/time_zone_database.h"

#include <cerrno>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Message 166 of the runtime's numbered strings: the notice of the ignored time-out.
constexpr std::u16string_view timeout_not_supported_message =
    u"The timeout parameter is not supported. The function will continue without it.";

// The limit counts UTF-16 units without the closing NUL, so 260 units pass and 261 do not.
bool fits_path_limit(std::u16string_view path) {
    return path.size() <= file_path_limit;
}

// The name under the application-folder rule: a relative name joined to the application
// folder, any other name as it is. False when the name (or the joined one) is too long.
bool application_path(std::u16string_view name, std::u16string& path) {
    if (!fits_path_limit(name))
        return false;
    // The exported AP calls take NUL-terminated text, which a string_view does not promise, hence
    // the copy.
    const std::u16string text(name);
    if (APIsAppendAppPath(text.c_str()) == 0) {
        path = text;
        return true;
    }
    const char16_t* folder = APGetAppPath();
    const std::u16string_view folder_text = folder != nullptr ? folder : u"";
    // APAppPath is given no buffer size, so the length is checked before the call. The 1 stands
    // for a separator: with a folder of 200 units, a name of 59 passes (260) and one of 60 is
    // refused (261).
    if (folder_text.size() + 1 + name.size() > file_path_limit)
        return false;
    std::vector<char16_t> buffer(4 * file_path_limit, u'\0');
    APAppPath(text.c_str(), buffer.data());
    path = buffer.data();
    return true;
}

// The pattern's folder, up to and including its last separator; empty without one.
std::u16string folder_of(std::u16string_view pattern) {
    // Callers put a found entry's name behind this text to get its path: "\data\*.txt" gives
    // "\data\". Without a separator the empty result leaves the entry's name relative, just as the
    // pattern was.
    const size_t last = pattern.find_last_of(u"\\/");
    return last == pattern.npos ? std::u16string() : std::u16string(pattern.substr(0, last + 1));
}

bool ends_with_separator(std::u16string_view path) {
    return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

// The search's entries for a name within the path limit; none for a longer one.
std::vector<platform::FindEntry> search(std::u16string_view pattern) {
    // A refused name gives the same empty list as a search without matches, so callers need only
    // one test for both.
    if (pattern.empty() || !fits_path_limit(pattern))
        return {};
    return platform::find_files(pattern);
}

void trace_timeout_notice(std::u16string_view prefix) {
    RuntimeTrace(std::u16string(prefix) + std::u16string(timeout_not_supported_message));
}

// Accepts a null pointer, so the result of optional_argument can be passed straight in. The type
// is tested before the text is read.
bool non_empty_text(const CMathValue* argument) {
    return argument != nullptr && is_text(*argument) && !text_argument(*argument).empty();
}

} // namespace

// Lists the matches, derives a target name for each file and stops at the first copy that fails.
// Files copied up to then stay in place.
void BuiltinFileCopy(CMathValue* result, int argument_count, CMathValue** arguments) {
    if ((argument_count != 2 && argument_count != 3) || arguments == nullptr ||
        !is_text(*arguments[0]) || !is_text(*arguments[1]))
        return fail_with_zero(result);
    // The plain returns below leave this 0 standing, while a failed copy overwrites it through
    // fail_with_zero, which is how a script can tell the two cases apart.
    set_integer_result(result, 0);
    if (argument_count == 3)
        trace_timeout_notice(u"FileCopy:");
    const std::u16string_view source = text_argument(*arguments[0]);
    std::u16string target(text_argument(*arguments[1]));
    // The length of the source is not tested here because search refuses a long one. The target
    // has no such later check before the folder test.
    if (source.empty() || !fits_path_limit(target))
        return;
    // A folder target takes every file under its own name.
    if (platform::folder_exists(target))
        target += ends_with_separator(target) ? u"*.*" : u"\\*.*";
    // The whole list is taken before the first copy, so copies that land in the source folder are
    // not picked up as further matches.
    const std::vector<platform::FindEntry> entries = search(source);
    if (entries.empty())
        return;
    const std::u16string source_folder = folder_of(source);
    for (const platform::FindEntry& entry : entries) {
        // A matching folder is passed over without counting as a failure.
        if (entry.is_folder)
            continue;
        // With the target "\dst\*.*" the entry "data.txt" becomes "\dst\data.txt". A wildcard can
        // lengthen the name, so the finished path is measured again.
        const std::u16string to = BuildWildcardTargetName(entry.name, target);
        if (!fits_path_limit(to) || !platform::copy_file(source_folder + entry.name, to, false))
            return fail_with_zero(result);
    }
    set_integer_result(result, 1);
}

void BuiltinFileDelete(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    const CMathValue* name = optional_argument(argument_count, arguments, 0);
    std::u16string pattern;
    // The order of the tests matters: the name is dereferenced only after non_empty_text has ruled
    // out null.
    if (argument_count != 1 || !non_empty_text(name) ||
        !application_path(text_argument(*name), pattern))
        return;
    const std::vector<platform::FindEntry> entries = search(pattern);
    if (entries.empty())
        return;
    // Taken from the pattern after the application-folder rule, so the files deleted are in the
    // folder that was searched.
    const std::u16string folder = folder_of(pattern);
    // The first failed deletion ends the call with 0, and files already deleted stay deleted.
    for (const platform::FindEntry& entry : entries)
        if (!entry.is_folder && !platform::delete_file(folder + entry.name))
            return;
    set_integer_result(result, 1);
}

// Works like FileCopy with moves, but both names follow the application-folder rule and folders
// among the matches are moved as well.
void BuiltinFileRename(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 2) || !is_text(*arguments[0]) ||
        !is_text(*arguments[1]))
        return;
    std::u16string source;
    std::u16string target;
    if (!application_path(text_argument(*arguments[0]), source) ||
        !application_path(text_argument(*arguments[1]), target))
        return;
    // A folder as target is not extended with "*.*" as in FileCopy; it ends the call before
    // anything is moved.
    const std::vector<platform::FindEntry> found_target = search(target);
    if (!found_target.empty() && found_target.front().is_folder)
        return;
    // Listed completely before the first move, so an entry whose new name still matches the source
    // pattern is not moved a second time.
    const std::vector<platform::FindEntry> entries = search(source);
    if (entries.empty())
        return;
    const std::u16string folder = folder_of(source);
    for (const platform::FindEntry& entry : entries) {
        // For example, "log.txt" with the target "\data\*.bak" becomes "\data\log.bak": the "*"
        // takes "log", and the fixed extension replaces the found one. A failure leaves the
        // earlier moves in place.
        const std::u16string to = BuildWildcardTargetName(entry.name, target);
        if (!fits_path_limit(to) || !platform::rename_file(folder + entry.name, to, false))
            return;
    }
    set_integer_result(result, 1);
}

void BuiltinFindFile(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (argument_count <= 0 || argument_count > 3 || arguments == nullptr)
        return;
    if (argument_count == 3)
        trace_timeout_notice(u"FindFile: ");
    if (!non_empty_text(arguments[0]))
        return;
    // Names go into the elements of the tag from the start element on.
    CTagArrayWalk names;
    bool write_names = false;
    int start = 1;
    if (argument_count >= 2) {
        if (!non_empty_text(arguments[1]))
            return;
        // When the tag cannot be opened the call does not fail; the files are still counted, but
        // no names are written.
        write_names = names.open(*arguments[1]);
        if (write_names && text_argument(*arguments[1]).find(u'[') != std::u16string_view::npos)
            start = names.start();
    }
    std::u16string pattern;
    if (!application_path(text_argument(*arguments[0]), pattern))
        return;
    int count = 0;
    for (const platform::FindEntry& entry : search(pattern)) {
        if (entry.is_folder)
            continue;
        // With start 3 and an array of size 4, three files give the elements 3, 4 and 5. The first
        // two names are written, the third is only counted, and the result is 3. Folders are
        // skipped before this step, so they leave no gaps.
        const int element = start + count;
        if (write_names && element >= 0 && element <= names.size()) {
            CVar reference = names.reference();
            // The reference carries an element as a negative index, so element 3 is stored as -3.
            reference.index = static_cast<int16_t>(-element);
            VXWriteString(&reference, entry.name.c_str(), no_sender_task);
        }
        ++count;
    }
    set_integer_result(result, count);
}

void BuiltinFileLength(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]))
        return;
    // The name goes through the search, so it may be a pattern; the first match then gives the
    // size.
    const std::vector<platform::FindEntry> entries = search(text_argument(*arguments[0]));
    if (entries.empty())
        return;
    // The result is 32-bit: a file of 2 GiB or more gives the largest length it holds.
    const uint64_t size = entries.front().size;
    // Without the cap a size of 3000000000 would turn into the negative number -1294967296.
    set_integer_result(result, size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size));
}

void BuiltinGetFileTime(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_text_result(result, u"");
    if (!has_arguments(argument_count, arguments, 2))
        return;
    // The format is read first, and a value outside 0 to 2 leaves the empty text set above.
    const int format = MTGetInteger(arguments[1]);
    std::u16string path;
    if (format < 0 || format > 2 || !is_text(*arguments[0]) ||
        !application_path(text_argument(*arguments[0]), path))
        return;
    const std::vector<platform::FindEntry> entries = search(path);
    FILETIME local{};
    platform::SystemTime time{};
    // Each step needs the one before it: an entry must exist, its UTC time is turned into local
    // time, and that into calendar fields. A failure at any step keeps the empty text.
    if (entries.empty() ||
        !platform::local_zone_utc_to_local(entries.front().last_write_time, local) ||
        !platform::filetime_to_system_time(local, time))
        return;
    char16_t date[32] = {};
    VXGetDateFormated(time.day, time.month, time.year, date, 32);
    // Each part has at least two digits, so five past nine and three seconds reads "09:05:03".
    const std::u16string clock =
        platform::Format(u"%02d:%02d:%02d", time.hour, time.minute, time.second);
    if (format == 0)
        set_text_result(result, platform::Format(u"%s %s", std::u16string_view(date), clock));
    else
        set_text_result(result, format == 1 ? std::u16string_view(date) : clock);
}

void BuiltinGetFileAttributes(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, -1);
    std::u16string path;
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]) ||
        !application_path(text_argument(*arguments[0]), path))
        return;
    struct stat status;
    // stat needs the native path, and a path that does not resolve counts as not existing. Unlike
    // the lstat in the folder walk, stat follows links, so a link to a folder reports the folder
    // bit.
    const std::string native = platform::resolve_path(path);
    if (native.empty() || stat(native.c_str(), &status) != 0)
        return;
    constexpr int32_t read_only = 0x01, folder = 0x10, archive = 0x20, normal = 0x80;
    int32_t attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= folder;
    else if (S_ISREG(status.st_mode))
        attributes |= archive;
    // Looks only at the owner's write bit, not at whether this process may write. A regular file
    // with mode 0444 gives 0x20 + 0x01 = 33.
    if ((status.st_mode & S_IWUSR) == 0)
        attributes |= read_only;
    // Reached with 0 only by an owner-writable entry that is neither a folder nor a regular file,
    // such as a device.
    set_integer_result(result, attributes == 0 ? normal : attributes);
}

void BuiltinFindPath(CMathValue* result, int argument_count, CMathValue** arguments) {
    const CMathValue* name = optional_argument(argument_count, arguments, 0);
    if (argument_count != 1 || !non_empty_text(name))
        return fail_with_zero(result);
    // A pattern is accepted here too, and the first match alone decides the answer.
    const std::vector<platform::FindEntry> entries = search(text_argument(*name));
    set_integer_result(result, !entries.empty() && entries.front().is_folder ? 1 : 0);
}

void BuiltinDeleteOlderFiles(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 3) || !non_empty_text(arguments[0]) ||
        !non_empty_text(arguments[1]) || !non_empty_text(arguments[2]))
        return fail_with_zero(result);
    set_integer_result(result, 0);
    const std::u16string_view folder = text_argument(*arguments[0]);
    // The check for non-empty text above is what makes back() valid on the folder. "\logs" and
    // "*.txt" join to "\logs\*.txt".
    const std::u16string pattern = std::u16string(folder) + (folder.back() == u'\\' ? u"" : u"\\") +
                                   std::u16string(text_argument(*arguments[1]));
    const std::vector<platform::FindEntry> entries = search(pattern);
    if (entries.empty())
        return;
    const std::u16string date(text_argument(*arguments[2]));
    FILETIME local_limit{};
    FILETIME limit{};
    // The date is local but the entries' times are UTC, so the limit is converted before
    // comparing. A date that cannot be read deletes nothing.
    if (VXGetLocalFileTimeFromStr(date.c_str(), &local_limit, date_text_kind) == 0 ||
        !platform::local_zone_local_to_utc(local_limit, limit))
        return;
    // The two 32-bit halves become one number, so that earlier and later can be decided with a
    // single comparison.
    const uint64_t limit_units = (uint64_t(limit.dwHighDateTime) << 32) | limit.dwLowDateTime;
    // Taken from the joined pattern and not from the folder argument, since the mask may itself
    // contain a folder part.
    const std::u16string pattern_folder = folder_of(pattern);
    int deleted = 0;
    for (const platform::FindEntry& entry : entries) {
        const FILETIME& written = entry.last_write_time;
        const uint64_t units = (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
        // A file written exactly at the limit is kept; only strictly older ones go on to be
        // deleted.
        if (entry.is_folder || units >= limit_units)
            continue;
        if (!platform::delete_file(pattern_folder + entry.name)) {
            RuntimeTrace(platform::Format(u"Error Deleting: %d", errno));
            // Leaves the loop but not the function, so the files deleted before the failure are
            // still reported: a failure on the fourth gives 3.
            break;
        }
        ++deleted;
    }
    set_integer_result(result, deleted);
}

void BuiltinDirCreate(CMathValue* result, int argument_count, CMathValue** arguments) {
    if ((argument_count != 1 && argument_count != 2) || arguments == nullptr)
        return set_integer_result(result, -1);
    set_integer_result(result, 0);
    if (!is_text(*arguments[0]))
        return;
    const std::u16string folder(text_argument(*arguments[0]));
    if (folder.empty() || !fits_path_limit(folder))
        return;
    const bool full_path = argument_count == 2 && MTGetInteger(arguments[1]) != 0;
    if (full_path) {
        // The first separator is only the starting point, as it may be the root's: for "C:\a\b\c"
        // the loop creates "C:\a" and "C:\a\b", and the final call creates the last folder. In
        // this mode a name without a separator gives 0.
        const size_t first = folder.find_first_of(u"\\/");
        if (first == folder.npos)
            return;
        // Each folder on the way; those that exist already answer false, which is fine.
        for (size_t next = folder.find_first_of(u"\\/", first + 1); next != folder.npos;
             next = folder.find_first_of(u"\\/", next + 1))
            platform::create_folder(std::u16string_view(folder).substr(0, next));
    }
    // Only this last creation sets the result; the outcome of the parent folders is not looked at.
    set_integer_result(result, platform::create_folder(folder) ? 1 : 0);
}

void BuiltinDirDelete(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count <= 0 || argument_count > 2 || arguments == nullptr ||
        !non_empty_text(arguments[0]))
        return set_integer_result(result, -1);
    set_integer_result(result, 0);
    const std::u16string_view folder = text_argument(*arguments[0]);
    if (!fits_path_limit(folder))
        return;
    // Only the value 1 selects this mode; any other number empties the tree first.
    const bool empty_only = argument_count == 2 && MTGetInteger(arguments[1]) == 1;
    // The walk removes the contents but not the folder itself, and it ignores its own failures.
    // Whatever remains, such as a sub-folder whose name begins with ".", makes the removal below
    // fail.
    if (!empty_only)
        WalkFolderTree(folder, true);
    // On failure errno is read right after this call, so no other call may come between. POSIX
    // allows either ENOTEMPTY or EEXIST for a folder that still has entries.
    if (platform::remove_folder(folder))
        return set_integer_result(result, 1);
    // The system's answer for a folder that is not empty (the platform's error 145).
    if (empty_only && (errno == ENOTEMPTY || errno == EEXIST))
        set_integer_result(result, -2);
}

void BuiltinDirRename(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 3) || !is_text(*arguments[0]) ||
        !is_text(*arguments[1]) || !is_text(*arguments[2]))
        return;
    // The parts are joined as they are: no separator goes between path and names.
    const std::u16string path(text_argument(*arguments[0]).substr(0, 255));
    // "C:\data\" and "old" give "C:\data\old", but "C:\data" and "old" give "C:\dataold". Only the
    // path part is cut, to 255 units; the names are not, so the joined texts are measured
    // afterwards.
    const std::u16string from = path + std::u16string(text_argument(*arguments[1]));
    const std::u16string to = path + std::u16string(text_argument(*arguments[2]));
    if (!fits_path_limit(from) || !fits_path_limit(to))
        return;
    set_integer_result(result, platform::rename_file(from, to, false) ? 1 : 0);
}

void BuiltinDirLength(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return set_real_result(result, -1.0);
    // Tells a missing folder (-2) from an empty one (0). An existing name that is a file or a link
    // passes this test, and the walk then returns 0 for it.
    if (!is_text(*arguments[0]) || search(text_argument(*arguments[0])).empty())
        return set_real_result(result, -2.0);
    // A real result has no 2 GiB cap as in FileLength, and whole byte counts stay exact up to
    // 2^53. The call can be slow: a file that never opens costs nine waits of 100 ms.
    set_real_result(result,
                    static_cast<double>(WalkFolderTree(text_argument(*arguments[0]), false)));
}
