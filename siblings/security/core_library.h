// Stand-in of the product's security and localisation core library ("vkern.dll"), as
// far as the runtime calls it: it keeps the callback objects handed to it, the touch
// scale and the security context opened and closed, so tests can see what the runtime
// handed over. Registered in the module table by RegisterSiblingLibraries.
//
//   CoreLibraryRecord seen = core_library_record();
//   EXPECT_NE(seen.translator, nullptr);
#pragma once

#include <string>
#include <vector>

// Ordinals of the core library's entry points that the runtime uses.
inline constexpr unsigned short core_ordinal_set_translator = 1;
inline constexpr unsigned short core_ordinal_set_tracer = 2;
inline constexpr unsigned short core_ordinal_set_security_callback = 4;
inline constexpr unsigned short core_ordinal_open_security_context = 17;
inline constexpr unsigned short core_ordinal_close_security_context = 22;
inline constexpr unsigned short core_ordinal_set_touch_scale = 63;

// Entry point forms.
using CoreSetObjectEntry = void(void* object);
using CoreCloseSecurityContextEntry = void(void* context);
using CoreSetTouchScaleEntry = void(int touch_scale);

struct CoreLibraryRecord {
    void* translator = nullptr;
    void* tracer = nullptr;
    void* security_callback = nullptr;
    int touch_scale = 0;
    // Ordinals in the order they were called.
    std::vector<unsigned short> calls;
    // Security contexts closed.
    std::vector<void*> closed_contexts;
};

// Registers "vkern.dll" in the module table.
void RegisterCoreLibrary();
// What the stand-in has received so far, and its reset for a fresh test.
CoreLibraryRecord core_library_record();
void reset_core_library_record();
