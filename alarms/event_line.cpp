// The daily event file line, version 3, fields separated by one TAB:
//   1 "3", 2 Type, 3 local date and time "MM/DD/YYYY hh:mm:ss.mmm" (Time - Bias minutes),
//   4 Info, 5 Value, 6 Source, 7 User, 8 User_Full, 9 Message, 10 Station, 11 Comment,
//   12 Prev_Value, 13 Bias, 14 and on the custom fields.
// Readers split at TAB, CR and LF, so a text is written with each of those as a blank:
// no text can shift the fields or start a second event. The binary form is version 3:
// 16-bit version, Type, Aux, 64-bit Time, 32-bit Bias, Info as an 8-bit text, then
// User .. CustomText as UTF-16 texts, each in the stream's length-prefixed form.
#include "alarms/event_line.h"

#include "foundation/date_time.h"
#include "foundation/my_buffer.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/system_time.h"
#include "platform/text.h"
#include "platform/time_zone_database.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace {

constexpr int line_version = 3;
constexpr int16_t binary_version = 3;
constexpr size_t first_custom_field = 13; // zero-based
constexpr size_t kept_custom_fields = 10;

bool is_separator(char16_t c) {
    return c == u'\t' || c == u'\r' || c == u'\n';
}

// Appends the text as one field: every separator a blank; `keep_tabs` for the custom
// fields, whose TABs separate them.
void append_field(std::u16string& line, const char16_t* text, bool keep_tabs = false) {
    for (; *text != u'\0'; ++text) {
        const char16_t c = *text;
        line += is_separator(c) && !(keep_tabs && c == u'\t') ? u' ' : c;
    }
}

// Appends the decimal digits of the value, at least `width` of them (leading zeros), as
// "%0<width>d" gives them.
void append_number(std::u16string& line, int64_t value, int width = 1) {
    char16_t digits[24];
    int count = 0;
    const bool negative = value < 0;
    uint64_t rest = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[count++] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        line += u'-';
    for (int pad = count; pad < width; ++pad)
        line += u'0';
    while (count > 0)
        line += digits[--count];
}

bool time_is_set(const FILETIME& time) {
    return platform::filetime_to_u64(time) != 0;
}

// The fields a reader uses, split at every separator (a separator at the very end opens
// no field); `count` is the number of fields of the whole line.
struct CLineFields {
    static constexpr size_t kept = first_custom_field + kept_custom_fields;
    std::array<std::u16string_view, kept> fields;
    size_t count = 0;
};

CLineFields split_fields(std::u16string_view line) {
    CLineFields split;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = start;
        while (end < line.size() && !is_separator(line[end]))
            ++end;
        if (split.count < CLineFields::kept)
            split.fields[split.count] = line.substr(start, end - start);
        ++split.count;
        start = end + 1;
    }
    return split;
}

// Reads the integers of "%02d/%02d/%04d %02d:%02d:%02d.%03d" as a scanf of that format
// would: each after optional blanks, at most its width of digits (a sign included), the
// literal characters between them matched exactly. Stops at the first mismatch.
std::array<int64_t, 7> date_fields(std::u16string_view text) {
    constexpr std::array<size_t, 7> widths = {2, 2, 4, 2, 2, 2, 3};
    constexpr std::u16string_view literals = u"// ::.";
    std::array<int64_t, 7> values = {};
    size_t at = 0;
    for (size_t index = 0; index < widths.size(); ++index) {
        if (index > 0) {
            const char16_t literal = literals[index - 1];
            if (literal == u' ') {
                while (at < text.size() && platform::is_wide_space(text[at]))
                    ++at;
            } else if (at < text.size() && text[at] == literal) {
                ++at;
            } else {
                break;
            }
        }
        while (at < text.size() && platform::is_wide_space(text[at]))
            ++at;
        const size_t start = at;
        bool negative = false;
        if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
            negative = text[at] == u'-';
            ++at;
        }
        int64_t value = 0;
        size_t digits = 0;
        while (at < text.size() && at - start < widths[index] &&
               platform::is_wide_digit(text[at])) {
            value = value * 10 + (text[at] - u'0');
            ++at;
            ++digits;
        }
        if (digits == 0)
            break;
        values[index] = negative ? -value : value;
    }
    return values;
}

FILETIME written_time(std::u16string_view text) {
    const std::array<int64_t, 7> f = date_fields(text);
    FILETIME time = {};
    // month/day/year hours:minutes:seconds.milliseconds; an impossible date stays 0.
    platform::calendar_to_filetime(f[2], f[0], f[1], f[3], f[4], f[5], f[6], time);
    return time;
}

CPelString<64>* text_field(CEventInformation& event, size_t index) {
    // Fields 4 to 12 of the line, zero-based 3 to 11.
    CPelString<64>* const texts[] = {&event.Info,    &event.Value,     &event.Source,
                                     &event.User,    &event.User_Full, &event.Message,
                                     &event.Station, &event.Comment,   &event.Prev_Value};
    return texts[index - 3];
}

// The instant of a time read as written: the bias field's shift back to UTC, or, when
// the line has no usable bias, the zone of this machine at that local time.
FILETIME utc_of(FILETIME written, bool has_bias, int32_t bias) {
    FILETIME utc = written;
    if (has_bias)
        ShiftFileTime(written, bias, utc);
    else
        platform::local_zone_local_to_utc(written, utc);
    return utc;
}

} // namespace

