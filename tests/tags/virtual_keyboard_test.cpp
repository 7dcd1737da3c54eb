// Tests of the on-screen keyboard: VXShowVirtualKeyboard with stand-ins of the two
// keyboard libraries registered in the module table (hidden otherwise), the settings of
// the application file, the tag's data handed over, and the keypad edit control.
#include "tests/tags/tag_database_fixture.h"

#include "exports/ap.h"
#include "exports/vx.h"
#include "platform/edit_control.h"
#include "platform/module_table.h"
#include "platform/virtual_keyboard_api.h"
#include "platform/window_position.h"
#include "siblings/security/core_library.h"
#include "tags/keypad_edit.h"
#include "tags/unit_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::path_text;
using test_support::TagDatabaseFixture;
using test_support::to_utf8;

// Building a string from a null pointer is undefined, and the option tests must tell a null
// argument from an empty one, hence the marker text.
std::u16string text_or_null(const char16_t* text) {
    return text != nullptr ? std::u16string(text) : u"<null>";
}

// One ShowKeyboard call as the stand-in saw it.
struct ShownKeyboard {
    // Taken from the template argument of show_keyboard, so it tells which of the two libraries
    // was called.
    bool standard = false;
    uintptr_t window = 0;
    std::u16string name;
    int type = 0;
    std::u16string tag;
    int element_type = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::u16string unit;
    std::u16string description;
    std::u16string startup_parameter;
    std::u16string text;
    int length = 0;
    std::u16string language;
    int x = 0;
    int y = 0;
    int touch_scale = 0;
    // Records whether a translation callback was passed; the callback itself is not kept or
    // called.
    bool translate = false;
    std::u16string hint;
    std::u16string range;
    std::u16string multi_line;
    // The first and last of the five trailing words. With options {3, 4, 5, 6, 7} they are 3 and
    // 7, which shows that the block arrives in order; the three between are not recorded.
    uintptr_t word3 = 0;
    uintptr_t word7 = 0;
};

struct KeyboardRecord {
    std::vector<ShownKeyboard> shown;
    std::vector<std::u16string> ini_paths;
    std::vector<std::u16string> app_paths;
    std::vector<int> erase_on_first_char;
    int default_item = -1;
    int result = 1;
    std::u16string edited = u"edited";
    // Runs inside ShowKeyboard, as the keyboard's own message loop would.
    std::function<void()> inside;
};

// The library entry points are plain functions without a context argument, so they share this one
// static record. It outlives each test; start() replaces it with a fresh one.
KeyboardRecord& record() {
    static KeyboardRecord seen;
    return seen;
}

// Each instantiation is a separate function with its own address, so both libraries can register
// the same body and the record still shows which one ran.
template <bool Standard>
int show_keyboard(void* window, const char16_t* name, int type, const char16_t* tag,
                  int element_type, double minimum, double maximum, const char16_t* unit,
                  const char16_t* description, const char16_t* parameter, char16_t* text,
                  int length, const char16_t* language, int x, int y, int touch_scale,
                  TranslateForKeyboardFunction* translate, const char16_t* hint,
                  const char16_t* range, const char16_t* multi_line, uintptr_t word3, uintptr_t,
                  uintptr_t, uintptr_t, uintptr_t word7) {
    // The entry is stored before the callback runs and before the buffer is overwritten, so its
    // text is what the caller handed in. Name, tag, unit, description, parameter, text and
    // language must not be null here; only hint, range and multi-line text go through
    // text_or_null.
    record().shown.push_back({Standard,
                              reinterpret_cast<uintptr_t>(window),
                              name,
                              type,
                              tag,
                              element_type,
                              minimum,
                              maximum,
                              unit,
                              description,
                              parameter,
                              text,
                              length,
                              language,
                              x,
                              y,
                              touch_scale,
                              translate != nullptr,
                              text_or_null(hint),
                              text_or_null(range),
                              text_or_null(multi_line),
                              word3,
                              word7});
    // Runs while the caller is still waiting in ShowKeyboard, so a test can look at the state of
    // an open keyboard or send it more input.
    if (record().inside)
        record().inside();
    // The edited text is cut to length characters and the terminator follows it, so the buffer
    // must hold length + 1 elements: a length of 1024 needs 1025.
    if (record().result != 0) {
        const std::u16string edited = record().edited.substr(0, static_cast<size_t>(length));
        std::copy(edited.begin(), edited.end(), text);
        text[edited.size()] = 0;
    }
    return record().result;
}

