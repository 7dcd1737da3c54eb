// Stand-in of the product's security and localisation core library ("vkern.dll"), as
// far as the runtime calls it: it keeps the callback objects handed to it, the touch
// scale, the security context opened and closed and the culture name of
// "__HalvetSetLanguage__", so tests can see what the runtime handed over. Registered in
// the module table by RegisterSiblingLibraries.
//
//   CoreLibraryRecord seen = core_library_record();
//   EXPECT_NE(seen.translator, nullptr);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Ordinals of the core library's entry points that the runtime uses.
inline constexpr unsigned short core_ordinal_set_translator = 1;
inline constexpr unsigned short core_ordinal_set_tracer = 2;
inline constexpr unsigned short core_ordinal_set_security_callback = 4;
inline constexpr unsigned short core_ordinal_open_security_context = 17;
inline constexpr unsigned short core_ordinal_close_security_context = 22;
inline constexpr unsigned short core_ordinal_set_touch_scale = 63;
// The named entry point that receives the culture name.
inline constexpr char core_entry_set_language[] = "__HalvetSetLanguage__";

// Entry point forms.
using CoreSetObjectEntry = void(void* object);
using CoreCloseSecurityContextEntry = void(void* context);
using CoreSetTouchScaleEntry = void(int touch_scale);
using CoreSetLanguageEntry = void(const char16_t* culture);

struct CoreLibraryRecord {
    void* translator = nullptr;
    void* tracer = nullptr;
    void* security_callback = nullptr;
    int touch_scale = 0;
    // Ordinals in the order they were called.
    std::vector<unsigned short> calls;
    // Security contexts closed.
    std::vector<void*> closed_contexts;
    // The last culture name received (a null pointer counts as the empty name) and
    // how many times one was.
    std::u16string culture;
    int culture_calls = 0;
};

// Registers "vkern.dll" in the module table.
void RegisterCoreLibrary();
// What the stand-in has received so far, and its reset for a fresh test.
CoreLibraryRecord core_library_record();
void reset_core_library_record();
// For tests: called with each culture name the stand-in receives, before it records
// it, to see the runtime's state at that moment; an empty function removes it.
void set_core_language_observer(std::function<void(std::u16string_view culture)> observer);