std::u16string EventLine(const void* record) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    VXEventInformationLayout event;
    std::memcpy(&event, bytes, sizeof event);
    const auto text_at = [bytes](size_t offset) { return EventTextInPlace(bytes + offset); };
    // A record without a bias is written as UTC, bias 0, so that the line reads back.
    const int32_t bias = event.Bias == event_bias_not_set ? 0 : event.Bias;
    FILETIME local = event.Time;
    ShiftFileTime(event.Time, -bias, local);
    platform::SystemTime at;
    platform::filetime_to_system_time(local, at);
    std::u16string line;
    line.reserve(256);
    append_number(line, line_version);
    line += u'\t';
    append_number(line, event.Type);
    line += u'\t';
    append_number(line, at.month, 2);
    line += u'/';
    append_number(line, at.day, 2);
    line += u'/';
    append_number(line, at.year, 4);
    line += u' ';
    append_number(line, at.hour, 2);
    line += u':';
    append_number(line, at.minute, 2);
    line += u':';
    append_number(line, at.second, 2);
    line += u'.';
    append_number(line, at.milliseconds, 3);
    for (const size_t offset :
         {offsetof(VXEventInformationLayout, Info), offsetof(VXEventInformationLayout, Value),
          offsetof(VXEventInformationLayout, Source), offsetof(VXEventInformationLayout, User),
          offsetof(VXEventInformationLayout, User_Full),
          offsetof(VXEventInformationLayout, Message), offsetof(VXEventInformationLayout, Station),
          offsetof(VXEventInformationLayout, Comment),
          offsetof(VXEventInformationLayout, Prev_Value)}) {
        line += u'\t';
        append_field(line, text_at(offset));
    }
    line += u'\t';
    append_number(line, bias);
    line += u'\t';
    append_field(line, text_at(offsetof(VXEventInformationLayout, CustomText)), true);
    return line;
}

void ParseEventLine(std::u16string_view line, CEventInformation& event) {
    event.Type = 0;
    event.Aux = 0;
    event.Time = FILETIME{};
    const CLineFields split = split_fields(line);
    const size_t count = std::min(split.count, CLineFields::kept);
    int version = 0;
    bool has_bias = false;
    int32_t bias = 0;
    for (size_t index = 0; index < count; ++index) {
        const std::u16string_view field = split.fields[index];
        if (index == 0)
            version = platform::text_to_int(field);
        else if (index == 1)
            event.Type = static_cast<int16_t>(platform::text_to_int(field));
        else if (index == 2)
            event.Time = written_time(field);
        else if (index == 12) {
            bias = platform::text_to_int(field);
            has_bias = bias != event_bias_not_set;
        }
    }
    for (size_t index = 3; index < 12; ++index)
        *text_field(event, index) = index < count ? split.fields[index] : std::u16string_view();
    const bool has_custom = split.count > first_custom_field;
    if (time_is_set(event.Time) && (version == line_version || !has_custom))
        event.Time = utc_of(event.Time, has_bias, bias);
    event.Bias = 0;
    // The kept custom fields joined by TAB: the part of the line from the first to the
    // end of the last kept one, each separator in it a TAB.
    if (!has_custom) {
        event.CustomText.Empty();
        return;
    }
    const std::u16string_view first = split.fields[first_custom_field];
    const std::u16string_view last = split.fields[count - 1];
    const size_t from = static_cast<size_t>(first.data() - line.data());
    const size_t to = static_cast<size_t>(last.data() - line.data()) + last.size();
    std::u16string custom(line.substr(from, to - from));
    for (char16_t& c : custom)
        if (is_separator(c))
            c = u'\t';
    event.CustomText = custom;
}

void WriteEventBinary(const CEventInformation& event, CMyBuffer& stream) {
    stream.WriteInt16(binary_version);
    stream.WriteInt16(event.Type);
    stream.WriteUInt16(event.Aux);
    stream.WriteInt64(platform::filetime_to_u64(event.Time));
    stream.WriteInt32(event.Bias);
    stream.WriteString(EventTextInPlace(&event.Info), false);
    for (const CPelString<64>* text :
         {&event.User, &event.User_Full, &event.Message, &event.Value, &event.Prev_Value,
          &event.Station, &event.Comment, &event.Source, &event.CustomText})
        stream.WriteString(EventTextInPlace(text), true);
}

void ReadEventBinary(CMyBuffer& stream, CEventInformation& event) {
    ResetEventInformation(event);
    int16_t version = 0;
    stream.ReadInt16(version);
    stream.ReadInt16(event.Type);
    stream.ReadInt16(event.Aux);
    uint64_t time = 0;
    stream.ReadInt64(time);
    event.Time = platform::u64_to_filetime(time);
    stream.ReadUInt32(event.Bias);
    for (CPelString<64>* text : {&event.Info, &event.User, &event.User_Full, &event.Message,
                                 &event.Value, &event.Prev_Value, &event.Station})
        stream.ReadPelString(*text);
    if (version > 1)
        stream.ReadPelString(event.Comment).ReadPelString(event.Source);
    if (version > 2)
        stream.ReadPelString(event.CustomText);
}
