// Loading and freeing of the sibling libraries kept for the life of the runtime.
#include "foundation/sibling_libraries.h"

// Keeps each library and the entry points bound from it in one slot, filled by Load, read through
// entry and emptied by Free. The group loaders ignore the result of Load, so one missing library
// does not keep the next from loading. A caller learns of the gap from the null that entry
// returns.
bool CLoadedLibrary::Load(std::u16string_view file_name,
                          std::initializer_list<const char*> entry_names) {
    // Lets a slot be loaded again: the former handle is released first, and old names cannot stay
    // in front of new ones in the search.
    Free();
    handle_ = platform::load_module(file_name);
    if (handle_ == 0)
        return false;
    for (const char* name : entry_names)
        entries_.emplace_back(name, platform::get_entry_point(handle_, name));
    return true;
}

void CLoadedLibrary::Free() {
    if (handle_ != 0)
        platform::free_module(handle_);
    // Zeroing the handle makes a second Free harmless, and Load relies on that for an empty slot.
    handle_ = 0;
    entries_.clear();
}

platform::EntryPoint CLoadedLibrary::entry(std::string_view name) const {
    for (const auto& [entry_name, address] : entries_) {
        if (entry_name == name)
            return address;
    }
    return nullptr;
}

void CSiblingLibraries::LoadFunctionLibraries(std::u16string_view math_library) {
    // No names are bound, so entry returns null for this slot even when the library loaded.
    math.Load(math_library, {});
    mail.Load(u"PelMail.dll", {"SendMail", "GetLastStatus"});
    dial_up.Load(u"PelRAS.dll", {"DialUp", "DialStatus", "DialError", "HangUp", "FindModem",
                                 "FindAllDevices", "GetServerIP", "GetClientIP"});
    telephony.Load(u"PelTapi.dll", {"PhoneDialUp", "PhoneHangUp", "PhoneStatus",
                                    "PhoneEnableListen", "PhoneDisableListen"});
    history.Load(u"PelHst.dll", {"Hst2Txt", "HstIsRunning"});
    memory.Load(u"coredll.dll", {"GetSystemMemoryDivision"});
}

void CSiblingLibraries::LoadKeyboardLibraries() {
    standard_keyboard.Load(u"PelVkStd.DLL",
                           {"GetKeyboardItemIndex", "GetKeyboardDefaultItem", "GetKeyboardItemName",
                            "ShowKeyboard", "SetKeyboardIniFilePath", "EraseOnFirstChar",
                            "SetAppPath"});
    custom_keyboard.Load(u"PelVkCus.DLL", {"GetKeyboardItemIndex", "ShowKeyboard"});
}

void CSiblingLibraries::FreeAll() {
    math.Free();
    mail.Free();
    dial_up.Free();
    telephony.Free();
    memory.Free();
    history.Free();
    custom_keyboard.Free();
    standard_keyboard.Free();
}
