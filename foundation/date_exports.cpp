// The date and time exports: the configured date order and separator, dates and local
// times to text and back, and the lossless "high#low" text of a FILETIME. The exports
// that read or change the order and separator hold RuntimeLock for their run; the
// others copy the pair under the lock once and work on the copy.

#include "exports/vx.h"
#include "foundation/date_format.h"
#include "foundation/export_guard.h"
#include "platform/text.h"
#include "tags/tag_seams.h"

#include <string>

namespace {

// A text argument, cut to the longest order or separator kept.
std::u16string setting_text(const char16_t* text) {
    std::u16string value(text, platform::wide_length(text));
    if (value.size() > date_setting_limit)
        value.resize(date_setting_limit);
    return value;
}

std::u16string_view text_view(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text, platform::wide_length(text))
                           : std::u16string_view();
}

// The settings of the application object; the caller holds RuntimeLock.
DateSettings settings_of(const CVoxtaneApp& app) {
    VX_ASSERT_HELD(app.RuntimeLock);
    return DateSettings{app.m_dateOrder, app.m_dateSeparator};
}

} // namespace

extern "C" VX_EXPORT int VXGetOrderDateAndSeparator(char16_t* order, char16_t* separator,
                                                    int size) {
    return run_locked(u"VXGetOrderDateAndSeparator", 0, [&] {
        const CVoxtaneApp& app = GetVoxtaneApp();
        copy_cut_text(app.m_dateOrder, order, size);
        copy_cut_text(app.m_dateSeparator, separator, size);
        return 1;
    });
}

extern "C" VX_EXPORT int VXSetOrderDateAndSeparator(const char16_t* order,
                                                    const char16_t* separator, int) {
    return run_locked(u"VXSetOrderDateAndSeparator", 0, [&] {
        CVoxtaneApp& app = GetVoxtaneApp();
        if (order != nullptr)
            app.m_dateOrder = setting_text(order);
        if (separator != nullptr)
            app.m_dateSeparator = setting_text(separator);
        ForgetClockDate();
        return 1;
    });
}

extern "C" VX_EXPORT int VXGetDateFormat(int with_day, int with_month, int with_year, char16_t* out,
                                         int) {
    return run_locked(u"VXGetDateFormat", 0, [&] {
        if (out == nullptr)
            return 0;
        std::u16string mask;
        const int result = format_date_mask(settings_of(GetVoxtaneApp()), with_day != 0,
                                            with_month != 0, with_year != 0, mask);
        copy_cut_text(mask, out, 11);
        return result;
    });
}

extern "C" VX_EXPORT int VXGetDateFormated(int day, int month, int year, char16_t* out, int size) {
    return run_locked(u"VXGetDateFormated", 0, [&] {
        if (out == nullptr || size < 1)
            return 0;
        std::u16string text;
        const int result = format_date(settings_of(GetVoxtaneApp()), day, month, year, text);
        copy_cut_text(text, out, size);
        return result;
    });
}

extern "C" VX_EXPORT int VXGetDateInFormat(const char16_t* text, int* day, int* month, int* year) {
    return run_locked(u"VXGetDateInFormat", 0, [&] {
        int parts[3] = {0, 0, 0};
        const int result = text != nullptr
                               ? parse_date(settings_of(GetVoxtaneApp()), text_view(text), parts[0],
                                            parts[1], parts[2])
                               : 0;
        int* outputs[3] = {day, month, year};
        for (int part = 0; part < 3; ++part) {
            if (outputs[part] != nullptr)
                *outputs[part] = parts[part];
        }
        return result;
    });
}

extern "C" VX_EXPORT int VXGetTimeFromStr(const char16_t* text, FILETIME* time) {
    return run_guarded(u"VXGetTimeFromStr", 0, [&] {
        if (text == nullptr || time == nullptr)
            return 0;
        return parse_time_text(CurrentDateSettings(), text_view(text), *time);
    });
}

extern "C" VX_EXPORT int VXGetStrFromTime(const FILETIME* time, char16_t* out, int size) {
    return run_guarded(u"VXGetStrFromTime", 0, [&] {
        if (time == nullptr || out == nullptr || size < 1)
            return 0;
        copy_cut_text(format_time_halves(*time), out, size);
        return 1;
    });
}

extern "C" VX_EXPORT int VXGetLocalFileTimeFromStr(const char16_t* text, FILETIME* time, int kind) {
    return run_guarded(u"VXGetLocalFileTimeFromStr", 0, [&] {
        if (text == nullptr || time == nullptr)
            return 0;
        return parse_local_file_time(CurrentDateSettings(), text_view(text), kind, *time);
    });
}

extern "C" VX_EXPORT int VXGetStrFromLocalFileTime(const FILETIME* time, char16_t* out, int size,
                                                   int kind) {
    return run_guarded(u"VXGetStrFromLocalFileTime", 0, [&] {
        if (out != nullptr && size >= 1)
            out[0] = u'\0';
        if (time == nullptr)
            return 0;
        return format_local_file_time(CurrentDateSettings(), *time, kind, out, size);
    });
}
