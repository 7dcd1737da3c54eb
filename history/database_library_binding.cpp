// The lazy binding of "HalvetADO.dll": one load per binding, one lookup per entry point.
#include "history/database_library_binding.h"

namespace {

// Turns an entry number into a callable function pointer. The enum value indexes both this name
// table and the binding's slots, so the names must stand in the enum's order. The first call for a
// slot loads the module if no slot has done so yet, looks the name up and stores the result; later
// calls return the stored pointer.
constexpr const char* entry_names[] = {
    "HvADOLoadDefaultDBConfigEx",
    "HvADOLoadDBConfigEx",
    "HvADOSaveDBConfigEx",
    "HvADOOpenEx",
    "HvADOOpenFromConfig",
    "HvADOClose",
    "HvADOQuery",
    "HvADOEndQuery",
    "HvADONext",
    "HvADOGetBool",
    "HvADOGetInt",
    "HvADOGetDouble",
    "HvADOGetString",
    "HvADOGetTS",
    "HvADOGetStringProperty",
    "HvADOSetBool",
    "HvADOSetInt",
    "HvADOSetDouble",
    "HvADOSetString",
    "HvADOSetTS",
    "HvADOSetTSFromStr",
    "HvADOSetBoolCriteria",
    "HvADOSetIntCriteria",
    "HvADOSetDoubleCriteria",
    "HvADOSetTSCriteria",
    "HvADOSetStringCriteria",
    "HvADOSetCriteria",
    "HvADOGenerateCriterias",
    "HvADOAdd",
    "HvADOUpdate",
    "HvADOUpdateCurrent",
    "HvADODelete",
    "HvADOSync",
    "HvADOSyncStatus",
    "HvADOSetSyncKeys",
    "HvADOGetUpdateTags",
    "HvADOGetPrimaryTable",
    "HvADOGetSecondaryTable",
    "HvADOLoadQXConfig",
    "HvADOQXOpen",
    "HvADOQXAdd",
};
// Catches a missing or extra name, but not two swapped ones, which would bind a wrapper to a
// function of another signature.
static_assert(std::size(entry_names) == static_cast<size_t>(HalvetADOEntry::count));

} // namespace

const char* HalvetADOEntryName(HalvetADOEntry entry) {
    return entry_names[static_cast<int>(entry)];
}

platform::EntryPoint CDatabaseLibraryBinding::BindHalvetADOEntry(HalvetADOEntry entry,
                                                                 platform::EntryPoint stand_by) {
    CBoundEntry& slot = entries_[static_cast<int>(entry)];
    // The stand-by of the first call is the one kept; a later call's stand-by is ignored.
    std::call_once(slot.bound, [&] {
        // The load has its own flag because different entries may make their first calls at the
        // same time.
        std::call_once(library_loaded_,
                       [this] { module_ = platform::load_module(u"HalvetADO.dll"); });
        platform::EntryPoint found = nullptr;
        if (module_ != 0)
            found = platform::get_entry_point(module_, HalvetADOEntryName(entry));
        lookups_.fetch_add(1);
        slot.function = found != nullptr ? found : stand_by;
    });
    return slot.function;
}
