// Fuzz target: any text as an alarm record text, read with any number of custom fields
// (the first byte, -8..23). Reading never crashes or overruns; the fixed texts stay
// terminated; and the record read, written again and read again, gives the same fields.
#include "alarms/alarm_record_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool same_record(const CAlarmItem& a, const CAlarmItem& b) {
    return std::u16string_view(a.Message.GetString()) == b.Message.GetString() &&
           std::u16string_view(a.Comment.GetString()) == b.Comment.GetString() &&
           std::u16string_view(a.Key.GetString()) == b.Key.GetString() &&
           std::u16string_view(a.Selection) == std::u16string_view(b.Selection) &&
           a.Group == b.Group && a.Flags.Type == b.Flags.Type &&
           a.Flags.Priority == b.Flags.Priority;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int custom_fields = static_cast<int>(data[0] % 32) - 8;
    std::u16string text;
    for (size_t index = 1; index + 1 < size; index += 2)
        text += static_cast<char16_t>(data[index] | (data[index + 1] << 8));
    if (size % 2 == 0)
        text += static_cast<char16_t>(data[size - 1]);
    CAlarmItem item;
    ReadAlarmRecordText(text, item, custom_fields);
    if (item.Selection[7] != u'\0' || item.Station[16] != u'\0')
        std::abort();
    // A record read back from its own text holds the same texts and numbers (the texts
    // are trimmed and escaped once, so a second round changes nothing).
    CAlarmItem again;
    ReadAlarmRecordText(AlarmRecordText(item, false), again, custom_fields);
    CAlarmItem third;
    ReadAlarmRecordText(AlarmRecordText(again, false), third, custom_fields);
    if (!same_record(again, third)) {
        const std::u16string first = AlarmRecordText(again, false);
        const std::u16string second = AlarmRecordText(third, false);
        std::fprintf(stderr, "MISMATCH\n");
        for (char16_t c : first)
            std::fprintf(stderr, "%04x ", c);
        std::fprintf(stderr, "\n");
        for (char16_t c : second)
            std::fprintf(stderr, "%04x ", c);
        std::fprintf(stderr, "\n");
        std::abort();
    }
    return 0;
}
