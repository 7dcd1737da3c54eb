// Small tests on the runtime's path texts, which come from Windows: "\" and "/" both
// separate components, and "X:" leads a path with a drive letter.
//
//   if (platform::is_path_separator(path.back())) { ... }
//   std::u16string_view rest = platform::without_drive(u"C:\\Apps");   // "\Apps"
#pragma once

#include <string_view>

namespace platform {

inline bool is_path_separator(char16_t character) {
    return character == u'\\' || character == u'/';
}

// The path without a leading drive prefix "X:" (an ASCII letter and a colon).
inline std::u16string_view without_drive(std::u16string_view path) {
    if (path.size() < 2 || path[1] != u':')
        return path;
    const char16_t letter = path[0];
    const bool is_letter = (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
    return is_letter ? path.substr(2) : path;
}

} // namespace platform
