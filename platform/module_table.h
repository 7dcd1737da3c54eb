// The module table: the runtime's sibling libraries are our own code, registered here
// under the library's file name with their entry points by name and/or ordinal, and
// "loaded" from here. Nothing is ever loaded from the disk, so a library that is not
// registered (or that a test hides) is simply missing and its callers take their
// fallback.
//
//   platform::register_module(u"PelMail.dll", {{"SendMail", 0, to_entry_point(&send_mail)}});
//   EntryPoint entry = platform::get_entry_point(platform::load_module(path), "SendMail");
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A loaded library's handle: never 0, the same for every load of one library.
using ModuleHandle = uintptr_t;

// An entry point's address, type-erased as the system's lookup returns it; convert with
// the two templates below (the function type must be the one registered).
using EntryPoint = void (*)();
template <class Function> EntryPoint to_entry_point(Function* function) {
    return reinterpret_cast<EntryPoint>(function);
}
template <class Function> Function* from_entry_point(EntryPoint entry) {
    return reinterpret_cast<Function*>(entry);
}

// One entry point of a library: its name (compared exactly; empty for none) and its
// ordinal (0 for none).
struct ModuleExport {
    std::string name;
    uint16_t ordinal = 0;
    EntryPoint address = nullptr;
};

// Registers a library under its file name (compared ignoring case). Registering a name
// again replaces its entry points and keeps its handle, reference count and hidden
// marks. Returns the library's handle; 0 for an empty name.
ModuleHandle register_module(std::u16string_view file_name, std::vector<ModuleExport> exports);

// Loads a registered library: a path is reduced to its file name (what follows the
// last "\" or "/"), which must equal a registered name ignoring case. Each load adds
// one reference. 0 when no library of that name is registered or it is hidden.
ModuleHandle load_module(std::u16string_view path);

// The entry point of a loaded library by name or by ordinal; null when the handle is
// not loaded (no reference left), the entry point is missing or hidden.
EntryPoint get_entry_point(ModuleHandle module, std::string_view name);
EntryPoint get_entry_point(ModuleHandle module, uint16_t ordinal);

// Drops one reference; false when the handle has none left (or names no library).
bool free_module(ModuleHandle module);

// The references a library holds; 0 for a handle that names no library.
int module_reference_count(ModuleHandle module);

// For tests: a hidden library cannot be loaded (handles already loaded keep working);
// a hidden entry point is not found, by name or by ordinal. False when the library (or
// the entry point) is not registered.
bool set_module_hidden(std::u16string_view file_name, bool hidden);
bool set_entry_point_hidden(std::u16string_view file_name, std::string_view name, bool hidden);
bool set_entry_point_hidden(std::u16string_view file_name, uint16_t ordinal, bool hidden);

} // namespace platform