int get_item_index() {
    return 0;
}
int get_default_item() {
    return record().default_item;
}
// Appends one digit, so index 2 gives "Keyboard2"; the scheme holds for 0 to 9. The copy takes the
// terminator along, ten characters in that case, and is limited by size.
int get_item_name(int index, char16_t* name, int size) {
    const std::u16string text =
        u"Keyboard" + std::u16string(1, static_cast<char16_t>(u'0' + index));
    std::copy_n(text.c_str(), std::min<size_t>(text.size() + 1, static_cast<size_t>(size)), name);
    return 1;
}
void set_ini_path(const char16_t* path) {
    record().ini_paths.emplace_back(path);
}
void set_app_path(const char16_t* path) {
    record().app_paths.emplace_back(path);
}
void erase_on_first_char(int erase) {
    record().erase_on_first_char.push_back(erase);
}

// The custom library offers just two entry points. Default item, item names, file paths and the
// erase setting can therefore be recorded or answered through the standard library alone.
void register_keyboards() {
    using platform::to_entry_point;
    platform::register_module(u"PelVkStd.DLL",
                              {{"GetKeyboardItemIndex", 0, to_entry_point(&get_item_index)},
                               {"GetKeyboardDefaultItem", 0, to_entry_point(&get_default_item)},
                               {"GetKeyboardItemName", 0, to_entry_point(&get_item_name)},
                               {"ShowKeyboard", 0, to_entry_point(&show_keyboard<true>)},
                               {"SetKeyboardIniFilePath", 0, to_entry_point(&set_ini_path)},
                               {"EraseOnFirstChar", 0, to_entry_point(&erase_on_first_char)},
                               {"SetAppPath", 0, to_entry_point(&set_app_path)}});
    platform::register_module(u"PelVkCus.DLL",
                              {{"GetKeyboardItemIndex", 0, to_entry_point(&get_item_index)},
                               {"ShowKeyboard", 0, to_entry_point(&show_keyboard<false>)}});
}

// The modules stay registered and are only made visible or hidden, which lets one test run with
// keyboards and the next without them.
void hide_keyboards(bool hidden) {
    platform::set_module_hidden(u"PelVkStd.DLL", hidden);
    platform::set_module_hidden(u"PelVkCus.DLL", hidden);
}

class VirtualKeyboardTest : public ::testing::Test {
protected:
    // Builds one complete environment, and the order matters: the record is cleared before
    // anything can be shown, the database file is written before DBOpen, and the settings are
    // stored before the first keyboard, because they are read once. Tests with several cases call
    // it again for each case.
    void start(bool with_keyboards, std::initializer_list<const char16_t*> settings = {}) {
        register_keyboards();
        hide_keyboards(!with_keyboards);
        record() = KeyboardRecord{};
        fixture.emplace();
        // The later expectations come from these lines: Level has type 2, range 0 to 100 mm and
        // startup parameter P1; Count has range 5 to 50 pc; Name has type 3 and no range; Ptr is a
        // pointer tag that nothing fills.
        fixture->write_database_file(
            "tagl.txt",
            {u"Application tags", u"0|Level|0|2|-|Tank level", u"<[0]>|1|0|0|0|0|0|0|100|mm|P1||",
             u"#A", u"#1|Name|0|3|-|Operator", u"#2|Count|0|1|-|Pieces",
             u"<[0]>|1|0|0|0|0|0|5|50|pc|||", u"#A", u"#3|Ptr|0|3|-|Pointer"});
        ASSERT_EQ(DBOpen(), 1);
        const std::u16string* section = nullptr;
        std::u16string current;
        // A bracketed line selects the section for the lines after it: "[Install]" then
        // "Language=DE" becomes APSetStr(Install, Language, DE). The list must begin with a
        // section, since the pointer is null until one is seen, and no line may be empty because
        // front() is read.
        for (const char16_t* line : settings) {
            const std::u16string text(line);
            if (text.front() == u'[') {
                current = text.substr(1, text.size() - 2);
                section = &current;
                continue;
            }
            // Splits at the first equals sign, so a value may itself contain one.
            const size_t equal = text.find(u'=');
            APSetStr(section->c_str(), text.substr(0, equal).c_str(),
                     text.substr(equal + 1).c_str());
        }
        window = platform::create_window(u"Viewer", u"",
                                         [](uint32_t, uintptr_t, intptr_t) { return intptr_t{0}; });
        // An origin other than 0, 0 makes the conversion visible: the position 10, 20 passed by
        // show() must arrive as 110, 220.
        platform::set_client_origin(window, 100, 200);
    }
    // Tests that loop over cases call this at the end of each round, so the next start() begins
    // without the old fixture. Hiding the keyboards again restores the state that other tests
    // expect.
    void TearDown() override {
        if (window != 0)
            platform::destroy_window(window);
        fixture.reset();
        hide_keyboards(true);
    }
    static CVar var(const char16_t* name) {
        CVar reference{};
        DBGetVar(&reference, name);
        return reference;
    }
    // Leaving both limits at 0 means that the caller gives no range, and the tag's own range is
    // then used. The type 7 and the position 10, 20 are fixed so that tests can look for them.
    int show(const char16_t* name, const CVar* tag, double minimum = 0, double maximum = 0,
             const CKeyboardOptions* options = nullptr, int standard = 1) {
        // The length leaves one of the 1025 buffer elements for the terminator.
        return VXShowVirtualKeyboard(reinterpret_cast<void*>(window), name, standard, buffer, 1024,
                                     10, 20, 7, tag, minimum, maximum, options);
    }

