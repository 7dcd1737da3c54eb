// The entry points of the keyboard libraries "PelVkStd.DLL" (standard keyboards) and
// "PelVkCus.DLL" (custom keyboards), as the runtime calls them. The libraries show the
// on-screen keyboard; a stand-in registered in the module table implements these forms.
//
//   auto* show = platform::from_entry_point<ShowKeyboardFunction>(entry);
#pragma once

#include <cstdint>

// VXTranslate's form, handed to ShowKeyboard so that the keyboard translates its texts.
using TranslateForKeyboardFunction = char16_t*(const char16_t* text, char16_t* buffer, int length);

// Shows the keyboard modally for the window and edits the text buffer (`length`
// characters); x and y are screen coordinates. Its result is the caller's result.
using ShowKeyboardFunction = int(void* window, const char16_t* keyboard_name, int keyboard_type,
                                 const char16_t* tag_name, int element_type, double minimum,
                                 double maximum, const char16_t* unit, const char16_t* description,
                                 const char16_t* startup_parameter, char16_t* text, int length,
                                 const char16_t* language, int x, int y, int touch_scale,
                                 TranslateForKeyboardFunction* translate, const char16_t* hint,
                                 const char16_t* range, const char16_t* multi_line, uintptr_t word3,
                                 uintptr_t word4, uintptr_t word5, uintptr_t word6,
                                 uintptr_t word7);

using SetKeyboardIniFilePathFunction = void(const char16_t* path);
using SetAppPathFunction = void(const char16_t* path);
using EraseOnFirstCharFunction = void(int erase);
using GetKeyboardDefaultItemFunction = int();
using GetKeyboardItemNameFunction = int(int index, char16_t* name, int size);
