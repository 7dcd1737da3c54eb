// The clock functions. A CTimeZoneConverter is made for each call, with the runtime's
// trace as its error sink; the texts of dates and times are the runtime's
// (VXGetLocalFileTimeFromStr, VXGetStrFromLocalFileTime).

#include "builtins/clock_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/viewer_request.h"
#include "exports/vx.h"
#include "foundation/time_zone_converter.h"
#include "foundation/trace.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/system_clock_setter.h"
#include "platform/system_time.h"
#include "platform/text.h"
#include "platform/time_zone_database.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The kinds of VXGetLocalFileTimeFromStr and VXGetStrFromLocalFileTime.
constexpr int time_text = 0;
constexpr int date_text = 1;
constexpr int date_and_time_text = 2;

// A converter that traces its failures, and remembers that one happened (a failed
// conversion leaves its output unchanged, which tells nothing by itself).
class CTracingConverter {
public:
    // The callback captures this, so a copied or moved object would go on reporting to the old
    // one. Use it in the scope where it is made.
    CTracingConverter()
        : converter_([this](std::u16string_view error) {
              failed_ = true;
              RuntimeTrace(error);
          }) {}
    CTimeZoneConverter& converter() { return converter_; }
    bool failed() const { return failed_; }

private:
    // Declared before converter_ because members are initialised in this order: the flag has its
    // value before the converter receives a callback that may write it.
    bool failed_ = false;
    CTimeZoneConverter converter_;
};

// The integer at the start of a text as the C library's atoi reads it: blanks, a sign
// and digits; 0 when there is none.
int32_t leading_integer(std::u16string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    // The sum is kept in 64 bits and pinned at 2147483648 as soon as it passes the largest
    // int32_t, so further digits cannot overflow it. "2147483647" is read exactly; anything
    // larger, with either sign, ends as INT32_MIN after the cast.
    int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = value * 10 + (text[at] - u'0');
        if (value > 0x7FFFFFFFLL)
            value = 0x80000000LL;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// The text of a FILETIME in one of the runtime's forms.
std::u16string file_time_text(const FILETIME& time, int kind) {
    // The buffer starts as zeros, so the result is an empty text if the call writes nothing. The
    // length passed below must stay equal to the array's size.
    char16_t text[64] = {};
    VXGetStrFromLocalFileTime(&time, text, 64, kind);
    return std::u16string(text);
}

bool file_time_of_text(std::u16string_view text, int kind, FILETIME& time) {
    // A view need not end in a zero character, and the export takes a pointer without a length, so
    // the text is copied to get a terminator.
    const std::u16string terminated(text);
    return VXGetLocalFileTimeFromStr(terminated.c_str(), &time, kind) != 0;
}

// The current local time of the process's zone, field by field.
bool local_now(platform::SystemTime& fields) {
    return platform::filetime_to_system_time(platform::local_time_as_filetime(), fields);
}

// Sets the system clock to a local time of the process's zone; the success value.
int32_t set_local_clock(const platform::SystemTime& fields) {
    FILETIME local{};
    FILETIME utc{};
    // Both conversions must succeed before the clock is touched; fields that do not form a time
    // return 0 with the clock as it was.
    if (!platform::system_time_to_filetime(fields, local) ||
        !platform::local_zone_local_to_utc(local, utc))
        return 0;
    return platform::set_system_clock(utc) ? 1 : 0;
}

// The calendar fields of a clock value in the selected zone; false when the call's
// arguments give none.
bool clock_fields(int argument_count, CMathValue** arguments, platform::SystemTime& fields) {
    // The order of the two calls matters: local holds a time only after ClockToLocalFileTime has
    // returned true.
    FILETIME local{};
    return ClockToLocalFileTime(argument_count, arguments, local) &&
           platform::filetime_to_system_time(local, fields);
}

} // namespace

bool SelectTimeZoneArgument(const CMathValue* zone, CTimeZoneConverter& converter) {
    if (zone == nullptr)
        return true;
    // The integer is read before the type is looked at, so a text whose integer is 1, 2 or
    // negative selects by number and is not looked up as a name.
    const int32_t number = argument_integer(*zone);
    if (number == 1)
        return converter.SelectZone(u"UTC");
    if (number == 2)
        return converter.SelectZone(platform::local_zone_standard_name());
    if (number < 0)
        return number != INT32_MIN && converter.SelectZoneByIndex(-number - 1);
    // A number that gets here is 0 or above 2. Zero keeps the converter's initial zone, as a null
    // argument does; 3 and up select nothing.
    if (!is_text(*zone))
        return number == 0;
    return converter.SelectZone(text_argument(*zone));
}

