// The INI and registry functions: keys of INI files through the runtime's cached INI
// engine, values of the runtime's registry store (builtins/registry_store.h), and the
// test for a registered ActiveX control.
#pragma once

#include "builtins/registry_store.h"

#include <optional>
#include <string>

struct CMathValue;

// The store's main key of a script's main-key number: 0 to 4 the keys of the store, 5
// the performance data key, which holds no values; null for any other number.
std::optional<int> RegistryRootFromIndex(int32_t index);
inline constexpr int performance_data_root = 5;

// A value as the registry functions read it: kind 0 a number, 1 a text; or the failure
// code -1 (no main key), -2 (a value of another type), -3 (no such key or value).
struct CRegistryReading {
    int code = 0;
    int kind = 0;
    uint32_t number = 0;
    std::u16string text;
};
CRegistryReading ReadRegistryValue(const CMathValue& main_key, const CMathValue& key,
                                   const CMathValue& name);

// Whether a key under HKEY_CLASSES_ROOT\CLSID is a control's: it has the sub-keys
// InprocServer32 and ProgID and one of Control and ToolboxBitmap32.
bool IsActiveXControlKey(const CRegistryStore& store, std::u16string_view class_key);

void BuiltinGetPrivateProfileString(CMathValue* result, int argument_count, CMathValue** arguments);
// 0 with quality 0 for an argument that is not a text, or a section, key or value that
// holds CR, LF or NUL: such a value would add keys or sections of its own.
void BuiltinWritePrivateProfileString(CMathValue* result, int argument_count,
                                      CMathValue** arguments);
void BuiltinSetRegValue(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetRegValue(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetRegValueType(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinIsActiveXReg(CMathValue* result, int argument_count, CMathValue** arguments);
