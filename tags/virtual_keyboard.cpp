// VXShowVirtualKeyboard's steps: the settings read once, the choice of the standard or
// the custom keyboard library, the edited tag's data, the position file and position,
// the option texts, and the modal ShowKeyboard call with its re-entry guard. The tag
// data and settings are gathered under RuntimeLock; ShowKeyboard runs without it, since
// it is modal for the calling host.
#include "tags/virtual_keyboard.h"

#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/core_library_binding.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/module_table.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/virtual_keyboard_api.h"
#include "platform/window_position.h"
#include "tags/tag_base.h"
#include "tags/tags_runtime.h"
#include "tags/unit_table.h"

#include <array>
#include <string>

namespace {

// `size` counts characters without the terminator: the buffer gets one more, and the same size + 1
// is passed to APGetStr. The resize then cuts the value at its first zero, so the padding does not
// count in later comparisons or empty() tests.
std::u16string read_text(const char16_t* section, const char16_t* key, const char16_t* default_text,
                         int size) {
    std::u16string value(static_cast<size_t>(size) + 1, u'\0');
    APGetStr(section, key, default_text, value.data(), size + 1);
    value.resize(platform::wide_length(value.c_str()));
    return value;
}

// Only the word TRUE, in any case, switches an option on; a value such as "1" or "YES" reads as
// false. The default text is TRUE as well.
bool read_true(const char16_t* section, const char16_t* key) {
    return platform::equal_ignoring_case(read_text(section, key, u"TRUE", 260), u"TRUE");
}

// Looks the entry up by name in the standard library at each call. The result may be null, so
// callers test it before use and skip the step when the library lacks the entry.
template <class Function> Function* standard_entry(const char* name) {
    return platform::from_entry_point<Function>(
        GetVoxtaneApp().m_libraries.standard_keyboard.entry(name));
}

// What ShowKeyboard receives of the edited tag.
struct CKeyboardTagData {
    std::u16string name;
    int element_type = 0;
    // Both limits start as the caller's arguments. The pair 0 and 0 stands for "no range given"
    // and lets read_tag_data fill in the tag's own.
    double minimum = 0.0;
    double maximum = 0.0;
    std::u16string unit;
    std::u16string description;
    std::u16string startup_parameter;
};

// The tag's data; false when the reference names a tag whose element cannot be found.
// The caller's text becomes the element's value when its quality is not good.
bool read_tag_data(const CVar* var, CKeyboardTagData& data, char16_t* text, int length,
                   const CKeyboardSettings& settings) {
    // No reference is not a failure: the keyboard is still shown, with the caller's text and range
    // and without tag data. A reference that yields no name is treated the same way below.
    if (var == nullptr)
        return true;
    std::array<char16_t, 1025> name{};
    if (DBGetVarName(var, name.data(), static_cast<int>(name.size())) == 0)
        return true;
    TAGBASE* header = nullptr;
    CTagValue* cell = nullptr;
    if (VXFindVar(var, &header, &cell, 1) == 0 || cell == nullptr)
        return false;
    data.name = name.data();
    // The text is replaced only while the ShowError setting is not 0 and the caller passed a
    // buffer with room; otherwise it goes to the keyboard as it came.
    if (cell->quality != CTagValue::quality_good && settings.show_error != 0 && text != nullptr &&
        length > 0)
        VXReadString(var, text, length);
    data.element_type = VXTypeVar(var);
    if (header == nullptr)
        return true;
    // A range given by the caller wins and is passed on unconverted. Only the tag's own limits go
    // through the display unit's conversion.
    if (data.minimum == 0.0 && data.maximum == 0.0) {
        data.minimum = header->settings.minimum;
        data.maximum = header->settings.maximum;
        if (const CUnitInfo* unit = header->display_unit) {
            // A divisor of 0 counts as 1, which avoids a division by zero. With divisor 10 and
            // addend 5, limits of 0 and 1000 become 5 and 105.
            const double divisor = unit->divisor == 0.0 ? 1.0 : unit->divisor;
            data.minimum = data.minimum / divisor + unit->addend;
            data.maximum = data.maximum / divisor + unit->addend;
        }
    }
    data.unit =
        header->display_unit != nullptr ? header->display_unit->unit : header->settings.unit;
    // The description is cut to its first 128 characters; a shorter one is kept whole.
    data.description =
        std::u16string(TagsRuntime().m_database->GetDescription(var->tag)).substr(0, 128);
    // A null text must become an empty one here, since a std::u16string cannot be assigned from a
    // null pointer.
    const char16_t* parameter = header->settings.startup_parameter.GetString();
    data.startup_parameter = parameter != nullptr ? parameter : u"";
    return true;
}

// "VK<language>.ini" of the application folder when it exists, else of the bin folder.
std::u16string position_file(const std::u16string& language) {
    // Language "EN" gives "VKEN.ini".
    const std::u16string name = u"VK" + language + u".ini";
    std::array<char16_t, 1024> path{};
    if (APAppPath(name.c_str(), path.data()) != nullptr && IsExistingFile(path.data()))
        return path.data();
    // Drops the application folder's path first, so that if no bin path is written the result is
    // empty and not the file just found missing.
    path[0] = 0;
    APVoxTaneBinPath(name.c_str(), path.data());
    return path.data();
}

void place_keyboard(platform::WindowHandle window, const CKeyboardSettings& settings, int& x,
                    int& y) {
    // Both settings must be present to count; with only one of them the caller's position is used.
    // Configured values are taken as screen coordinates, while the caller's are relative to the
    // window's client area and are converted below.
    if (!settings.position_x.empty() && !settings.position_y.empty()) {
        x = platform::text_to_int(settings.position_x);
        y = platform::text_to_int(settings.position_y);
        // A configured 0,0 is passed on as 0,1, so this branch never yields the pair 0,0.
        if (x == 0 && y == 0)
            y = 1;
        return;
    }
    platform::client_to_screen(window, x, y);
}

// The hint, range and multi-line texts for the chosen library.
struct CKeyboardTexts {
    // The three pointers are borrowed from the caller's options, from literals or from the
    // settings' hint_value. Their sources must stay unchanged until ShowKeyboard returns.
    const char16_t* hint = nullptr;
    const char16_t* range = nullptr;
    const char16_t* multi_line = nullptr;
};

bool is_empty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

CKeyboardTexts option_texts(const CKeyboardOptions* options, bool standard, double minimum,
                            double maximum, const CKeyboardSettings& settings) {
    CKeyboardTexts texts;
    if (options != nullptr)
        texts = {options->hint, options->range, options->multi_line};
    // The custom library gets the caller's option texts untouched; the settings below apply to the
    // standard library only.
    if (!standard)
        return texts;
    // A known range overrides the caller's range text. With VKMinMax off, or limits of 0 and 0,
    // the caller's text stays.
    if (settings.min_max && !(minimum == 0.0 && maximum == 0.0))
        texts.range = u"TRUE";
    // With the setting off even a hint from the caller is dropped; with it on, the configured hint
    // only fills in for an empty one. The multi-line text follows the same pattern, with TRUE as
    // the fill-in.
    if (!settings.hint)
        texts.hint = nullptr;
    else if (is_empty(texts.hint))
        texts.hint = settings.hint_value.c_str();
    if (!settings.multi_line)
        texts.multi_line = nullptr;
    else if (is_empty(texts.multi_line))
        texts.multi_line = u"TRUE";
    return texts;
}

// Everything ShowKeyboard receives but the caller's own arguments.
struct CKeyboardCall {
    ShowKeyboardFunction* show = nullptr;
    bool standard = false;
    std::u16string keyboard_name;
    CKeyboardTagData tag;
    std::u16string language;
    int x = 0;
    int y = 0;
    int touch_scale = 0;
    bool translate = false;
    CKeyboardTexts texts;
};

// The ShowKeyboard of the chosen library and its keyboard name (steps of the choice).
void choose_keyboard(const char16_t* keyboard_name, int standard_flag,
                     const CKeyboardSettings& settings, CKeyboardCall& call) {
    CKeyboardState& keyboard = GetVoxtaneApp().m_startupOptions.keyboard;
    // `standard_flag` counts only together with a keyboard name. Without a name, both the keyboard
    // and the library come from the settings.
    if (!is_empty(keyboard_name)) {
        call.keyboard_name = keyboard_name;
        call.standard = standard_flag != 0;
    } else {
        auto* default_item =
            standard_entry<GetKeyboardDefaultItemFunction>("GetKeyboardDefaultItem");
        auto* item_name = standard_entry<GetKeyboardItemNameFunction>("GetKeyboardItemName");
        // With no default configured, the standard library is asked for its own and the answer is
        // kept in the start-up options, so later calls do not ask again. A negative index leaves
        // the name empty.
        if (keyboard.touch_system_default.empty() && default_item != nullptr &&
            item_name != nullptr) {
            const int index = default_item();
            if (index >= 0) {
                // Zero-filled and one longer than the length passed, so a name that fills all 256
                // characters still ends in a zero.
                std::array<char16_t, 257> name{};
                item_name(index, name.data(), 256);
                keyboard.touch_system_default = name.data();
            }
        }
        call.keyboard_name = keyboard.touch_system_default;
        call.standard = settings.default_is_standard;
    }
    // The entry may be null when that library is not available; prepare_call then gives up before
    // any tag data is read.
    call.show =
        platform::from_entry_point<ShowKeyboardFunction>(reinterpret_cast<platform::EntryPoint>(
            call.standard ? keyboard.standard_show_keyboard : keyboard.custom_show_keyboard));
}

// Clears the shown mark when the call ends, however it ends.
class CShownMark {
public:
    explicit CShownMark(std::atomic<bool>& shown) : shown_(shown) { shown_ = true; }
    ~CShownMark() { shown_ = false; }
    // Copying is barred because the destructor of a copy would clear the mark while the keyboard
    // is still up.
    CShownMark(const CShownMark&) = delete;
    CShownMark& operator=(const CShownMark&) = delete;

private:
    std::atomic<bool>& shown_;
};

// Steps up to the call: false when the call gives 0 without a keyboard.
bool prepare_call(void* window, const char16_t* keyboard_name, int standard_flag, char16_t* text,
                  int length, const CVar* var, const CKeyboardOptions* options,
                  CKeyboardCall& call) {
    CVoxtaneApp& app = GetVoxtaneApp();
    // Held until this function returns, and so released before ShowKeyboard runs.
    // ReadKeyboardSettings asserts that it is held.
    CSingleLock hold(app.RuntimeLock);
    CVirtualKeyboardState& state = TagsRuntime().m_virtualKeyboard;
    if (!state.settings.read)
        ReadKeyboardSettings();
    const platform::WindowHandle handle = reinterpret_cast<platform::WindowHandle>(window);
    if (!platform::is_window(handle) || state.shown)
        return false;
    const CKeyboardSettings& settings = state.settings;
    // The library is chosen before the tag is read, so a call that ends for want of a library
    // leaves the caller's text as it was.
    choose_keyboard(keyboard_name, standard_flag, settings, call);
    if (call.show == nullptr) {
        RuntimeTrace(u"No Virtual Keyboard was configured!");
        return false;
    }
    if (!read_tag_data(var, call.tag, text, length, settings))
        return false;
    const std::u16string path = position_file(settings.language);
    place_keyboard(handle, settings, call.x, call.y);
    // The position file and application path go to the standard library even when the custom one
    // was chosen, and each is skipped if its entry is missing.
    if (auto* set_path = standard_entry<SetKeyboardIniFilePathFunction>("SetKeyboardIniFilePath"))
        set_path(path.c_str());
    if (auto* set_app_path = standard_entry<SetAppPathFunction>("SetAppPath"))
        set_app_path(app.m_folders.application_file.c_str());
    // Must follow read_tag_data: the range text depends on the limits after the tag's own have
    // been filled in.
    call.texts = option_texts(options, call.standard, call.tag.minimum, call.tag.maximum, settings);
    call.language = settings.language;
    call.touch_scale = app.m_startupOptions.touch_scale;
    call.translate = settings.enable_translate != 0;
    return true;
}

} // namespace