void LocalFileTimeToClock(CMathValue* result, const FILETIME& local, const CMathValue* zone) {
    // Set ahead of the zone check so that the early return below leaves 0 as the result.
    set_integer_result(result, 0);
    CTracingConverter tracing;
    if (!SelectTimeZoneArgument(zone, tracing.converter()))
        return;
    FILETIME utc = local;
    tracing.converter().LocalToUtc(utc, local);
    // The flag is the only sign of failure: utc began as a copy of local and would still hold it,
    // which looks like a valid time.
    if (tracing.failed()) {
        set_integer_result(result, -1);
        result->quality = 0;
        return;
    }
    // The clock value is the low 32 bits of the 64-bit time value.
    const int64_t seconds = platform::filetime_to_unix_seconds(utc);
    // From 2038-01-19 03:14:08 UTC on, the value wraps: 2147483648 seconds is stored as
    // -2147483648, which ClockToLocalFileTime then refuses as negative.
    set_integer_result(result, static_cast<int32_t>(static_cast<uint32_t>(seconds)));
}

bool ClockToLocalFileTime(int argument_count, CMathValue** arguments, FILETIME& local) {
    if (arguments == nullptr || (argument_count != 1 && argument_count != 2))
        return false;
    const int32_t clock = argument_integer(*arguments[0]);
    if (clock < 0)
        return false;
    FILETIME utc = platform::unix_time_to_filetime(clock, 0);
    CTracingConverter tracing;
    if (!SelectTimeZoneArgument(optional_argument(argument_count, arguments, 1),
                                tracing.converter()))
        return false;
    tracing.converter().UtcToLocalInPlace(utc);
    // The output is written even when the conversion failed, so callers must go by the return
    // value and not by local.
    local = utc;
    return !tracing.failed();
}

// On success the result is a text, on a refusal a negative integer, so callers can tell them apart
// by type. The checks run in a fixed order and the first failure decides the code: an unreadable
// text with an unknown zone gives -4, not -5.
void ConvertDateTimeTextZone(int argument_count, CMathValue** arguments, CMathValue* result,
                             bool to_utc) {
    if (arguments == nullptr || (argument_count != 1 && argument_count != 2))
        return set_integer_result(result, -2);
    if (!is_text(*arguments[0]))
        return set_integer_result(result, -3);
    FILETIME time{};
    if (!file_time_of_text(text_argument(*arguments[0]), date_and_time_text, time))
        return set_integer_result(result, -4);
    CTracingConverter tracing;
    if (!SelectTimeZoneArgument(optional_argument(argument_count, arguments, 1),
                                tracing.converter()))
        return set_integer_result(result, -5);
    if (to_utc)
        tracing.converter().LocalToUtcInPlace(time);
    else
        tracing.converter().UtcToLocalInPlace(time);
    set_text_result(result, file_time_text(time, date_and_time_text));
}

// Adds up to three parts divided by colons, weighted as hours, minutes and seconds: "01:02:03"
// gives 3600 + 120 + 3 = 3723, and "2:30" gives 9000 because missing parts add nothing. Parts are
// not limited to 59, and a sign belongs to its own part only, so "-1:30" gives -3600 + 1800 =
// -1800.
void BuiltinHour2Clock(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]))
        return fail_with_zero(result);
    const std::u16string_view text = text_argument(*arguments[0]);
    const int32_t weights[] = {3600, 60, 1};
    int64_t seconds = 0;
    size_t at = 0;
    for (const int32_t weight : weights) {
        // The rest of the text can be passed whole since leading_integer stops at the colon. After
        // a colon at the very end, at equals the text's size, which substr accepts, and the empty
        // part counts as 0. The product needs 64 bits because a large hour count times 3600
        // exceeds 32.
        seconds += static_cast<int64_t>(weight) * leading_integer(text.substr(at));
        at = text.find(u':', at);
        if (at == std::u16string_view::npos)
            break;
        ++at;
    }
    set_integer_result(result, static_cast<int32_t>(static_cast<uint32_t>(seconds)));
}

