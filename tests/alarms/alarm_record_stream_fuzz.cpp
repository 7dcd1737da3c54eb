// Fuzz target: any bytes as a binary alarm record stream. Reading never crashes, never
// allocates a text the stream cannot hold, and either fails leaving the target as it
// was, or succeeds with a record that writes and reads back to the same fields.
#include "alarms/alarm_item.h"
#include "exports/al.h"
#include "foundation/my_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMyBuffer stream;
    if (size > 0)
        stream.Write(data, static_cast<uint32_t>(size));
    stream.Rewind();
    CAlarmItem target;
    target.Message = u"before";
    if (ALSplitAlarmMessage2(&stream, &target) == 0) {
        if (std::u16string_view(target.Message.GetString()) != u"before")
            std::abort();
        return 0;
    }
    if (target.Selection[7] != u'\0' || target.Station[16] != u'\0')
        std::abort();
    CMyBuffer written;
    if (ALMergeAlarmMessage2(&written, &target, 1) != 1)
        std::abort();
    written.Rewind();
    CAlarmItem again;
    if (ALSplitAlarmMessage2(&written, &again) != 1)
        std::abort();
    if (std::u16string_view(again.Message.GetString()) != target.Message.GetString() ||
        std::u16string_view(again.CustomText.GetString()) != target.CustomText.GetString() ||
        again.Group != target.Group || again.Flags.Priority != target.Flags.Priority)
        std::abort();
    return 0;
}