void ReadKeyboardSettings() {
    CVoxtaneApp& app = GetVoxtaneApp();
    VX_ASSERT_HELD(app.RuntimeLock);
    CKeyboardSettings& settings = TagsRuntime().m_virtualKeyboard.settings;
    CStartupOptions& options = app.m_startupOptions;
    options.touch_scale = APGetInt(u"Desktop", u"TouchScale", 100);
    HandTouchScaleToCoreLibrary(options.touch_scale);
    // Overwrites a default name that choose_keyboard may have stored, so after a new read with an
    // empty setting the library is asked again.
    options.keyboard.touch_system_default = read_text(u"Desktop", u"TouchSystemDefault", u"", 256);
    // Any file name other than PelVkStd.DLL, compared without regard to case, selects the custom
    // library.
    settings.default_is_standard = platform::equal_ignoring_case(
        read_text(u"Desktop", u"TouchSystemDefaultDLL", u"PelVkStd.DLL", 260), u"PelVkStd.DLL");
    options.keyboard.chosen_show_keyboard = settings.default_is_standard
                                                ? options.keyboard.standard_show_keyboard
                                                : options.keyboard.custom_show_keyboard;
    settings.language = read_text(u"Install", u"Language", u"EN", 1024);
    settings.min_max = read_true(u"Desktop", u"VKMinMax");
    settings.multi_line = read_true(u"Desktop", u"VKEnableMultiLineTextInput");
    settings.hint = read_true(u"Desktop", u"VKHint");
    settings.hint_value = read_text(u"Desktop", u"VKHintValue", u"", 2048);
    settings.erase_on_first_char = APGetInt(u"Keypad", u"EraseOnFirstChar", 1);
    settings.show_error = APGetInt(u"Desktop", u"ShowError", 1);
    settings.position_x = read_text(u"Keypad", u"PosX", u"", 260);
    settings.position_y = read_text(u"Keypad", u"PosY", u"", 260);
    settings.enable_translate = APGetInt(u"Options", u"EnableTranslate", 0);
    // From here on prepare_call skips this function; a changed setting takes effect only when it
    // is called again.
    settings.read = true;
    if (auto* erase = standard_entry<EraseOnFirstCharFunction>("EraseOnFirstChar"))
        erase(settings.erase_on_first_char);
}

