// Fuzz target: any bytes as a byte stream holding an event's binary form. The read must
// end without a fault (a short stream ends it with the stream's exception); a record
// read whole must write and read back to the same fields.
#include "alarms/event_line.h"
#include "foundation/my_buffer.h"
#include "platform/clock.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMyBuffer stream;
    if (size > 0)
        stream.Write(data, static_cast<uint32_t>(size));
    stream.Rewind();
    CEventInformation event;
    try {
        ReadEventBinary(stream, event);
    } catch (int32_t) {
        return 0;
    }
    CMyBuffer copy;
    WriteEventBinary(event, copy);
    copy.Rewind();
    CEventInformation again;
    ReadEventBinary(copy, again);
    if (again.Type != event.Type || again.Aux != event.Aux || again.Bias != event.Bias ||
        platform::filetime_to_u64(again.Time) != platform::filetime_to_u64(event.Time) ||
        std::u16string(again.CustomText.GetString()) != event.CustomText.GetString() ||
        std::u16string(again.Message.GetString()) != event.Message.GetString())
        std::abort();
    return 0;
}