    // Optional so that start() can build a new product environment and TearDown() can drop it
    // within a single test.
    std::optional<TagDatabaseFixture> fixture;
    platform::WindowHandle window = 0;
    // start() does not reset this: after an accepted keyboard it holds the edited text, also in
    // the next round of a loop.
    char16_t buffer[1025] = u"12";
};

TEST_F(VirtualKeyboardTest, HandsTheKeyboardTheTagsDataAndThePositionFile) {
    start(true);
    const CVar level = var(u"Level");
    // Ten millimetres make one centimetre, so the factor 10 turns the tag's upper limit of 100 mm
    // into the 10 expected below, and the unit text changes with it.
    const CUnitInfo centimetres = MakeUnitInfo(u"cm", 10, 0);
    VXSetVarDisplayUnitInfo(&level, &centimetres);
    ASSERT_EQ(show(u"Numeric", &level), 1);
    ASSERT_EQ(record().shown.size(), 1u);
    const ShownKeyboard& shown = record().shown[0];
    EXPECT_TRUE(shown.standard);
    EXPECT_EQ(shown.window, window);
    EXPECT_EQ(shown.name, u"Numeric");
    EXPECT_EQ(shown.type, 7);
    EXPECT_EQ(shown.tag, u"Level");
    EXPECT_EQ(shown.element_type, 2);
    EXPECT_EQ(shown.minimum, 0.0);
    EXPECT_EQ(shown.maximum, 10.0) << "the range in display units";
    EXPECT_EQ(shown.unit, u"cm");
    EXPECT_EQ(shown.description, u"Tank level");
    EXPECT_EQ(shown.startup_parameter, u"P1");
    EXPECT_EQ(shown.text, u"12");
    EXPECT_EQ(shown.length, 1024);
    EXPECT_EQ(shown.language, u"EN");
    EXPECT_EQ(shown.x, 110);
    EXPECT_EQ(shown.y, 220) << "client coordinates become screen coordinates";
    EXPECT_EQ(shown.touch_scale, 100);
    EXPECT_FALSE(shown.translate);
    EXPECT_EQ(std::u16string(buffer), u"edited");
    // The file name carries the language, EN when none is configured. The copy in the product's
    // bin folder is used here because the application folder has not been given one.
    const std::u16string bin_file = path_text(fixture->product.bin() / "VKEN.ini");
    EXPECT_EQ(record().ini_paths, std::vector<std::u16string>{bin_file});
    EXPECT_EQ(record().app_paths,
              std::vector<std::u16string>{path_text(fixture->product.application_file())});
    EXPECT_EQ(record().erase_on_first_char, std::vector<int>{1});

    const CVar count = var(u"Count");
    ASSERT_EQ(show(u"Numeric", &count, 5, 50), 1);
    EXPECT_EQ(record().shown[1].minimum, 5.0);
    EXPECT_EQ(record().shown[1].maximum, 50.0);
    EXPECT_EQ(record().shown[1].unit, u"pc");
    // The range 1 to 2 lies outside the tag's 5 to 50, so a clamped or replaced range would be
    // noticed.
    ASSERT_EQ(show(u"Numeric", &count, 1, 2), 1);
    EXPECT_EQ(record().shown[2].minimum, 1.0) << "the caller's range is passed unchanged";
    EXPECT_EQ(record().erase_on_first_char.size(), 1u) << "settings are read once";
}

