// The module table: registered libraries in a list under one lock (a process holds a
// dozen at most), each with its handle, entry points, reference count and the marks a
// test set to hide it or some of its entry points.
#include "platform/module_table.h"

#include "platform/text.h"

#include <algorithm>
#include <mutex>

namespace platform {
namespace {

struct Module {
    std::u16string file_name;
    // 0 stands for no module, the answer of a failed registration or load.
    ModuleHandle handle = 0;
    std::vector<ModuleExport> exports;
    // Counts successful loads not yet freed. Registering alone leaves it at 0, and the entry stays
    // in the table when it falls back to 0.
    int references = 0;
    // Stops new loads only; a library that is already loaded keeps answering entry-point lookups.
    bool hidden = false;
    // The marks are kept apart from the exports, so they outlast a registration that replaces the
    // export list.
    std::vector<std::string> hidden_names;
    std::vector<uint16_t> hidden_ordinals;
};

struct ModuleTable {
    std::mutex mutex;
    std::vector<Module> modules;
    // Handles rise by 0x10000: the first library gets 0x10000000, the second 0x10010000. Entries
    // are not removed, so a handle keeps naming the same library.
    ModuleHandle next_handle = 0x10000000;
};

ModuleTable& table() {
    // Allocated and never deleted, so code that runs during static destruction can still use the
    // table.
    static ModuleTable* const instance = new ModuleTable();
    return *instance;
}

// What follows the last "\" or "/" of a path.
std::u16string_view file_name_of(std::u16string_view path) {
    // "lib\PelMail.dll" gives "PelMail.dll", and a path ending in a separator gives an empty name,
    // which load_module refuses. The result points into the caller's text.
    const size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

// The caller must hold the table's mutex for as long as it uses the pointer: a later registration
// can grow the vector and move its elements.
Module* find_by_name(ModuleTable& modules, std::u16string_view file_name) {
    for (Module& module : modules.modules) {
        if (equal_ignoring_case(module.file_name, file_name))
            return &module;
    }
    return nullptr;
}

Module* find_by_handle(ModuleTable& modules, ModuleHandle handle) {
    for (Module& module : modules.modules) {
        if (module.handle == handle)
            return &module;
    }
    return nullptr;
}

bool contains(const auto& list, const auto& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Either mark hides the whole export. If "Send" has ordinal 3, hiding the name also makes the
// lookup by ordinal 3 fail. An empty name or an ordinal of 0 means the export lacks that key and
// is not compared.
bool is_hidden(const Module& module, const ModuleExport& entry) {
    return (!entry.name.empty() && contains(module.hidden_names, entry.name)) ||
           (entry.ordinal != 0 && contains(module.hidden_ordinals, entry.ordinal));
}

// The entry point of a loaded library that the predicate picks, unless hidden.
template <class Matches> EntryPoint find_entry(ModuleHandle handle, const Matches& matches) {
    ModuleTable& modules = table();
    std::lock_guard<std::mutex> hold(modules.mutex);
    const Module* module = find_by_handle(modules, handle);
    // A registered library gives out no entry points until it has been loaded, nor after its last
    // reference is freed.
    if (module == nullptr || module->references == 0)
        return nullptr;
    for (const ModuleExport& entry : module->exports) {
        // The first match decides; when it is hidden, the search does not go on to a later export
        // with the same key.
        if (matches(entry))
            return is_hidden(*module, entry) ? nullptr : entry.address;
    }
    return nullptr;
}

// Adds or removes a value of a list of hidden marks.
template <class Value> void set_mark(std::vector<Value>& marks, const Value& value, bool on) {
    // Erasing first keeps at most one copy of a mark, so hiding twice and showing once leaves the
    // entry visible.
    std::erase(marks, value);
    if (on)
        marks.push_back(value);
}

} // namespace

ModuleHandle register_module(std::u16string_view file_name, std::vector<ModuleExport> exports) {
    if (file_name.empty())
        return 0;
    ModuleTable& modules = table();
    std::lock_guard<std::mutex> hold(modules.mutex);
    // Registering a known name, whatever its case, replaces only the exports. Handle, reference
    // count and hidden marks stay, so handles already given out now find the new entry points.
    if (Module* module = find_by_name(modules, file_name)) {
        module->exports = std::move(exports);
        return module->handle;
    }
    Module module;
    module.file_name = file_name;
    module.handle = modules.next_handle;
    module.exports = std::move(exports);
    modules.next_handle += 0x10000;
    modules.modules.push_back(std::move(module));
    return modules.modules.back().handle;
}

ModuleHandle load_module(std::u16string_view path) {
    // The directory plays no part: paths that end in the same file name load the same module and
    // share its count.
    const std::u16string_view file_name = file_name_of(path);
    if (file_name.empty())
        return 0;
    ModuleTable& modules = table();
    std::lock_guard<std::mutex> hold(modules.mutex);
    Module* module = find_by_name(modules, file_name);
    // A hidden library gives the same answer as one that was never registered.
    if (module == nullptr || module->hidden)
        return 0;
    ++module->references;
    return module->handle;
}

EntryPoint get_entry_point(ModuleHandle module, std::string_view name) {
    // Exports without a name hold an empty one, which an empty request would otherwise match.
    if (name.empty())
        return nullptr;
    return find_entry(module, [name](const ModuleExport& entry) { return entry.name == name; });
}

EntryPoint get_entry_point(ModuleHandle module, uint16_t ordinal) {
    // 0 marks an export without an ordinal, so it cannot serve as a search key.
    if (ordinal == 0)
        return nullptr;
    return find_entry(module,
                      [ordinal](const ModuleExport& entry) { return entry.ordinal == ordinal; });
}

bool free_module(ModuleHandle handle) {
    ModuleTable& modules = table();
    std::lock_guard<std::mutex> hold(modules.mutex);
    Module* module = find_by_handle(modules, handle);
    if (module == nullptr || module->references == 0)
        return false;
    // Nothing is unloaded at 0; a later load_module finds the entry again and returns the same
    // handle.
    --module->references;
    return true;
}

int module_reference_count(ModuleHandle handle) {
    ModuleTable& modules = table();
    std::lock_guard<std::mutex> hold(modules.mutex);
    const Module* module = find_by_handle(modules, handle);
    // An unknown handle and a library that is not loaded both give 0.
    return module == nullptr ? 0 : module->references;
}

bool set_module_hidden(std::u16string_view file_name, bool hidden) {
    ModuleTable& modules = table();
    std::lock_guard<std::mutex> hold(modules.mutex);
    Module* module = find_by_name(modules, file_name);
    if (module == nullptr)
        return false;
    // The result tells whether the library is registered, not whether the mark changed.
    module->hidden = hidden;
    return true;
}

bool set_entry_point_hidden(std::u16string_view file_name, std::string_view name, bool hidden) {
    ModuleTable& modules = table();
    std::lock_guard<std::mutex> hold(modules.mutex);
    Module* module = find_by_name(modules, file_name);
    // A mark is accepted only for a name the library exports at this moment, so a misspelt name is
    // reported with false instead of being stored without effect.
    if (module == nullptr || name.empty() ||
        std::none_of(module->exports.begin(), module->exports.end(),
                     [name](const ModuleExport& entry) { return entry.name == name; }))
        return false;
    set_mark(module->hidden_names, std::string(name), hidden);
    return true;
}

bool set_entry_point_hidden(std::u16string_view file_name, uint16_t ordinal, bool hidden) {
    ModuleTable& modules = table();
    std::lock_guard<std::mutex> hold(modules.mutex);
    Module* module = find_by_name(modules, file_name);
    // The same rule as for names, with 0 refused because it stands for a missing ordinal.
    if (module == nullptr || ordinal == 0 ||
        std::none_of(module->exports.begin(), module->exports.end(),
                     [ordinal](const ModuleExport& entry) { return entry.ordinal == ordinal; }))
        return false;
    set_mark(module->hidden_ordinals, ordinal, hidden);
    return true;
}

} // namespace platform