char16_t* TranslateForKeyboard(const char16_t* text, char16_t* buffer, int length) {
    return VXTranslate(text, buffer, length);
}

int ShowVirtualKeyboard(void* window, const char16_t* keyboard_name, int standard_flag,
                        char16_t* text, int length, int x, int y, int keyboard_type,
                        const CVar* var, double minimum, double maximum,
                        const CKeyboardOptions* options) {
    CKeyboardCall call;
    // Position and range go in first because prepare_call both reads and rewrites them.
    call.x = x;
    call.y = y;
    call.tag.minimum = minimum;
    call.tag.maximum = maximum;
    if (!prepare_call(window, keyboard_name, standard_flag, text, length, var, options, call))
        return 0;
    // Lets the five words be read without a null test when the caller passes no options. It is a
    // named local because `words` may refer to it until the call ends.
    const CKeyboardOptions none{};
    const CKeyboardOptions& words = options != nullptr ? *options : none;
    // Set only after prepare_call succeeded, since that function refuses while the mark is set. It
    // lasts until ShowKeyboard has returned.
    CShownMark mark(TagsRuntime().m_virtualKeyboard.shown);
    // The strings passed here belong to `call`, which has to outlive the modal call. A null
    // translation callback means that translation is switched off.
    return call.show(window, call.keyboard_name.c_str(), keyboard_type, call.tag.name.c_str(),
                     call.tag.element_type, call.tag.minimum, call.tag.maximum,
                     call.tag.unit.c_str(), call.tag.description.c_str(),
                     call.tag.startup_parameter.c_str(), text, length, call.language.c_str(),
                     call.x, call.y, call.touch_scale,
                     call.translate ? &TranslateForKeyboard : nullptr, call.texts.hint,
                     call.texts.range, call.texts.multi_line, words.words[0], words.words[1],
                     words.words[2], words.words[3], words.words[4]);
}