TEST_F(VirtualKeyboardTest, SettingsOfTheApplicationFile) {
    start(true,
          {u"[Install]", u"Language=DE", u"[Keypad]", u"PosX=0", u"PosY=0", u"EraseOnFirstChar=0",
           u"[Desktop]", u"TouchScale=150", u"[Options]", u"EnableTranslate=1"});
    // Must exist before the first keyboard is shown, since the position file is handed over only
    // then. Its name follows the configured language DE.
    test_support::write_text_file(fixture->product.application_folder() / "VKDE.ini", u"");
    const CVar name = var(u"Name");
    ASSERT_EQ(show(u"Alpha", &name), 1);
    const ShownKeyboard& shown = record().shown.at(0);
    EXPECT_EQ(shown.language, u"DE");
    // The configured position replaces the caller's: neither 10, 20 nor the window origin 100, 200
    // enters the result.
    EXPECT_EQ(shown.x, 0);
    EXPECT_EQ(shown.y, 1) << "a fixed position at 0, 0 is moved to 0, 1";
    EXPECT_EQ(shown.touch_scale, 150);
    // The scale goes to the security core library as well as to the keyboard.
    EXPECT_EQ(core_library_record().touch_scale, 150);
    EXPECT_TRUE(shown.translate);
    EXPECT_EQ(shown.element_type, 3);
    EXPECT_EQ(shown.minimum, 0.0);
    EXPECT_EQ(shown.range, u"<null>") << "no range without one";
    EXPECT_EQ(record().erase_on_first_char, std::vector<int>{0});
    EXPECT_EQ(record().ini_paths, std::vector<std::u16string>{path_text(
                                      fixture->product.application_folder() / "VKDE.ini")})
        << "the application's position file comes first";
}

TEST_F(VirtualKeyboardTest, OptionTextsOfTheStandardAndTheCustomKeyboard) {
    // The standard keyboard mixes settings and options. Its hint is the caller's text, else
    // VKHintValue; its range is "TRUE" even when the caller has a text, which gets through only
    // with VKMinMax off; its multi-line text is the caller's, else "TRUE". Switching off hint or
    // multi-line input gives null. The custom keyboard ignores these settings and receives the
    // caller's texts as they are, or null without options.
    struct Case {
        const char* name;
        std::initializer_list<const char16_t*> settings;
        bool with_options;
        int standard;
        const char* hint;
        const char* range;
        const char* multi_line;
    } const cases[] = {
        {"defaults without options", {}, false, 1, "", "TRUE", "TRUE"},
        {"hint value",
         {u"[Desktop]", u"VKHintValue=Type a number"},
         false,
         1,
         "Type a number",
         "TRUE",
         "TRUE"},
        {"caller's texts", {u"[Desktop]", u"VKHintValue=Unused"}, true, 1, "Mine", "TRUE", "lines"},
        {"switched off",
         {u"[Desktop]", u"VKHint=false", u"VKMinMax=FALSE", u"VKEnableMultiLineTextInput=No"},
         true,
         1,
         "<null>",
         "R",
         "<null>"},
        {"custom keyboard", {u"[Desktop]", u"VKHint=false"}, true, 0, "Mine", "R", "lines"},
        {"custom without options", {}, false, 0, "<null>", "<null>", "<null>"},
    };
    for (const Case& c : cases) {
        // A fresh environment per case is required: settings are read once, so a second set would
        // not be noticed in the old one.
        start(true, c.settings);
        const CVar count = var(u"Count");
        CKeyboardOptions options{u"Mine", u"R", u"lines", {3, 4, 5, 6, 7}};
        ASSERT_EQ(show(u"Board", &count, 5, 50, c.with_options ? &options : nullptr, c.standard), 1)
            << c.name;
        const ShownKeyboard& shown = record().shown.at(0);
        EXPECT_EQ(shown.standard, c.standard != 0) << c.name;
        EXPECT_EQ(to_utf8(shown.hint), c.hint) << c.name;
        EXPECT_EQ(to_utf8(shown.range), c.range) << c.name;
        EXPECT_EQ(to_utf8(shown.multi_line), c.multi_line) << c.name;
        EXPECT_EQ(shown.word3, c.with_options ? 3u : 0u) << c.name;
        EXPECT_EQ(shown.word7, c.with_options ? 7u : 0u) << c.name;
        TearDown();
    }
}

