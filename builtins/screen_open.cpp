// OPEN: the screen-open text and its delivery. The text is the screen name, "|" and the
// position "x1 y1 x2 y2", then TAB-separated the resize flag, the instance number, the
// mnemonics (only when given) and the window properties (seven values joined by ";", or
// nothing without a property list).
#include "builtins/builtin_helpers.h"
#include "builtins/screen_functions.h"
#include "builtins/viewer_request.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/pel_stdio_file.h"
#include "platform/format.h"
#include "platform/text.h"
#include "script/math_value.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace {

// The message that hands an open text to the registered viewer program; the long
// parameter is the text's address, which the receiver releases with VXFree.
constexpr uint32_t viewer_open_message = 1344;

struct CScreenOpenRequest {
    std::u16string screen;
    std::optional<std::u16string> properties;
    std::array<int32_t, 4> position{INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    int32_t resize_flag = 0;
    int32_t instance = 0;
    const CMathValue* mnemonics = nullptr;
};

int32_t instance_or_zero(const CMathValue& argument) {
    return std::max(argument_integer(argument), 0);
}

// The short form: 2 or 3 arguments, the second or the third a text.
bool is_short_form(int argument_count, CMathValue** arguments) {
    if (argument_count == 2)
        return is_text(*arguments[1]);
    return argument_count == 3 && (is_text(*arguments[1]) || is_text(*arguments[2]));
}

void read_placement(CScreenOpenRequest& request, int argument_count, CMathValue** arguments) {
    if (is_short_form(argument_count, arguments)) {
        request.position = {-1, -1, -1, -1};
        if (argument_count == 3)
            request.instance = instance_or_zero(*arguments[1]);
        request.mnemonics = arguments[argument_count - 1];
        return;
    }
    for (int index = 1; index <= 4 && index < argument_count; ++index)
        request.position[index - 1] = argument_integer(*arguments[index]);
    if (argument_count > 5)
        request.resize_flag = argument_integer(*arguments[5]);
    if (argument_count > 6)
        request.instance = instance_or_zero(*arguments[6]);
    if (argument_count > 7)
        request.mnemonics = arguments[7];
}

// The lines of a mnemonic file of the web folder, each followed by a blank, trimmed;
// empty when the file cannot be opened.
std::u16string mnemonic_file_text(std::u16string_view name) {
    std::u16string file_name(name);
    const std::u16string_view last_four =
        std::u16string_view(file_name).substr(file_name.size() > 4 ? file_name.size() - 4 : 0);
    if (last_four.find(u'.') == std::u16string_view::npos)
        file_name += u".mne";
    char16_t path[1024] = {};
    if (APAppWebPath(file_name.c_str(), path) == nullptr)
        return {};
    CPELStdioFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return {};
    std::u16string text;
    for (std::u16string line; file.ReadString(line);)
        text.append(line).append(u" ");
    return std::u16string(platform::trim_wide_space(text));
}

// The mnemonic field, or nothing when no mnemonics were given.
std::optional<std::u16string> mnemonic_field(const CMathValue* argument) {
    if (argument == nullptr)
        return std::nullopt;
    const std::u16string mnemonics = argument_string(*argument);
    if (mnemonics.empty())
        return std::nullopt;
    const std::u16string_view trimmed = platform::trim_wide_space(mnemonics);
    if (!trimmed.empty() && trimmed.front() == u'#')
        return mnemonics;
    return mnemonic_file_text(trimmed);
}

struct CPropertyValue {
    std::u16string_view name;
    std::u16string_view number;
};
constexpr CPropertyValue style_values[] = {{u"Overlapped", u"0"},
                                           {u"Popup", u"1"},
                                           {u"Replace(Partial)", u"2"},
                                           {u"Dialog", u"3"},
                                           {u"Replace(Complete)", u"4"}};
constexpr CPropertyValue border_values[] = {
    {u"None", u"0"}, {u"Thin", u"1"}, {u"Resizing", u"2"}, {u"Dialog", u"3"}};
constexpr CPropertyValue switch_values[] = {{u"Enable", u"1"}, {u"Disable", u"0"}};

// The first six properties in the order of their fields; the seventh, TitleBar, takes
// its value as written.
struct CPropertyKey {
    std::u16string_view key;
    std::span<const CPropertyValue> values;
};
constexpr CPropertyKey property_keys[] = {
    {u"Style", style_values},           {u"Border", border_values},
    {u"EnableTitleBar", switch_values}, {u"SystemMenu", switch_values},
    {u"Maximize", switch_values},       {u"Minimize", switch_values}};
constexpr size_t title_bar_field = std::size(property_keys);

// Sets the field that a "key:value" item names; an unknown key or value changes nothing.
void apply_property(std::array<std::u16string, 7>& fields, std::u16string_view key,
                    std::u16string_view value) {
    if (platform::equal_ignoring_case(key, u"TitleBar")) {
        fields[title_bar_field] = value;
        return;
    }
    for (size_t field = 0; field < std::size(property_keys); ++field) {
        if (!platform::equal_ignoring_case(key, property_keys[field].key))
            continue;
        for (const CPropertyValue& known : property_keys[field].values)
            if (platform::equal_ignoring_case(value, known.name))
                fields[field] = known.number;
        return;
    }
}

// The seven window properties joined by ";" from a list of "key:value" items.
std::u16string window_properties_field(std::u16string_view list) {
    std::array<std::u16string, 7> fields{u"-1", u"-1", u"-1", u"-1", u"-1", u"-1", u""};
    while (!list.empty()) {
        const size_t end = std::min(list.find(u';'), list.size());
        const std::u16string_view item = list.substr(0, end);
        list.remove_prefix(std::min(end + 1, list.size()));
        const size_t colon = item.find(u':');
        if (colon == std::u16string_view::npos)
            continue;
        apply_property(fields, platform::trim_wide_space(item.substr(0, colon)),
                       platform::trim_wide_space(item.substr(colon + 1)));
    }
    std::u16string field;
    for (size_t slot = 0; slot < fields.size(); ++slot)
        field.append(slot == 0 ? u"" : u";").append(fields[slot]);
    return field;
}

} // namespace

