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
#include <vector>

namespace {

constexpr int line_version = 3;
constexpr int16_t binary_version = 3;
constexpr size_t first_custom_field = 13; // zero-based
constexpr size_t kept_custom_fields = 10;

bool is_separator(char16_t c) {
    return c == u'\t' || c == u'\r' || c == u'\n';
}

// The text as one field: every separator a blank; `keep_tabs` for the custom fields.
std::u16string field_text(const CPelString<64>& field, bool keep_tabs = false) {
    std::u16string text(EventTextInPlace(&field));
    for (char16_t& c : text)
        if (is_separator(c) && !(keep_tabs && c == u'\t'))
            c = u' ';
    return text;
}

bool time_is_set(const FILETIME& time) {
    return platform::filetime_to_u64(time) != 0;
}

// Fields split at every separator; a separator at the very end opens no field.
std::vector<std::u16string_view> split_fields(std::u16string_view line) {
    std::vector<std::u16string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = start;
        while (end < line.size() && !is_separator(line[end]))
            ++end;
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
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

std::u16string EventLine(const CEventInformation& event) {
    // A record without a bias is written as UTC, bias 0, so that the line reads back.
    const int32_t bias = event.Bias == event_bias_not_set ? 0 : event.Bias;
    FILETIME local = event.Time;
    ShiftFileTime(event.Time, -bias, local);
    platform::SystemTime at;
    platform::filetime_to_system_time(local, at);
    std::u16string line =
        platform::Format(u"%d\t%d\t%02d/%02d/%04d %02d:%02d:%02d.%03d\t", line_version, event.Type,
                         at.month, at.day, at.year, at.hour, at.minute, at.second, at.milliseconds);
    for (const CPelString<64>* text :
         {&event.Info, &event.Value, &event.Source, &event.User, &event.User_Full, &event.Message,
          &event.Station, &event.Comment, &event.Prev_Value}) {
        line += field_text(*text);
        line += u'\t';
    }
    line += platform::Format(u"%d\t", bias);
    line += field_text(event.CustomText, true);
    return line;
}

void ParseEventLine(std::u16string_view line, CEventInformation& event) {
    ResetEventInformation(event);
    const std::vector<std::u16string_view> fields = split_fields(line);
    int version = 0;
    bool has_bias = false;
    int32_t bias = 0;
    std::u16string custom;
    for (size_t index = 0; index < fields.size(); ++index) {
        const std::u16string_view field = fields[index];
        if (index == 0)
            version = platform::text_to_int(field);
        else if (index == 1)
            event.Type = static_cast<int16_t>(platform::text_to_int(field));
        else if (index == 2)
            event.Time = written_time(field);
        else if (index < 12)
            *text_field(event, index) = field;
        else if (index == 12) {
            bias = platform::text_to_int(field);
            has_bias = bias != event_bias_not_set;
        } else if (index < first_custom_field + kept_custom_fields) {
            custom.append(field);
            custom += u'\t';
        }
    }
    const bool has_custom = fields.size() > first_custom_field;
    if (time_is_set(event.Time) && (version == line_version || !has_custom))
        event.Time = utc_of(event.Time, has_bias, bias);
    event.Bias = 0;
    if (!custom.empty())
        custom.pop_back();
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