TEST_F(VirtualKeyboardTest, EmptyNameTakesTheDefaultKeyboard) {
    // An empty name is resolved in steps: TouchSystemDefault wins if configured, otherwise the
    // library's default item is turned into a name. With the item -1 the name stays empty, yet the
    // keyboard is still shown.
    const struct {
        const char* name;
        std::initializer_list<const char16_t*> settings;
        int default_item;
        bool standard;
        const char* keyboard;
    } cases[] = {
        {"library's default", {}, 2, true, "Keyboard2"},
        {"no default item", {}, -1, true, ""},
        {"configured default", {u"[Desktop]", u"TouchSystemDefault=Mine"}, 2, true, "Mine"},
        {"custom library",
         {u"[Desktop]", u"TouchSystemDefaultDLL=PelVkCus.DLL"},
         1,
         false,
         "Keyboard1"},
    };
    for (const auto& c : cases) {
        start(true, c.settings);
        // Set after start(), which replaces the whole record.
        record().default_item = c.default_item;
        // The last argument asks for the custom keyboard, but three cases expect the standard one:
        // with an empty name the library comes from TouchSystemDefaultDLL, not from the caller. In
        // the custom case "Keyboard1" still has to come from the standard library, the only one
        // with item names.
        ASSERT_EQ(show(u"", nullptr, 0, 0, nullptr, 0), 1) << c.name;
        EXPECT_EQ(record().shown.at(0).standard, c.standard) << c.name;
        EXPECT_EQ(to_utf8(record().shown.at(0).name), c.keyboard) << c.name;
        EXPECT_EQ(record().shown.at(0).tag, u"") << c.name;
        EXPECT_EQ(record().shown.at(0).element_type, 0) << c.name;
        TearDown();
    }
}

TEST_F(VirtualKeyboardTest, WithoutAKeyboardLibraryNothingIsShown) {
    start(false);
    test_support::TraceCapture trace;
    const CVar level = var(u"Level");
    EXPECT_EQ(show(u"Numeric", &level), 0);
    // Without a library the empty name fails like a given one, and the check of the buffer below
    // shows that the caller's text survives both calls.
    EXPECT_EQ(show(u"", &level), 0);
    EXPECT_TRUE(trace.holds(u"No Virtual Keyboard was configured!"));
    EXPECT_EQ(std::u16string(buffer), u"12");
}

TEST_F(VirtualKeyboardTest, MissingWindowOrTagShowsNothing) {
    start(true);
    EXPECT_EQ(VXShowVirtualKeyboard(nullptr, u"Numeric", 1, buffer, 1024, 0, 0, 0, nullptr, 0, 0,
                                    nullptr),
              0);
    // The pointer tag is empty: the reference names no element.
    const CVar nowhere = var(u"@Ptr");
    // The reference itself is filled in, so the refusal that follows is due to the pointer's
    // missing target and not to an empty reference.
    ASSERT_NE(nowhere.tag, 0);
    EXPECT_EQ(show(u"Numeric", &nowhere), 0);
    EXPECT_TRUE(record().shown.empty());
    CVar unnamed{};
    // No tag 999 exists in the database. Unlike the unresolved pointer, such a reference does not
    // stop the keyboard; it is shown with an empty tag name.
    unnamed.tag = 999;
    EXPECT_EQ(show(u"Numeric", &unnamed), 1) << "a reference without a name is no tag";
    EXPECT_EQ(record().shown.at(0).tag, u"");
}

TEST_F(VirtualKeyboardTest, TagOfBadQualityShowsItsCurrentText) {
    start(true);
    const CVar name = var(u"Name");
    VXWriteString(&name, u"Bob", -1);
    VXSetQualityExt(&name, 0, 1, 1, -1);
    ASSERT_EQ(show(u"Alpha", &name), 1);
    // The buffer passed in held "12", so the tag's own value has replaced the caller's text before
    // the keyboard opened. The Level test, with its quality untouched, keeps "12".
    EXPECT_EQ(record().shown.at(0).text, u"Bob");
}