void BuiltinSetSystemDate(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]) ||
        text_argument(*arguments[0]).empty())
        return;
    const std::u16string text(text_argument(*arguments[0]));
    int day = 0;
    int month = 0;
    int year = 0;
    // A date that does not parse is turned into zeros, which the range test below rejects, so both
    // cases leave through the same return with result 0.
    if (VXGetDateInFormat(text.c_str(), &day, &month, &year) == 0)
        day = month = year = 0;
    platform::SystemTime fields;
    // The current local time supplies the time of day, and only the date fields are replaced. The
    // upper limit on the year guards the cast to 16 bits, where 65537 would become 1.
    if (!local_now(fields) || year <= 0 || month <= 0 || day <= 0 || year > 0xFFFF)
        return;
    fields.year = static_cast<uint16_t>(year);
    fields.month = static_cast<uint16_t>(month);
    fields.day = static_cast<uint16_t>(day);
    set_integer_result(result, set_local_clock(fields));
}

void BuiltinSetSystemTime(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]))
        return;
    const std::u16string_view text = text_argument(*arguments[0]);
    // The parts are taken from fixed places, two characters each at 0, 3 and 6, so the length must
    // be exactly 8. The characters between them are not examined: "12.30.45" is read like
    // "12:30:45".
    if (text.size() != 8)
        return;
    const int32_t hour = leading_integer(text.substr(0, 2));
    const int32_t minute = leading_integer(text.substr(3, 2));
    const int32_t second = leading_integer(text.substr(6, 2));
    platform::SystemTime fields;
    // Two characters can still hold a sign, so "-1" is possible and must be stopped before the
    // unsigned casts. The fields not replaced below, the date among them, keep their current
    // values.
    if (!local_now(fields) || hour < 0 || minute < 0 || second < 0)
        return;
    fields.hour = static_cast<uint16_t>(hour);
    fields.minute = static_cast<uint16_t>(minute);
    fields.second = static_cast<uint16_t>(second);
    set_integer_result(result, set_local_clock(fields));
}

// The zone argument says how the process's local time is to be read, not where it is shown. With
// the process one hour ahead of UTC and zone 1, a local 12:00 is taken as 12:00 UTC, 3600 seconds
// more than without the argument.
void BuiltinGetClock(CMathValue* result, int argument_count, CMathValue** arguments) {
    LocalFileTimeToClock(result, platform::local_time_as_filetime(),
                         optional_argument(argument_count, arguments, 0));
}

void BuiltinDateTime2Clock(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (arguments == nullptr || argument_count < 1 || argument_count > 3 ||
        !is_text(*arguments[0]) || (argument_count >= 2 && !is_text(*arguments[1])))
        return;
    FILETIME local{};
    bool parsed = false;
    // A single argument is parsed as a date alone. With two or more, date and time are joined by a
    // blank into the form the date-and-time kind expects, so a zone can be given only together
    // with a time.
    if (argument_count == 1) {
        parsed = file_time_of_text(text_argument(*arguments[0]), date_text, local);
    } else {
        std::u16string text(text_argument(*arguments[0]));
        text += u' ';
        text += text_argument(*arguments[1]);
        parsed = file_time_of_text(text, date_and_time_text, local);
    }
    if (!parsed) {
        set_integer_result(result, -1);
        // The quality is what marks the failure, because -1 is also the proper clock value of the
        // second before 1970. It is changed after the value is set, so that setting the value
        // cannot replace it.
        result->quality = 0;
        return;
    }
    LocalFileTimeToClock(result, local, optional_argument(argument_count, arguments, 2));
}

void BuiltinClockGetDate(CMathValue* result, int argument_count, CMathValue** arguments) {
    FILETIME local{};
    if (!ClockToLocalFileTime(argument_count, arguments, local))
        return set_text_result(result, u"");
    set_text_result(result, file_time_text(local, date_text));
}

void BuiltinClockGetTime(CMathValue* result, int argument_count, CMathValue** arguments) {
    FILETIME local{};
    if (!ClockToLocalFileTime(argument_count, arguments, local))
        return set_text_result(result, u"");
    set_text_result(result, file_time_text(local, time_text));
}

void BuiltinClockGetDayOfWeek(CMathValue* result, int argument_count, CMathValue** arguments) {
    platform::SystemTime fields;
    if (!clock_fields(argument_count, arguments, fields))
        return set_integer_result(result, 0);
    set_integer_result(result, fields.day_of_week);
}

