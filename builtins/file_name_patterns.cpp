// The walk behind BuildWildcardTargetName: both parts are read as if followed by NUL
// characters up to file_path_limit positions, so a position past a part's end is "no
// character" on that side.
#include "builtins/file_name_patterns.h"

namespace {

bool is_folder_separator(char16_t unit) {
    return unit == u'\\' || unit == u'/';
}

std::u16string_view last_part(std::u16string_view name) {
    const size_t last = name.find_last_of(u"\\/");
    return last == name.npos ? name : name.substr(last + 1);
}

// One part (base name or extension) of the target: found part F against target part T.
// After a "*" the base-name walk goes on at position 8 when the "*" stood below it (the
// short-name length), else at the next position; the extension walk always goes on at
// the next position. Each step moves forward, so the walk ends.
std::u16string walk_part(std::u16string_view found, std::u16string_view target, bool base_name) {
    std::u16string part;
    for (size_t i = 0; i < file_path_limit;) {
        if (i >= found.size()) {
            const std::u16string_view rest = i < target.size() ? target.substr(i) : u"";
            part.append(rest.substr(0, rest.find_first_of(u"*?")));
            break;
        }
        if (i >= target.size()) {
            ++i;
            continue;
        }
        const char16_t unit = target[i];
        if (unit == u'*') {
            part.append(found.substr(i));
            i = base_name && i < 8 ? 8 : i + 1;
            continue;
        }
        part.push_back(unit == u'?' ? found[i] : unit);
        ++i;
    }
    return part;
}

} // namespace

CFileNameParts SplitFilePath(std::u16string_view name) {
    const std::u16string_view part = last_part(name);
    const size_t dot = part.find(u'.');
    if (dot == part.npos)
        return {std::u16string(part), {}};
    return {std::u16string(part.substr(0, dot)), std::u16string(part.substr(dot + 1))};
}

std::u16string BuildWildcardTargetName(std::u16string_view found_name,
                                       std::u16string_view target_pattern) {
    const size_t last = target_pattern.find_last_of(u"\\/");
    if (last == target_pattern.npos || is_folder_separator(target_pattern.back()))
        return std::u16string(target_pattern);
    const CFileNameParts found = SplitFilePath(found_name);
    const CFileNameParts target = SplitFilePath(target_pattern);
    // A non-empty extension is walked with its "." in front.
    const std::u16string found_extension = found.extension.empty() ? u"" : u"." + found.extension;
    const std::u16string target_extension =
        target.extension.empty() ? u"" : u"." + target.extension;
    std::u16string result(target_pattern.substr(0, last + 1));
    result += walk_part(found.base, target.base, true);
    result += walk_part(found_extension, target_extension, false);
    return result;
}
