// The on-screen keyboard: VXShowVirtualKeyboard gathers what the keyboard libraries
// need (the keyboard, its position file "VK<language>.ini", its position, the edited
// tag's range, unit and description, hint and option texts) and calls the chosen
// library's ShowKeyboard. The settings are read once, at the first call after start-up.
//
//   char16_t text[1025] = u"12";
//   VXShowVirtualKeyboard(window, u"", 1, text, 1024, x, y, 0, &var, 0, 0, nullptr);
#pragma once

#include <atomic>
#include <string>

// The settings of the keyboard, read from the application file by ReadKeyboardSettings.
struct CKeyboardSettings {
    bool read = false;
    bool default_is_standard = true; // [Desktop] TouchSystemDefaultDLL names "PelVkStd.DLL"
    std::u16string language = u"EN"; // [Install] Language
    bool min_max = true;             // [Desktop] VKMinMax
    bool multi_line = true;          // [Desktop] VKEnableMultiLineTextInput
    bool hint = true;                // [Desktop] VKHint
    std::u16string hint_value;       // [Desktop] VKHintValue
    int erase_on_first_char = 1;     // [Keypad] EraseOnFirstChar
    int show_error = 1;              // [Desktop] ShowError
    std::u16string position_x;       // [Keypad] PosX
    std::u16string position_y;       // [Keypad] PosY
    int enable_translate = 0;        // [Options] EnableTranslate
};

// The keyboard's part of the tag subsystem's room.
struct CVirtualKeyboardState {
    CKeyboardSettings settings;
    // Set while ShowKeyboard runs: a call made meanwhile (from the keyboard's own message
    // loop) gets 0, so one keyboard is shown at a time.
    std::atomic<bool> shown{false};
};

// Reads the settings (TouchScale, TouchSystemDefault and TouchSystemDefaultDLL into the
// start-up options, where start-up read them too), hands the touch scale to the core
// library and [Keypad] EraseOnFirstChar to the standard library when it has the entry.
void ReadKeyboardSettings();

// VXTranslate, as the keyboard's translation callback.
char16_t* TranslateForKeyboard(const char16_t* text, char16_t* buffer, int length);

struct CVar;
struct CKeyboardOptions;
// VXShowVirtualKeyboard's body: the result of ShowKeyboard, or 0 when no keyboard is
// shown (no window, a keyboard shown already, no keyboard library, a tag that cannot be
// found).
int ShowVirtualKeyboard(void* window, const char16_t* keyboard_name, int standard_flag,
                        char16_t* text, int length, int x, int y, int keyboard_type,
                        const CVar* var, double minimum, double maximum,
                        const CKeyboardOptions* options);
