// Display units, the decimal-points table, AUTOFORMAT, the display's resolution and the
// keyboard language. Each change is made in the runtime first (the exports take
// RuntimeLock themselves) and then repeated to the viewer, outside any lock.
#include "builtins/builtin_helpers.h"
#include "builtins/screen_functions.h"
#include "builtins/viewer_request.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "platform/display.h"
#include "platform/format.h"
#include "platform/text.h"
#include "script/math_value.h"

#include <optional>

namespace {

constexpr size_t display_unit_max = 7;

// The reply of a text request, or `no_viewer` when no viewer window answered.
int32_t reply_or(ViewerRequestKind kind, std::u16string text, int32_t no_viewer) {
    int32_t reply = 0;
    return send_viewer_text(FindViewerWindow(), kind, text, reply) ? reply : no_viewer;
}

// The conversion of arguments 2 to 4: the unit trimmed and cut to 7 characters; without a
// unit the conversion is removed (divisor 1, addend 0). Nothing when the divisor is 0.
std::optional<CUnitInfo> unit_conversion(CMathValue** arguments) {
    const std::u16string unit_text = argument_string(*arguments[1]);
    const std::u16string_view unit =
        platform::trim_wide_space(unit_text).substr(0, display_unit_max);
    CUnitInfo info{};
    unit.copy(info.unit, unit.size());
    info.divisor = 1.0;
    info.addend = 0.0;
    if (unit.empty())
        return info;
    info.divisor = argument_real(*arguments[2]);
    if (info.divisor == 0.0)
        return std::nullopt;
    info.addend = argument_real(*arguments[3]);
    return info;
}

std::u16string unit_request_text(std::u16string_view name, const CUnitInfo& info) {
    return platform::Format(u"%s\t%s\t%f\t%f\t", name, static_cast<const char16_t*>(info.unit),
                            info.divisor, info.addend);
}

// -1 with quality 0: no display provider knows the screen.
void answer_unknown_resolution(CMathValue* result) {
    set_integer_result(result, -1);
    result->quality = 0;
}

} // namespace

void BuiltinSetTagDisplayUnit(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 4 || arguments == nullptr)
        return fail_with_code(result, -1);
    CVar tag{};
    if (!resolve_tag_name(*arguments[0], tag))
        return fail_with_code(result, -2);
    const std::optional<CUnitInfo> info = unit_conversion(arguments);
    if (!info)
        return fail_with_code(result, -3);
    VXSetVarDisplayUnitInfo(&tag, &*info);
    set_integer_result(result, reply_or(ViewerRequestKind::tag_display_unit,
                                        unit_request_text(text_argument(*arguments[0]), *info), 0));
}

void BuiltinSetDisplayUnit(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 4 || arguments == nullptr)
        return fail_with_code(result, -1);
    const std::u16string origin_text = argument_string(*arguments[0]);
    const std::u16string origin(platform::trim_wide_space(origin_text));
    if (origin.empty())
        return fail_with_code(result, -2);
    const std::optional<CUnitInfo> info = unit_conversion(arguments);
    if (!info)
        return fail_with_code(result, -3);
    VXSetDisplayUnitInfo(origin.c_str(), &*info);
    set_integer_result(result, reply_or(ViewerRequestKind::display_unit,
                                        unit_request_text(origin_text, *info), 0));
}

void BuiltinSetDecimalPoints(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2))
        return fail_with_code(result, -1);
    const double base_value = argument_real(*arguments[0]);
    const int32_t decimals = argument_integer(*arguments[1]);
    VXSetNumberOfDecimalPoints(base_value, decimals);
    set_integer_result(result, reply_or(ViewerRequestKind::decimal_points,
                                        platform::Format(u"%e\t%d\t", base_value, decimals), 0));
}

void BuiltinResetDecimalPointsTable(CMathValue* result, int, CMathValue**) {
    VXResetNumberOfDecimalPoints();
    int32_t reply = 0;
    const bool sent =
        send_viewer_signal(FindViewerWindow(), ViewerRequestKind::reset_decimal_points, reply);
    set_integer_result(result, sent ? reply : 0);
}

void BuiltinAutoFormat(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_empty_text(result);
    if (is_text(*arguments[0]))
        return set_text_result(result, text_argument(*arguments[0]));
    char16_t text[text_result_max + 1] = {};
    VXFormatValueUsingDecimalPoints(argument_real(*arguments[0]), text, text_result_max + 1, 6);
    set_text_result(result, text);
}

void BuiltinGetDisplayWidth(CMathValue* result, int, CMathValue**) {
    const std::optional<platform::CDisplaySize> size = platform::display_size();
    if (!size)
        return answer_unknown_resolution(result);
    set_integer_result(result, size->width);
}

void BuiltinGetDisplayHeight(CMathValue* result, int, CMathValue**) {
    const std::optional<platform::CDisplaySize> size = platform::display_size();
    if (!size)
        return answer_unknown_resolution(result);
    set_integer_result(result, size->height);
}

void BuiltinGetAppHorizontalResolution(CMathValue* result, int, CMathValue**) {
    answer_unsupported(result, u"GetAppHorizontalResolution");
}

void BuiltinGetAppVerticalResolution(CMathValue* result, int, CMathValue**) {
    answer_unsupported(result, u"GetAppVerticalResolution");
}

void BuiltinSetKeyboardLanguage(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_code(result, -1);
    // The INI engine refuses a value with a line end (which would begin lines of its own
    // in the file), so such a text changes nothing there.
    std::u16string language = argument_string(*arguments[0]);
    APSetStr(u"Options", u"KeyboardLanguage", language.c_str());
    set_integer_result(result, reply_or(ViewerRequestKind::keyboard_language, language, 0));
}
