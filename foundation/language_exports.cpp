// VXGetFileLanguage and VXGetCurrentLanguage: the language resource library of a module
// in the product's "LANGUAGE" folder, and the current language (always the empty text).
// Nothing is loaded: the resource library is only looked for.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/app_folders.h"
#include "foundation/export_guard.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <string>
#include <string_view>

namespace {

// [International] Language of the application file, default "EN", without white
// space at either end.
std::u16string application_language() {
    char16_t buffer[128] = {};
    APGetStr(u"International", u"Language", u"EN", buffer, 128);
    std::u16string_view text(buffer);
    while (!text.empty() && platform::is_wide_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && platform::is_wide_space(text.back()))
        text.remove_suffix(1);
    return std::u16string(text);
}

// True when a file (not a folder) matches the path, its name compared ignoring case.
bool resource_library_exists(std::u16string_view path) {
    for (const platform::FindEntry& entry : platform::find_files(path)) {
        if (!entry.is_folder)
            return true;
    }
    return false;
}

} // namespace

extern "C" {

VX_EXPORT char16_t* VXGetFileLanguage(const char16_t* name, char16_t* buffer, void* /*reserved*/) {
    if (buffer == nullptr)
        return nullptr;
    return run_locked<char16_t*>(u"VXGetFileLanguage", nullptr, [&]() -> char16_t* {
        buffer[0] = u'\0';
        char16_t folder[260] = {};
        if (APVoxTanePath(u"LANGUAGE/", folder) == nullptr)
            return nullptr;
        const std::u16string path = std::u16string(folder) + application_language() +
                                    (name != nullptr ? name : u"") + u".DLL";
        if (copy_path_to_buffer(path, buffer) == nullptr)
            return nullptr;
        return resource_library_exists(path) ? buffer : nullptr;
    });
}

VX_EXPORT char16_t* VXGetCurrentLanguage(char16_t* buffer, int size) {
    return run_guarded<char16_t*>(u"VXGetCurrentLanguage", nullptr, [&]() -> char16_t* {
        if (buffer == nullptr || size <= 0)
            return nullptr;
        buffer[0] = u'\0';
        return buffer;
    });
}

} // extern "C"
