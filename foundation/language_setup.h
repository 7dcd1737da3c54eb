// Language and culture set-up: the culture name that start-up hands to the security
// and localisation core library ("vkern.dll", entry "__HalvetSetLanguage__") before any
// other INI file is read. The name is [Language] CultureName of "CEOrvo.ini" beside this
// library, else the culture of the user's default locale. Inside the development
// environment its own setter is handed the core library's entry instead.
//
//   SetUpLanguage(module);                      // first step of RunStartup
//   char16_t name[culture_name_size];
//   ReadCultureName(u"/opt/product/bin/CEOrvo.ini", name);   // u"de-CH"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A culture name buffer: at most 254 characters and the terminator in the last place.
inline constexpr int culture_name_size = 255;

// The core library's "__HalvetSetLanguage__": takes the culture name.
using HalvetSetLanguageEntry = void(const char16_t* culture);
// The development environment's "_HalvetSetLocalizedLanguage@4": takes the address of
// the core library's entry.
using LocalizedLanguageSetter = void (*)(HalvetSetLanguageEntry* set_language);

// Chooses the culture and hands it to the core library. `module` is this library's own
// module (any non-null value; null names the host executable, see GetModuleFolder).
// When the host path contains "Halvet Manager.exe" (exact case) no INI file is read:
// the development environment's setter gets the core library's entry. Without the core
// library or its entry nothing is handed on. Takes no lock.
void SetUpLanguage(void* module);

// [Language] CultureName of the INI file through the cached INI engine, unchanged; when
// the path is null or empty, or the value is missing or empty, the name of the user's
// default LCID (the empty text for an LCID outside the culture table). Writes the
// 255-character buffer, always terminated; null for a null buffer.
char16_t* ReadCultureName(const char16_t* ini_path, char16_t* buffer);

// The development environment's setter: "_HalvetSetLocalizedLanguage@4" of
// "VoxTane.dll", looked up on the first call only and kept, with the library's handle
// (never freed), for the life of the process. A missing library or entry point gives a
// function that does nothing. Only start-up calls it (a plain flag, no lock).
LocalizedLanguageSetter FindLocalizedLanguageSetter();

// The user's default LCID, taken from the locale of LC_ALL, else LC_MESSAGES, else LANG
// (the first one set and not empty): "de_DE.UTF-8" is the culture "de-DE", 0x0407. A
// region outside the table falls back to the neutral culture of its language ("de_BE":
// 0x0007); no locale, "C", "POSIX" or an unlisted language give 0x0409.
uint32_t user_default_lcid();

// The "CEOrvo.ini" that SetUpLanguage reads: in this library's own folder (GetModuleFolder
// of the module), or in the folder a test set; the empty text when the folder cannot be
// taken, so that the user's default locale decides.
std::u16string culture_ini_path(void* module);

// For tests: the folder that SetUpLanguage searches for "CEOrvo.ini" in place of this
// library's own folder; the empty text restores the library's folder.
void set_language_ini_folder(std::u16string_view folder);
// For tests: forgets the development environment's setter (and drops the library's
// reference), so that the next FindLocalizedLanguageSetter looks it up again.
void forget_localized_language_setter();
