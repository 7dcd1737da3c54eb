// The sibling libraries that start-up loads from the module table and that stay loaded
// until shut-down, with the entry points bound from them. Every slot is optional: a
// library that is missing leaves its handle and its entry points null, a missing entry
// point leaves its slot null, and each user tests the slot before the call.
//
//   if (auto send = app.m_libraries.mail.entry("SendMail")) { ... }
#pragma once

#include "platform/module_table.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One loaded library and its bound entry points, by name.
class CLoadedLibrary {
public:
    // Loads the library by file name (a path is looked up by its file name only) and
    // binds each named entry point; false when the library is missing.
    bool Load(std::u16string_view file_name, std::initializer_list<const char*> entry_names);
    // Frees the library; handle and entry points become null.
    void Free();

    platform::ModuleHandle handle() const { return handle_; }
    // The bound entry point of that name, null when missing.
    platform::EntryPoint entry(std::string_view name) const;

private:
    platform::ModuleHandle handle_ = 0;
    std::vector<std::pair<std::string, platform::EntryPoint>> entries_;
};

struct CSiblingLibraries {
    CLoadedLibrary math;              // [MathExtensibility] DLLName; only kept
    CLoadedLibrary mail;              // "PelMail.dll"
    CLoadedLibrary dial_up;           // "PelRAS.dll"
    CLoadedLibrary telephony;         // "PelTapi.dll"; nothing calls it
    CLoadedLibrary history;           // "PelHst.dll"
    CLoadedLibrary memory;            // "coredll.dll", present on embedded systems only
    CLoadedLibrary standard_keyboard; // "PelVkStd.DLL"
    CLoadedLibrary custom_keyboard;   // "PelVkCus.DLL"

    // Loads the libraries of the functions (math, mail, dial-up, telephony, history,
    // memory); `math_library` is the configured math library's name or path.
    void LoadFunctionLibraries(std::u16string_view math_library);
    // Loads the two keyboard libraries.
    void LoadKeyboardLibraries();
    // Frees them in shut-down order: math, mail, dial-up, telephony, memory, history,
    // then the custom and the standard keyboard.
    void FreeAll();
};
