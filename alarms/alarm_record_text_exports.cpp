// The record text exports of the alarm record and the exports about its message.
#include "exports/al.h"

#include "alarms/alarm_record_text.h"
#include "alarms/alarms_runtime.h"
#include "foundation/export_guard.h"
#include "platform/clock.h"

#include <algorithm>
#include <string>

namespace {

// `text` cut to `len` characters and terminated into `out` (len + 1 characters).
void copy_cut(char16_t* out, int len, std::u16string_view text) {
    // `len` must not be negative here: the cast to size_t would turn it into a huge count and
    // nothing would be cut. With `len` 5 and 8 characters of text, 5 are copied and the terminator
    // goes to out[5].
    const size_t kept = std::min(text.size(), static_cast<size_t>(len));
    std::copy_n(text.data(), kept, out);
    out[kept] = u'\0';
}

} // namespace

// The result 1 does not tell whether the text was cut to `len`; a null pointer or a negative `len`
// gives 0 and writes nothing, while `len` 0 yields an empty text.
VX_EXPORT int ALMergeAlarmMessageEx(char16_t* out, const CAlarmItem* item, int len, int date_flag) {
    return run_locked(u"ALMergeAlarmMessageEx", 0, [=] {
        if (out == nullptr || item == nullptr || len < 0)
            return 0;
        copy_cut(out, len, AlarmRecordText(*item, date_flag != 0));
        return 1;
    });
}

VX_EXPORT int ALMergeAlarmMessage(char16_t* out, const CAlarmItem* item, int len) {
    return ALMergeAlarmMessageEx(out, item, len, 0);
}

VX_EXPORT int ALSplitAlarmMessage(const char16_t* text, CAlarmItem* item) {
    return run_locked(u"ALSplitAlarmMessage", 0, [=] {
        if (text == nullptr || item == nullptr)
            return 0;
        // The reader reports no result, so the 1 below means only that both pointers were given,
        // not that the text was a well-formed record.
        ReadAlarmRecordText(text, *item, ALGetCustomFieldCount());
        return 1;
    });
}

// Either output may be null when the caller wants just the other. `date` needs room for 32
// characters and `time` for 13, terminators included.
VX_EXPORT void ALMakeDateTime(char16_t* date, char16_t* time, const FILETIME* filetime) {
    run_locked_void(u"ALMakeDateTime", [=] {
        std::u16string date_text;
        std::u16string time_text;
        MakeLocalDateTime(date_text, time_text, filetime);
        if (date != nullptr)
            copy_cut(date, 31, date_text);
        if (time != nullptr)
            copy_cut(time, 12, time_text);
    });
}

VX_EXPORT void ALPrepareTagAlarmMessage(const CAlarmItem* item, char16_t* out, int len) {
    run_locked_void(u"ALPrepareTagAlarmMessage", [=] {
        if (out == nullptr || len < 0)
            return;
        // Without a record the caller still gets a terminated, empty text, so `out` needs one
        // character even for `len` 0.
        if (item == nullptr) {
            out[0] = u'\0';
            return;
        }
        std::u16string text;
        text += item->Flags.Acknowledged && item->Flags.AckRequired ? u'*' : u' ';
        text += u' ';
        // The mark and the blank use two of the `len` characters: 10 leaves 8 for the message. For
        // `len` 0 or 1 the max keeps the count from going negative, and copy_cut then shortens the
        // prefix itself.
        text += std::u16string_view(item->Message.GetString()).substr(0, std::max(len - 2, 0));
        copy_cut(out, len, text);
    });
}

VX_EXPORT void ALSetAlrItemMessage(CAlarmItem* item, const char16_t* text) {
    run_locked_void(u"ALSetAlrItemMessage", [=] {
        if (item == nullptr || text == nullptr)
            return;
        CAlarmList& alarms = AlarmsRuntime().m_alarms;
        // The tick moves before the test below, so it changes even when the present message is
        // kept.
        alarms.change_tick = platform::tick_count();
        // With the setting at 0 a text only fills an empty message; the first one stays.
        if (alarms.AlwaysUpdateMessage == 0 && item->Message.GetString()[0] != u'\0')
            return;
        item->Message = text;
    });
}

VX_EXPORT void ALFreeMessageAndSelection(CAlarmItem* /*item*/) {
    run_locked_void(u"ALFreeMessageAndSelection", [] {});
}