bool post_screen_open_text(platform::WindowHandle program, std::u16string_view text) {
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(std::malloc(bytes));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = u'\0';
    if (platform::post_message(program, viewer_open_message, 0, reinterpret_cast<intptr_t>(copy)))
        return true;
    std::free(copy);
    return false;
}

std::u16string screen_open_text(int argument_count, CMathValue** arguments) {
    if (argument_count < 1 || arguments == nullptr || !is_text(*arguments[0]))
        return {};
    const std::u16string_view first = text_argument(*arguments[0]);
    if (first.empty())
        return {};
    CScreenOpenRequest request;
    const size_t separator = first.find(u';');
    if (separator != std::u16string_view::npos && separator >= 1) {
        request.screen = first.substr(0, separator);
        request.properties = platform::trim_wide_space(first.substr(separator + 1));
    } else {
        request.screen = first;
    }
    read_placement(request, argument_count, arguments);
    std::u16string text = platform::Format(
        u"%s|%d %d %d %d\t%d\t%d\t", request.screen, request.position[0], request.position[1],
        request.position[2], request.position[3], request.resize_flag, request.instance);
    if (const std::optional<std::u16string> mnemonics = mnemonic_field(request.mnemonics))
        text.append(*mnemonics).append(u"\t");
    if (request.properties)
        text += window_properties_field(*request.properties);
    return text;
}

void BuiltinOpen(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string text = screen_open_text(argument_count, arguments);
    if (text.empty())
        return fail_with_zero(result);
    set_integer_result(result, 1);
    if (void* program = VXExeGetHWnd(u"VIEWER"); program != nullptr)
        return void(post_screen_open_text(reinterpret_cast<platform::WindowHandle>(program), text));
    int32_t reply = 0;
    if (send_viewer_text(FindViewerWindow(), ViewerRequestKind::open_screen, text, reply))
        set_integer_result(result, reply);
}