void BuiltinGetUtc(CMathValue* result, int, CMathValue**) {
    // Whole seconds: the text never carries milliseconds.
    const uint64_t count = platform::filetime_to_u64(platform::system_time_as_filetime());
    // Taking off the remainder rounds down to a full second. A FILETIME counts units of 100
    // nanoseconds, so a count of 125,000,007 becomes 120,000,000.
    const FILETIME whole = platform::u64_to_filetime(
        count - count % static_cast<uint64_t>(platform::filetime_units_per_second));
    set_text_result(result, file_time_text(whole, date_and_time_text));
}

void BuiltinUtc2DateTime(CMathValue* result, int argument_count, CMathValue** arguments) {
    ConvertDateTimeTextZone(argument_count, arguments, result, false);
}

void BuiltinDateTime2Utc(CMathValue* result, int argument_count, CMathValue** arguments) {
    ConvertDateTimeTextZone(argument_count, arguments, result, true);
}

void BuiltinSetDateFormat(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 2) || !is_text(*arguments[0]) ||
        !is_text(*arguments[1]))
        return;
    const std::u16string separator(text_argument(*arguments[0]));
    const std::u16string_view format = text_argument(*arguments[1]);
    // At least three characters are needed because the order is cut from the first three; the rest
    // is ignored, and "dmy" and "DMY" mean the same.
    if (separator.empty() || format.size() < 3)
        return;
    const std::u16string order = platform::upper_copy(format.substr(0, 3));
    if (order[0] != u'D' && order[0] != u'M' && order[0] != u'Y')
        return;
    // The export sets both under RuntimeLock and clears the clock update's year, so the
    // next clock step rewrites the date tags in the new format.
    VXSetOrderDateAndSeparator(order.c_str(), separator.c_str(), 0);
    // The runtime's format has already changed at this point, so the result is 1 even if no viewer
    // answers; only a successful request replaces it with the reply.
    set_integer_result(result, 1);
    platform::WindowHandle window = FindWebViewerWindow();
    if (window == 0)
        window = FindViewerWindow();
    // The tab divides the two parts of the request: separator "." with order "DMY" is sent as ".",
    // tab, "DMY".
    std::u16string request = separator + u'\t' + order;
    int32_t reply = 0;
    if (send_viewer_text(window, ViewerRequestKind::date_format, request, reply))
        set_integer_result(result, reply);
}

// Works in both directions: a negative number gives the name at that place in the list, and a name
// gives its negative number, the form SelectTimeZoneArgument accepts. No argument or an integer 0
// gives the name of a newly made converter's zone. Too many arguments give 2, and a zone that is
// not found gives 3.
void BuiltinGetTimeZone(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count > 1)
        return set_integer_result(result, 2);
    const CMathValue* zone = optional_argument(argument_count, arguments, 0);
    if (zone == nullptr || (is_integer(*zone) && zone->payload.integer == 0))
        return set_text_result(result, CTimeZoneConverter().ZoneName());
    std::vector<std::u16string> names;
    const bool listed = ListTimeZoneNames(names);
    const int32_t number = argument_integer(*zone);
    // With 100 names, -100 gives the last one, index 99, while -101 goes on to the search by name.
    // INT32_MIN is excluded because the index below is negated as a 32-bit integer.
    if (listed && number < 0 && number != INT32_MIN &&
        static_cast<size_t>(-static_cast<int64_t>(number)) <= names.size())
        return set_text_result(result, names[static_cast<size_t>(-number - 1)]);
    const std::u16string_view name = is_text(*zone) ? text_argument(*zone) : std::u16string_view();
    for (size_t i = 0; listed && i < names.size(); ++i) {
        if (platform::equal_ignoring_case(names[i], name))
            return set_integer_result(result, -static_cast<int32_t>(i + 1));
    }
    set_integer_result(result, 3);
}

void BuiltinGetTimeZoneCount(CMathValue* result, int, CMathValue**) {
    std::vector<std::u16string> names;
    // A list that cannot be read gives -1, which keeps it apart from an empty list's 0.
    if (!ListTimeZoneNames(names))
        return set_integer_result(result, -1);
    set_integer_result(result, static_cast<int32_t>(names.size()));
}