TEST_F(VirtualKeyboardTest, KeypadEditOpensTheKeyboardOnATap) {
    start(true, {u"[Desktop]", u"Touch=TRUE"});
    CKeyPadEdit edit;
    ASSERT_TRUE(edit.Create(u"old text"));
    edit.keyboard_name = u"Alpha";
    const platform::WindowHandle control = edit.GetSafeHwnd();
    // The tap at 3, 4 in a control at 5, 6 must open the keyboard at 8, 10.
    platform::set_client_origin(control, 5, 6);
    bool open_inside = false;
    // Captures locals by reference although the record is static, so it must not be called once
    // this test has ended; it is cleared further down.
    record().inside = [&] {
        open_inside = edit.keyboard_open;
        // A second tap while the keyboard is shown opens no second one.
        platform::send_message(control, WM_LBUTTONDOWN, 0, make_point(1, 1), 1000);
        platform::send_message(control, WM_LBUTTONUP, 0, make_point(1, 1), 1000);
    };
    platform::send_message(control, WM_LBUTTONUP, 0, make_point(3, 4), 1000);
    EXPECT_TRUE(record().shown.empty()) << "a button up without a press";
    platform::send_message(control, WM_LBUTTONDOWN, 0, make_point(3, 4), 1000);
    platform::send_message(control, WM_LBUTTONUP, 0, make_point(3, 4), 1000);
    ASSERT_EQ(record().shown.size(), 1u);
    EXPECT_TRUE(open_inside);
    EXPECT_FALSE(edit.keyboard_open);
    EXPECT_EQ(record().shown[0].name, u"Alpha");
    EXPECT_EQ(record().shown[0].text, u"old text");
    EXPECT_EQ(record().shown[0].x, 8);
    EXPECT_EQ(record().shown[0].y, 10);
    EXPECT_EQ(edit.GetWindowText(), u"edited");
    // The new text is selected as a whole: "edited" has six characters, hence 0 to 6.
    EXPECT_EQ(edit.selection_start(), 0);
    EXPECT_EQ(edit.selection_end(), 6);
    EXPECT_EQ(edit.caret_scrolls(), 1);
    EXPECT_EQ(CEdit::GetFocus(), control);

    record().inside = nullptr;
    record().result = 0;
    platform::send_message(control, WM_LBUTTONDBLCLK, 0, make_point(3, 4), 1000);
    ASSERT_EQ(record().shown.size(), 2u) << "a double click needs no press";
    EXPECT_EQ(edit.GetWindowText(), u"edited") << "a cancelled keyboard keeps the text";
    EXPECT_FALSE(edit.keyboard_open);

    edit.BeginModalState();
    EXPECT_FALSE(edit.IsWindowEnabled());
    edit.EndModalState();
    EXPECT_TRUE(edit.IsWindowEnabled());
}

TEST_F(VirtualKeyboardTest, KeypadEditOutsideTouchModeKeepsTheKeyboardClosed) {
    // Both spellings must switch touch mode off, so the value is compared without regard to case.
    for (const char16_t* touch : {u"Touch=false", u"Touch=FALSE"}) {
        start(true, {u"[Desktop]", touch});
        CKeyPadEdit edit;
        ASSERT_TRUE(edit.Create(u"text"));
        platform::send_message(edit.GetSafeHwnd(), WM_LBUTTONDOWN, 0, make_point(1, 1), 1000);
        platform::send_message(edit.GetSafeHwnd(), WM_LBUTTONUP, 0, make_point(1, 1), 1000);
        // Press, release and double click are all tried, since the last opens the keyboard by a
        // path of its own in touch mode.
        platform::send_message(edit.GetSafeHwnd(), WM_LBUTTONDBLCLK, 0, make_point(1, 1), 1000);
        EXPECT_TRUE(record().shown.empty()) << to_utf8(touch);
        EXPECT_EQ(edit.GetWindowText(), u"text");
        EXPECT_EQ(CEdit::GetFocus(), edit.GetSafeHwnd()) << "the default processing still runs";
        TearDown();
    }
}

} // namespace
