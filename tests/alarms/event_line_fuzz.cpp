// Fuzz target: any bytes (two a character) as an event file line. The parse must not
// fault; its record written as a line again must be one line (no CR or LF), and that
// line must parse to the same texts and custom fields (but empty custom fields at its
// end, which a line cannot carry).
#include "alarms/event_line.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::u16string texts_of(const CEventInformation& event) {
    std::u16string all;
    for (const CPelString<64>* text :
         {&event.Info, &event.Value, &event.Source, &event.User, &event.User_Full, &event.Message,
          &event.Station, &event.Comment, &event.Prev_Value, &event.CustomText}) {
        all += text->GetString();
        all += u'\x1F';
    }
    // Empty custom fields at the end of a line open no field when it is read again.
    while (all.size() >= 2 && all[all.size() - 2] == u'\t')
        all.erase(all.size() - 2, 1);
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string line(size / 2, u'\0');
    std::memcpy(line.data(), data, line.size() * sizeof(char16_t));
    // The exports read a terminated text: it ends at its first NUL.
    line.resize(std::char_traits<char16_t>::length(line.c_str()));
    CEventInformation event;
    ParseEventLine(line, event);
    const std::u16string written = EventLine(&event);
    if (written.find_first_of(u"\r\n") != std::u16string::npos)
        std::abort();
    CEventInformation again;
    ParseEventLine(written, again);
    if (texts_of(again) != texts_of(event) || again.Type != event.Type)
        std::abort();
    return 0;
}
