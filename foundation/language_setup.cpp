// The choice of the culture at start-up and the development environment's setter. The
// culture is not kept here: once handed to the core library it lives only there.
#include "foundation/language_setup.h"

#include "exports/vx.h"
#include "foundation/culture_table.h"
#include "foundation/app_folders.h"
#include "foundation/startup.h"
#include "platform/module_table.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr char16_t core_library_name[] = u"vkern.dll";
constexpr char core_set_language_name[] = "__HalvetSetLanguage__";
constexpr char16_t development_library_name[] = u"VoxTane.dll";
constexpr char localized_setter_name[] = "_HalvetSetLocalizedLanguage@4";
// The development environment runs this runtime inside a host of this name.
constexpr char16_t development_host_name[] = u"Halvet Manager.exe";
// Only this many leading characters of the host path are searched for the development host's name;
// a name that lies beyond them is not found.
constexpr size_t host_path_size = 1024;
constexpr uint32_t english_us_lcid = 0x0409;

// After the first lookup `setter` is never null: it points either into `library` or at the setter
// that does nothing. `looked_up` lets a failed lookup be remembered too.
struct LocalizedSetterState {
    bool looked_up = false;
    platform::ModuleHandle library = 0;
    LocalizedLanguageSetter setter = nullptr;
};

LocalizedSetterState& setter_state() {
    static LocalizedSetterState state;
    return state;
}

std::u16string& ini_folder_override() {
    static std::u16string folder;
    return folder;
}

// Used when the development library or its entry is absent, so that callers can call the setter
// without a null check.
void ignore_language_entry(HalvetSetLanguageEntry* /*set_language*/) {}

// Calls `use` with the core library's "__HalvetSetLanguage__" when library and entry
// exist; nothing happens otherwise.
template <class Use> void with_core_language_entry(Use&& use) {
    // The module is held only while `use` runs, so `use` must not keep the entry pointer. The
    // release also happens when the module lacks the entry.
    const platform::ModuleHandle module = platform::load_module(core_library_name);
    if (module == 0)
        return;
    if (const platform::EntryPoint entry =
            platform::get_entry_point(module, core_set_language_name))
        use(platform::from_entry_point<HalvetSetLanguageEntry>(entry));
    platform::free_module(module);
}

// The locale text of the environment in the order the C library consults it.
std::u16string locale_of_environment() {
    // An empty variable counts as unset: with LC_ALL="" and LANG="de_DE.UTF-8" the result is
    // "de_DE.UTF-8".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return platform::utf8_to_utf16(value);
    }
    return u"";
}

} // namespace

// A folder set by set_language_ini_folder wins, and the module is then not consulted. When neither
// gives a folder the path is empty, which ReadCultureName treats as having no INI file.
std::u16string culture_ini_path(void* module) {
    std::u16string folder = ini_folder_override();
    if (folder.empty()) {
        char16_t buffer[260] = {};
        GetModuleFolder(buffer, module);
        folder = buffer;
    }
    if (folder.empty())
        return u"";
    if (!platform::is_path_separator(folder.back()))
        folder += u'/';
    return folder + u"CEOrvo.ini";
}

void SetUpLanguage(void* module) {
    const std::u16string host = platform::host_executable_path().substr(0, host_path_size);
    // The match is case-sensitive and may lie anywhere in the path, folder names included. In this
    // host the setter receives the core library's entry itself and no INI file is read here.
    if (host.find(development_host_name) != std::u16string::npos) {
        const LocalizedLanguageSetter setter = FindLocalizedLanguageSetter();
        with_core_language_entry([setter](HalvetSetLanguageEntry* entry) { setter(entry); });
        return;
    }
    const std::u16string ini_path = culture_ini_path(module);
    char16_t culture[culture_name_size];
    ReadCultureName(ini_path.c_str(), culture);
    with_core_language_entry([&culture](HalvetSetLanguageEntry* entry) { entry(culture); });
}

// The buffer must hold culture_name_size characters, since all of them are cleared first. A
// non-empty INI value wins over the user's locale.
char16_t* ReadCultureName(const char16_t* ini_path, char16_t* buffer) {
    if (buffer == nullptr)
        return nullptr;
    std::fill_n(buffer, culture_name_size, u'\0');
    // The default is empty, so a missing key and an empty value both give 0 and fall through to
    // the locale.
    if (ini_path != nullptr && *ini_path != u'\0' &&
        VXGetPrivateProfileString(u"Language", u"CultureName", u"", buffer, culture_name_size,
                                  ini_path) > 0)
        return buffer;
    const std::u16string_view name = LcidToCultureName(user_default_lcid());
    const size_t length = std::min(name.size(), static_cast<size_t>(culture_name_size - 1));
    std::copy_n(name.data(), length, buffer);
    buffer[culture_name_size - 1] = u'\0';
    return buffer;
}

// The library is looked for once and stays loaded, because the returned setter points into its
// code. A failed lookup is not retried until forget_localized_language_setter clears the state.
LocalizedLanguageSetter FindLocalizedLanguageSetter() {
    LocalizedSetterState& state = setter_state();
    if (state.looked_up)
        return state.setter;
    state.looked_up = true;
    state.library = platform::load_module(development_library_name);
    const platform::EntryPoint entry =
        state.library != 0 ? platform::get_entry_point(state.library, localized_setter_name)
                           : nullptr;
    state.setter = entry != nullptr
                       ? platform::from_entry_point<void(HalvetSetLanguageEntry*)>(entry)
                       : &ignore_language_entry;
    return state.setter;
}

// Tries the full culture name, then its language alone, then US English. "de_AT.UTF-8" is cut at
// the "." to "de_AT" and becomes "de-AT"; if that has no LCID, "de" is tried.
uint32_t user_default_lcid() {
    const std::u16string locale = locale_of_environment();
    std::u16string name = locale.substr(0, locale.find_first_of(u".@"));
    std::replace(name.begin(), name.end(), u'_', u'-');
    if (name.empty())
        return english_us_lcid;
    if (const uint32_t lcid = CultureNameToLcid(name.c_str()); lcid != 0)
        return lcid;
    const std::u16string language = name.substr(0, name.find(u'-'));
    if (const uint32_t lcid = CultureNameToLcid(language.c_str()); lcid != 0)
        return lcid;
    return english_us_lcid;
}

// Affects later calls of culture_ini_path only; a culture already handed over stays. An empty
// folder brings back the module's own folder.
void set_language_ini_folder(std::u16string_view folder) {
    ini_folder_override() = folder;
}

// Setters obtained earlier must not be called after this, as their library may be unloaded. The
// reset makes the next lookup load it again.
void forget_localized_language_setter() {
    LocalizedSetterState& state = setter_state();
    if (state.library != 0)
        platform::free_module(state.library);
    state = LocalizedSetterState{};
}
