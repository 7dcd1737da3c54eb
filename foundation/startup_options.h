// The behaviour switches that the runtime reads once from the application file at the
// end of start-up (ReadStartupOptions), the keyboard entry points among which they
// choose, and the two values of start-up that the settings getters report. Counters and
// state that change while the runtime runs live with the code that changes them. The application
// object holds one CStartupOptions; the code that uses a switch reads it there.
//
//   ReadStartupOptions();
//   if (GetVoxtaneApp().m_startupOptions.write_out_of_range) { ... }
#pragma once

#include <cstdint>
#include <string>

// Entry points of the keyboard libraries as start-up binds them (null when missing).
using GetKeyboardDefaultItemEntry = int (*)();
using GetKeyboardItemNameEntry = int (*)(int index, char16_t* name, int size);
// ShowKeyboard is only chosen here; the keyboard control calls it with its own
// signature.
using ShowKeyboardEntry = void (*)();

struct CKeyboardState {
    GetKeyboardDefaultItemEntry standard_get_default_item = nullptr;
    GetKeyboardItemNameEntry standard_get_item_name = nullptr;
    ShowKeyboardEntry standard_show_keyboard = nullptr;
    ShowKeyboardEntry custom_show_keyboard = nullptr;
    // [Desktop] TouchSystemDefault, or the standard library's default keyboard.
    std::u16string touch_system_default; // at most 255 characters
    // The standard or the custom ShowKeyboard, by [Desktop] TouchSystemDefaultDLL.
    ShowKeyboardEntry chosen_show_keyboard = nullptr;
};

class CStartupOptions {
public:
    // [Options]: tag writes outside the range, translation delimiters, the local log.
    int write_out_of_range = 0;
    int cap_out_of_range = 0;
    int enable_alarm_event_translation_expr_delimiters = 0;
    int local_log = 0; // written back as [Options] LocalLog at shut-down

    // [Desktop] TouchScale, also handed to the core library.
    int touch_scale = 0;
    CKeyboardState keyboard;

    int BooleanTrueAboveZero = 1;
    int InvalidateAllTagFields = 0;
    // [Compatibility] EnforvoDarierWeb; APSetStr of that key changes it too.
    int EnforvoDarierWeb = 0;

    // [Dump]: task trace rings and periodic dumps. The periods are in milliseconds, 64
    // bits wide so that long periods do not wrap (1200 hours are 50 days, beyond the
    // 32-bit tick's 49.7 days; RunPeriodicDumps measures them all the same).
    int log_tasks = 0;
    int period_as_minutes = 0;
    int enable_periodic_dumps = 0;
    int log_tasks_buffer_size = 10;
    int periodic_history_size = 10;
    uint64_t complete_dump_period = 0;
    uint64_t stack_dump_period = 0;

    // [Options] of the global procedures run on tags.
    int enable_tag_name_on_run_global_procedure_on_tag = 0;
    int qx_app = 0;

    // Values of start-up that the getters report.
    uint16_t company_id = 0;    // [OEM] CompanyID of the program INI
    std::u16string root_folder; // the non-volatile folder, with its final separator
};

// Reads the start-up options of the application file into the application object, in
// the order start-up relies on: translation, write options, local log, keyboard,
// alarm settings, tag options, dump settings, global procedures, tag integration.
// Holds RuntimeLock while it runs. Start-up calls it once, after the keyboard
// libraries are bound.
void ReadStartupOptions();
