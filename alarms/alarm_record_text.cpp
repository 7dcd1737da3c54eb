// Writing and reading the bar-separated record text of an alarm record.
#include "alarms/alarm_record_text.h"

#include "alarms/alarm_seams.h"
#include "exports/al.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/date_time.h"
#include "foundation/time_zone_converter.h"
#include "foundation/trace.h"
#include "platform/clock.h"
#include "platform/system_time.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <vector>

namespace {

// As wide as dd/mm/yyyy, and the next one as wide as hh:mm:ss.mmm, so a missing time takes the
// same room as a written one.
constexpr std::u16string_view blank_date = u"          ";   // 10 blanks
constexpr std::u16string_view blank_time = u"            "; // 12 blanks
constexpr int text_field_limit = 1025;
constexpr int tag_text_limit = 1024;
constexpr int date_time_limit = 32;

// The number with at least `width` digits, zeros in front ("%0*u"); the dates and times
// of every record take this road, which printf makes slow.
void append_digits(std::u16string& text, unsigned number, int width) {
    // Enough for the 10 digits of a 32-bit number; `width` must not exceed 16 either.
    char16_t digits[16];
    int count = 0;
    // The digits come out lowest first and are appended in reverse: 7 with width 2 is stored as 7,
    // 0 and appended as 07. The loop runs at least once, so 0 yields a digit, and a number longer
    // than `width` is not cut.
    do {
        digits[count++] = static_cast<char16_t>(u'0' + number % 10);
        number /= 10;
    } while (number != 0);
    for (; count < width; ++count)
        digits[count] = u'0';
    while (count > 0)
        text += digits[--count];
}

bool is_zero(const FILETIME& time) {
    return time.dwLowDateTime == 0 && time.dwHighDateTime == 0;
}

// The date and time fields of a local time; blanks when it has no calendar form.
void append_local_date_time(std::u16string& text, const FILETIME& local, bool configured_dates) {
    platform::SystemTime fields;
    if (!platform::filetime_to_system_time(local, fields)) {
        // Both fields are still written with their bars; otherwise every later field of the record
        // would shift.
        text.append(blank_date).append(u"|").append(blank_time).append(u"|");
        return;
    }
    if (configured_dates) {
        // Zeroed, so the text added below is empty should the call write nothing.
        char16_t date[date_time_limit] = {};
        VXGetDateFormated(fields.day, fields.month, fields.year, date, date_time_limit);
        text += date;
    } else {
        // Day, month, year in ten characters: the form that ParseRecordDateTime reads back by
        // position.
        append_digits(text, fields.day, 2);
        text += u'/';
        append_digits(text, fields.month, 2);
        text += u'/';
        append_digits(text, fields.year, 4);
    }
    text += u'|';
    append_digits(text, fields.hour, 2);
    text += u':';
    append_digits(text, fields.minute, 2);
    text += u':';
    append_digits(text, fields.second, 2);
    text += u'.';
    append_digits(text, fields.milliseconds, 3);
    text += u'|';
}

// A UTC time as the record writes it: local by the record's bias, blanks for 0.
void append_record_time(std::u16string& text, const FILETIME& utc, int bias,
                        bool configured_dates) {
    // The round trip keeps 0: the reader trims the blanks to an empty date, which
    // ParseRecordDateTime refuses, leaving the time at 0.
    if (is_zero(utc)) {
        text.append(blank_date).append(u"|").append(blank_time).append(u"|");
        return;
    }
    FILETIME local;
    // ReadAlarmRecordText shifts by plus the bias, so the two cancel out: a bias of -60 shifts by
    // 60 here and by -60 there.
    ShiftFileTime(utc, -bias, local);
    append_local_date_time(text, local, configured_dates);
}

std::u16string fixed_text(const char16_t* characters, size_t capacity) {
    return std::u16string(characters, std::find(characters, characters + capacity, u'\0'));
}

// The result is a view into the argument, so it must be used while that text still exists. Passing
// a temporary string is fine only within the same full expression.
std::u16string_view trimmed(std::u16string_view text) {
    constexpr std::u16string_view space = u" \t\r\n\f\v";
    const size_t first = text.find_first_not_of(space);
    // A text of nothing but white space has no first character; going on with npos would make
    // substr throw.
    if (first == std::u16string_view::npos)
        return {};
    // For two blanks, "ab" and a blank, first is 2 and the last character kept is 3, which gives a
    // length of 2.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The limit shortens only the returned text. `position` stays where the field reader left it, so
// an overlong field does not disturb the next one.
std::u16string read_text(std::u16string_view line, size_t& position, int limit) {
    std::u16string field;
    ReadBarFieldToString(line, position, field);
    if (field.size() > static_cast<size_t>(limit))
        field.resize(static_cast<size_t>(limit));
    return field;
}

// Uses up two fields whether or not they hold a time, which keeps the caller aligned.
FILETIME read_record_time(std::u16string_view line, size_t& position) {
    const std::u16string date = read_text(line, position, date_time_limit);
    const std::u16string time = read_text(line, position, date_time_limit);
    FILETIME out{0, 0};
    // The return value can be ignored, because the function sets its output to 0 before anything
    // can fail.
    ParseRecordDateTime(out, trimmed(date), trimmed(time));
    return out;
}

void copy_fixed(char16_t* target, size_t capacity, std::u16string_view text) {
    // One element is left for the terminator, so `capacity` must be at least 1: Station with 17
    // elements takes 16 characters.
    const size_t kept = std::min(text.size(), capacity - 1);
    std::fill(target, target + capacity, u'\0');
    std::copy_n(text.data(), kept, target);
}

} // namespace

// The order of the calls is the format and ReadAlarmRecordText must follow it field by field. A
// new field goes at the end, together with a higher version number in the first field.
std::u16string AlarmRecordText(const CAlarmItem& item, bool configured_dates) {
    // One bias for the three times and field 23, so that the reader undoes exactly
    // what was applied.
    const int bias = GetTimeZoneBias();
    std::u16string text = u"005|";
    append_record_time(text, item.StartTime, bias, configured_dates);
    std::u16string tag;
    // A record without a variable is written under its Key instead, so the tag field still
    // identifies it.
    if (item.Tag.tag != 0) {
        // One element more than the limit passed to the call, and zeroed, so a name that fills the
        // limit still ends in a 0.
        char16_t name[tag_text_limit + 1] = {};
        DBGetVarName(&item.Tag, name, tag_text_limit);
        tag = name;
    } else {
        tag = item.Key.GetString();
    }
    AppendTextBarField(text, tag);
    AppendTextBarField(text, item.Message.GetString());
    AppendIntBarField(text, item.Flags.Acknowledged);
    AppendIntBarField(text, item.Flags.Active);
    AppendRealBarField(text, item.Value);
    AppendIntBarField(text, item.Group);
    AppendIntBarField(text, static_cast<int>(item.Flags.Priority));
    AppendTextBarField(text, fixed_text(item.Selection, std::size(item.Selection)));
    AppendIntBarField(text, static_cast<int>(item.Flags.Type));
    AppendIntBarField(text, item.Flags.AckRequired);
    append_record_time(text, item.NormTime, bias, configured_dates);
    append_record_time(text, item.AckTime, bias, configured_dates);
    AppendTextBarField(text, item.User.GetString());
    AppendTextBarField(text, item.Comment.GetString());
    AppendTextBarField(text, item.UserFull.GetString());
    AppendTextBarField(text, fixed_text(item.Station, std::size(item.Station)));
    AppendRealBarField(text, item.PrevValue);
    // The bias just applied to the times, not the record's own Bias, which plays no part in
    // writing.
    AppendIntBarField(text, bias);
    AppendIntBarField(text, item.AuxNumber);
    AppendTextBarField(text, item.Key.GetString());
    AppendTextBarField(text, item.AuxText.GetString());
    // The custom fields: TAB between them becomes the separator, each escaped as a text.
    text += u'|';
    const std::u16string_view custom = item.CustomText.GetString();
    size_t start = 0;
    // Runs once per TAB and once more for the rest: A, TAB, TAB, B gives three fields with an
    // empty one in the middle, and an empty text gives a single empty field.
    for (;;) {
        const size_t tab = custom.find(u'\t', start);
        AppendEscapedBarText(text, custom.substr(start, tab == std::u16string_view::npos
                                                            ? std::u16string_view::npos
                                                            : tab - start));
        if (tab == std::u16string_view::npos)
            break;
        text += u'|';
        start = tab + 1;
    }
    return text;
}

// `position` runs through all the reads, so each must happen in the order of writing even if its
// value were not wanted. `custom_field_count` sets how many custom fields are taken from the end
// of the line; those beyond it are not read.
void ReadAlarmRecordText(std::u16string_view line, CAlarmItem& item, int custom_field_count) {
    size_t position = 0;
    const int version = ReadIntBarField(line, position);
    item.StartTime = read_record_time(line, position);
    const std::u16string tag = read_text(line, position, tag_text_limit);
    DBGetVarExt(&item.Tag, tag.c_str(), nullptr);
    item.Message = trimmed(read_text(line, position, text_field_limit));
    // The masks keep just the bits that the flag fields hold: 1 stays 1, while 2 becomes 0.
    item.Flags.Acknowledged = static_cast<uint32_t>(ReadIntBarField(line, position)) & 1u;
    item.Flags.Active = static_cast<uint32_t>(ReadIntBarField(line, position)) & 1u;
    item.Value = ReadRealBarField(line, position);
    item.Group = static_cast<uint16_t>(ReadIntBarField(line, position));
    item.Flags.Priority = static_cast<uint32_t>(ReadIntBarField(line, position)) & 0x3ffu;
    copy_fixed(item.Selection, std::size(item.Selection),
               trimmed(read_text(line, position, text_field_limit)));
    item.Flags.Type = static_cast<uint32_t>(ReadIntBarField(line, position)) & 0xffu;
    item.Flags.AckRequired = static_cast<uint32_t>(ReadIntBarField(line, position)) & 1u;
    item.NormTime = read_record_time(line, position);
    item.AckTime = read_record_time(line, position);

    // Emptied before the version checks, so a record of an older version does not leave these
    // fields with the texts and numbers of whatever `item` held before.
    item.User = u"";
    item.Comment = u"";
    item.UserFull = u"";
    std::fill(std::begin(item.Station), std::end(item.Station), u'\0');
    item.Bias = 0;
    item.PrevValue = 0.0;
    item.CustomText = u"";
    if (version >= 1) {
        item.User = trimmed(read_text(line, position, text_field_limit));
        item.Comment = trimmed(read_text(line, position, text_field_limit));
    }
    if (version >= 2) {
        item.UserFull = std::u16string_view(read_text(line, position, 255));
        copy_fixed(item.Station, std::size(item.Station), read_text(line, position, 16));
    }
    if (version >= 3) {
        item.PrevValue = ReadRealBarField(line, position);
        item.Bias = ReadIntBarField(line, position);
    }
    if (version >= 4) {
        item.AuxNumber = ReadIntBarField(line, position);
        item.Key = std::u16string_view(read_text(line, position, text_field_limit));
        item.AuxText = trimmed(read_text(line, position, text_field_limit));
    }
    if (version >= 5) {
        std::u16string custom;
        // Rebuilds the TAB-separated text that AlarmRecordText split into fields.
        for (int field = 0; field < custom_field_count; ++field) {
            custom += read_text(line, position, text_field_limit);
            custom += u'\t';
        }
        // Drops the TAB added after the last field and those of empty fields at the end: A
        // followed by two empty fields becomes just A. Empty fields between filled ones keep their
        // TABs.
        while (!custom.empty() && custom.back() == u'\t')
            custom.pop_back();
        const size_t first = custom.find_first_not_of(u'\r');
        custom = first == std::u16string::npos ? std::u16string() : custom.substr(first);
        // Has to follow the removal of the TABs: a carriage return at the end of the line sits in
        // the last field read and is hidden behind its TAB until then.
        while (!custom.empty() && custom.back() == u'\r')
            custom.pop_back();
        item.CustomText = std::u16string_view(custom);
    }

    // The local times back to UTC: by the bias the record carries, or, without one, by
    // the reading zone's rules at each time's own date.
    FILETIME* times[] = {&item.StartTime, &item.NormTime, &item.AckTime};
    if (version >= 3) {
        for (FILETIME* time : times) {
            // A time of 0 means unset; shifting it would turn it into a real-looking time.
            if (!is_zero(*time))
                ShiftFileTime(*time, item.Bias, *time);
        }
        // The times are UTC from here on, so the bias has been used up and must not be applied to
        // them again.
        item.Bias = 0;
    } else {
        // Records below version 3 carry no bias, so the offset in force when they were written has
        // to be worked out from the zone's rules.
        const CTimeZoneConverter converter([](std::u16string_view error) { RuntimeTrace(error); });
        for (FILETIME* time : times) {
            if (!is_zero(*time))
                converter.LocalToUtcInPlace(*time);
        }
    }
}

// False only when a text has the wrong length. A date that does not exist, such as 31/02/2024,
// still returns true but leaves `out` at 0, so callers must check `out` to know whether they got a
// time.
bool ParseRecordDateTime(FILETIME& out, std::u16string_view date, std::u16string_view time) {
    out = FILETIME{0, 0};
    if (date.size() != 10 || time.size() < 8)
        return false;
    // Reads up to `count` digits from a fixed place and stops at the first other character; no
    // digit at all gives 0. The separators are never looked at, so 31.12.2024 reads the same as
    // 31/12/2024.
    auto number = [](std::u16string_view text, size_t from, size_t count) {
        int value = 0;
        for (size_t index = from; index < from + count && index < text.size(); ++index) {
            if (text[index] < u'0' || text[index] > u'9')
                break;
            value = value * 10 + (text[index] - u'0');
        }
        return value;
    };
    platform::SystemTime fields;
    fields.day = static_cast<uint16_t>(number(date, 0, 2));
    fields.month = static_cast<uint16_t>(number(date, 3, 2));
    fields.year = static_cast<uint16_t>(number(date, 6, 4));
    fields.hour = static_cast<uint16_t>(number(time, 0, 2));
    fields.minute = static_cast<uint16_t>(number(time, 3, 2));
    fields.second = static_cast<uint16_t>(number(time, 6, 2));
    // The fraction is optional: 12:30:45 has 8 characters and gives 0, while 12:30:45.250 gives
    // 250 from index 9 on.
    fields.milliseconds = static_cast<uint16_t>(time.size() > 9 ? number(time, 9, 9) : 0);
    FILETIME converted;
    if (platform::system_time_to_filetime(fields, converted))
        out = converted;
    return true;
}

// Gives the two texts without bars. A null or zero time yields the blank fields of a record, 10
// and 12 characters wide. Unlike AlarmRecordText it does not use the current bias.
void MakeLocalDateTime(std::u16string& date, std::u16string& time, const FILETIME* utc) {
    date.clear();
    time.clear();
    if (utc == nullptr || is_zero(*utc)) {
        date = blank_date;
        time = blank_time;
        return;
    }
    // The local zone's rules at the time's own date.
    const CTimeZoneConverter converter([](std::u16string_view error) { RuntimeTrace(error); });
    FILETIME local{0, 0};
    converter.UtcToLocal(local, *utc);
    std::u16string text;
    append_local_date_time(text, local, true);
    // The text is date, bar, time, bar, so the first bar divides it; this relies on the configured
    // date format containing no bar.
    const size_t bar = text.find(u'|');
    date = text.substr(0, bar);
    // The 2 stands for the two bars: with 31/12/2024|10:20:30.250| the size is 24 and the bar is
    // at 10, which leaves the 12 characters of the time.
    time = text.substr(bar + 1, text.size() - bar - 2);
}
