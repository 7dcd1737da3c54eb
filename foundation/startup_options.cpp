// ReadStartupOptions: the behaviour switches of the application file, read once at the
// end of start-up and kept in the application object. Values follow the INI engine's
// rules: an integer is the decimal conversion of the text, 0 for an empty value.
#include "foundation/startup_options.h"

#include "alarms/alarm_seams.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/translation_seams.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "foundation/core_library_binding.h"
#include "tags/tag_seams.h"

#include <string>

namespace {

// [section] key of the application file, at most size-1 characters.
std::u16string read_text(const char16_t* section, const char16_t* key, const char16_t* default_text,
                         int size) {
    std::u16string value(static_cast<size_t>(size), u'\0');
    APGetStr(section, key, default_text, value.data(), size);
    value.resize(platform::wide_length(value.c_str()));
    return value;
}

// 1 when [section] key reads "TRUE" ignoring case (default "FALSE").
int read_true_flag(const char16_t* section, const char16_t* key) {
    return platform::equal_ignoring_case(read_text(section, key, u"FALSE", 260), u"TRUE") ? 1 : 0;
}

// 1 when the integer of [Options] key is above 0 (default "0").
int read_positive_flag(const char16_t* key) {
    return platform::text_to_int(read_text(u"Options", key, u"0", 260)) > 0 ? 1 : 0;
}

int read_application_int(const char16_t* section, const char16_t* key, int default_value) {
    const std::u16string& file = GetVoxtaneApp().m_folders.application_file;
    return VXGetPrivateProfileInt(section, key, default_value, file.c_str());
}

void read_translation_options() {
    const std::u16string file = read_text(u"Options", u"TranslationFile", u"", 260);
    const std::u16string column = read_text(u"Options", u"StartupColumnTranslate", u"", 260);
    const int ignore_space = read_positive_flag(u"IgnoreSpaceTranslate");
    const int keep_original = read_positive_flag(u"KeepOriginalTranslate");
    const int resolve_order = read_positive_flag(u"ResolveOrderTranslate");
    VXSetStartupColumnTranslate(column.c_str());
    VXSetIgnoreSpaceTranslate(ignore_space);
    VXSetKeepOriginalTranslate(keep_original);
    VXSetResolveOrderTranslate(resolve_order);
    VXReadLegacyTranslationFile(file.c_str(), column.c_str(), ignore_space, keep_original);
}

// The default keyboard of the standard library when [Desktop] TouchSystemDefault is
// empty and the library can name one.
void read_touch_system_default(CKeyboardState& keyboard) {
    keyboard.touch_system_default = read_text(u"Desktop", u"TouchSystemDefault", u"", 256);
    if (!keyboard.touch_system_default.empty() || keyboard.standard_get_default_item == nullptr ||
        keyboard.standard_get_item_name == nullptr)
        return;
    const int index = keyboard.standard_get_default_item();
    if (index < 0)
        return;
    char16_t name[257] = {};
    keyboard.standard_get_item_name(index, name, 256);
    name[255] = u'\0';
    keyboard.touch_system_default = name;
}

void read_keyboard_options(CStartupOptions& options) {
    options.touch_scale = APGetInt(u"Desktop", u"TouchScale", 100);
    HandTouchScaleToCoreLibrary(options.touch_scale);
    CKeyboardState& keyboard = options.keyboard;
    read_touch_system_default(keyboard);
    const std::u16string library =
        read_text(u"Desktop", u"TouchSystemDefaultDLL", u"PelVkStd.DLL", 260);
    keyboard.chosen_show_keyboard = platform::equal_ignoring_case(library, u"PelVkStd.DLL")
                                        ? keyboard.standard_show_keyboard
                                        : keyboard.custom_show_keyboard;
}

// A [Dump] period in milliseconds: minutes or hours by PeriodAsMinutes, in 64 bits so
// that no period wraps. A negative value is no period (0: no dumps of that kind) rather
// than a huge or a tiny one.
uint64_t read_dump_period(const char16_t* key, int default_value, int period_as_minutes) {
    const int value = APGetInt(u"Dump", key, default_value);
    if (value <= 0)
        return 0;
    return static_cast<uint64_t>(value) * (period_as_minutes != 0 ? 60000u : 3600000u);
}

void read_dump_options(CStartupOptions& options) {
    options.log_tasks = APGetInt(u"Dump", u"LogTasks", 0);
    options.period_as_minutes = APGetInt(u"Dump", u"PeriodAsMinutes", 0);
    options.enable_periodic_dumps = APGetInt(u"Dump", u"EnablePeriodicDumps", 0);
    options.log_tasks_buffer_size = APGetInt(u"Dump", u"LogTasksBufferSize", 10);
    options.periodic_history_size = APGetInt(u"Dump", u"PeriodicHistorySize", 10);
    options.complete_dump_period =
        read_dump_period(u"CompleteDumpPeriod", 24, options.period_as_minutes);
    options.stack_dump_period = read_dump_period(u"StackDumpPeriod", 1, options.period_as_minutes);
}

} // namespace

void ReadStartupOptions() {
    CVoxtaneApp& app = GetVoxtaneApp();
    CSingleLock hold(app.RuntimeLock);
    CStartupOptions& options = app.m_startupOptions;

    read_translation_options();

    options.write_out_of_range = read_true_flag(u"Options", u"WriteOutOfRange");
    options.cap_out_of_range = read_true_flag(u"Options", u"CapOutOfRange");
    options.enable_alarm_event_translation_expr_delimiters =
        APGetInt(u"Options", u"EnableAlarmEventTranslationExprDelimiters", 0) == 1 ? 1 : 0;

    options.local_log = read_true_flag(u"Options", u"LocalLog");

    read_keyboard_options(options);

    SetAlarmHistorySettings(APGetInt(u"Alarm", u"Format", 0),
                            APGetInt(u"Alarm", u"FileLifeTime", 0));

    options.BooleanTrueAboveZero = read_application_int(u"Options", u"BooleanTrueAboveZero", 1);
    options.InvalidateAllTagFields = read_application_int(u"Options", u"InvalidateAllTagFields", 0);
    options.EnforvoDarierWeb =
        read_application_int(u"Compatibility", u"EnforvoDarierWeb", 0) != 0 ? 1 : 0;

    read_dump_options(options);
    ResetPeriodicDumps();

    options.enable_tag_name_on_run_global_procedure_on_tag =
        APGetInt(u"Options", u"EnableTagNameOnRunGlobalProcedureOnTag", 0);
    options.qx_app = APGetInt(u"Options", u"QXApp", 0) == 1 ? 1 : 0;

    if (CTagIntegrationInterface* integration = GetTagIntegrationInstance())
        integration->SetApplicationIniPath(app.m_folders.application_file.c_str());
}
