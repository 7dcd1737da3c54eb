// The event logger: the generation of one event. The settings' switches and disable tag
// decide whether it is taken; the logger completes time, bias, user and station in the
// caller's record, applies the rules of company 80, and stores the event by the history
// format: one line of the day's event file (plain or scrambled), one row of the event
// database, or nothing. Every step runs under RuntimeLock, so the events of a process
// are stored one at a time in the order of the calls.
#include "alarms/alarms_runtime.h"
#include "alarms/event_file_append.h"
#include "alarms/event_history_database.h"
#include "alarms/event_line.h"
#include "alarms/event_seams.h"

#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/core_library_binding.h"
#include "foundation/date_time.h"
#include "foundation/export_guard.h"
#include "foundation/resource_strings.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/text.h"

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr size_t longest_host_name = 32;
constexpr size_t longest_inline_text = 63;
constexpr int history_format_database = 1;
constexpr int history_format_none = 2;
constexpr int history_format_scrambled = 3;
constexpr unsigned short company_with_operator_events = 80;
constexpr int no_history_text = 251;

// The system's host name, at most 32 bytes; empty when it cannot be had.
std::u16string host_name() {
    char name[longest_host_name + 1] = {};
    if (gethostname(name, longest_host_name) != 0)
        return u"";
    std::u16string text;
    for (const char* at = name; *at != '\0'; ++at)
        text += static_cast<char16_t>(static_cast<unsigned char>(*at));
    return text;
}

// User and full name, each only when the producer left it empty: a full name it gave
// stays even when the user is filled.
void fill_user(CEventInformation& event) {
    if (event.User.GetLength() == 0) {
        std::u16string user;
        CoreLibraryCurrentUser(user);
        event.User = user.c_str();
    }
    if (event.User_Full.GetLength() == 0) {
        std::u16string full_name;
        CoreLibraryUserFullName(event.User.GetString(), full_name);
        event.User_Full = full_name.c_str();
    }
}

void fill_station(CEventInformation& event) {
    if (event.Station.GetLength() != 0)
        return;
    std::u16string station;
    if (CoreLibraryStation(station) == 0)
        station = host_name();
    event.Station = station.c_str();
}

bool text_equals(const CPelString<64>& text, std::u16string_view other) {
    return platform::equal_ignoring_case(text.GetString(), other);
}

std::u16string_view security_message(int number) {
    return ResourceString(226 + number);
}

// The rules of company 80: security events are kept only for log-ons and failed
// log-ons, told as operator events; nothing of the user "Guest" is kept; changes of
// the access level and new alarms are told as security events. False drops the event.
bool apply_operator_rules(CEventInformation& event) {
    if (event.Type == event_type_security_system) {
        if (text_equals(event.User, u"Guest") || text_equals(event.Message, security_message(1)))
            return false;
        if (text_equals(event.Message, security_message(0))) {
            event.Info = u"$Operator";
            event.Message = u"$Operator";
            event.Value = event.User;
        } else if (text_equals(event.Message, security_message(9))) {
            event.Info = u"$OperatorEntered";
            event.Message = u"Logon failed.";
            event.Value = event.User;
        } else {
            return false;
        }
    }
    if (text_equals(event.User, u"Guest"))
        return false;
    if (event.Type == event_type_tags_change) {
        if (text_equals(event.Info, u"AccessLevel")) {
            event.Type = event_type_security_system;
            event.Info = u"$AccessLevel";
        } else if (text_equals(event.Info, u"NewAlarm")) {
            event.Type = event_type_security_system;
            event.Info = u"$NewAlarm";
        }
    }
    return true;
}

// Whether the settings let the event through: logger and type switches on, and no
// disable tag reading non-zero.
bool event_allowed(int type) {
    const CPELEventSettings& settings = AlarmsRuntime().m_eventSettings;
    if (settings.Enabled == 0 || settings.IsTypeEnabled(type) == 0)
        return false;
    return settings.DisableTag.tag == 0 || VXReadInt(&settings.DisableTag) == 0;
}

// Whether the record at the address is the runtime's own object (its table pointer is
// that of the class), not a host's layout.
bool is_runtime_record(const void* record) {
    const CEventInformation model;
    return std::memcmp(record, static_cast<const void*>(&model), sizeof(void*)) == 0;
}

// A text the logger changed goes into a host's record only inline, when it fits and the
// host's text is not on a buffer of its own: the library cannot give a host's record a
// buffer to own.
void put_text_inline(unsigned char* record, size_t offset, const CPelString<64>& before,
                     const CPelString<64>& filled) {
    if (std::u16string_view(before.GetString()) == std::u16string_view(filled.GetString()) ||
        filled.GetLength() > static_cast<int>(longest_inline_text))
        return;
    VXPelTextLayout layout;
    std::memcpy(&layout, record + offset, sizeof layout);
    if (layout.heap_text != nullptr)
        return;
    std::memcpy(record + offset + offsetof(VXPelTextLayout, inline_text), filled.GetString(),
                (static_cast<size_t>(filled.GetLength()) + 1) * sizeof(char16_t));
}

// The completed fields back into the caller's record.
void write_back(CEventInformation* caller, const CEventInformation& before,
                const CEventInformation& event) {
    if (is_runtime_record(caller)) {
        *caller = event;
        return;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(caller);
    std::memcpy(bytes + offsetof(VXEventInformationLayout, Type), &event.Type, sizeof event.Type);
    std::memcpy(bytes + offsetof(VXEventInformationLayout, Time), &event.Time, sizeof event.Time);
    std::memcpy(bytes + offsetof(VXEventInformationLayout, Bias), &event.Bias, sizeof event.Bias);
    put_text_inline(bytes, offsetof(VXEventInformationLayout, Info), before.Info, event.Info);
    put_text_inline(bytes, offsetof(VXEventInformationLayout, User), before.User, event.User);
    put_text_inline(bytes, offsetof(VXEventInformationLayout, User_Full), before.User_Full,
                    event.User_Full);
    put_text_inline(bytes, offsetof(VXEventInformationLayout, Message), before.Message,
                    event.Message);
    put_text_inline(bytes, offsetof(VXEventInformationLayout, Value), before.Value, event.Value);
    put_text_inline(bytes, offsetof(VXEventInformationLayout, Station), before.Station,
                    event.Station);
}

// "evYYMMDD.evt" of the event's local date (time minus bias), in the alarm folder.
std::u16string day_file_path(const CEventInformation& event) {
    FILETIME local = {};
    ShiftFileTime(event.Time, -event.Bias, local);
    using namespace std::chrono;
    const sys_days day =
        floor<days>(sys_seconds(seconds(platform::filetime_to_unix_seconds(local))));
    const year_month_day date(day);
    const int year = static_cast<int>(date.year()) % 100;
    const std::u16string name =
        platform::Format(u"ev%c%c%02d%02d.evt", static_cast<char16_t>(u'0' + year / 10),
                         static_cast<char16_t>(u'0' + year % 10),
                         static_cast<int>(static_cast<unsigned>(date.month())),
                         static_cast<int>(static_cast<unsigned>(date.day())));
    char16_t path[1024] = {};
    APAppAlarmPath(name.c_str(), path);
    return path;
}

void store_in_day_file(const CEventInformation& event, bool scrambled) {
    switch (AppendEventFileLine(day_file_path(event), EventLine(&event), scrambled)) {
    case EventFileAppend::appended:
        return;
    case EventFileAppend::not_opened:
        RuntimeTrace(u"EVENT :: CANNOT CREATE EVENT LOGGER FILE");
        return;
    case EventFileAppend::write_failed:
        RuntimeTrace(event.Message.GetString());
        return;
    }
}

// Keeps the event in the room's list of the events stored most recently.
void keep_recent(const CEventInformation& event) {
    std::deque<CEventInformation>& kept = AlarmsRuntime().m_recentEvents;
    kept.push_back(event);
    while (kept.size() > recent_event_count)
        kept.pop_front();
}

void generate_event(CEventInformation* caller) {
    CEventInformation event;
    event.ReadEventBytes(caller);
    if (!event_allowed(event.Type))
        return;
    const CEventInformation before = event;
    if (platform::filetime_to_u64(event.Time) == 0) {
        event.Time = platform::system_time_as_filetime();
        event.Bias = GetTimeZoneBias();
    }
    if (event.Bias == event_bias_not_set)
        event.Bias = GetTimeZoneBias();
    const int format = AlarmsRuntime().m_alarmFormat.load();
    if (format == history_format_none) {
        write_back(caller, before, event);
        RuntimeTrace(ResourceString(no_history_text));
        return;
    }
    fill_user(event);
    if (VXGetCompanyID() == company_with_operator_events && !apply_operator_rules(event)) {
        write_back(caller, before, event);
        return;
    }
    fill_station(event);
    write_back(caller, before, event);
    keep_recent(event);
    if (format == history_format_database)
        SaveEventRow(event);
    else
        store_in_day_file(event, format == history_format_scrambled);
}

} // namespace

extern "C" VX_EXPORT void EVGenerateEvent(CEventInformation* event) {
    run_locked_void(u"EVGenerateEvent", [event] {
        if (event != nullptr)
            generate_event(event);
    });
}

extern "C" VX_EXPORT void EVGenerateGeneralEvent(int type, const char16_t* text) {
    run_locked_void(u"EVGenerateGeneralEvent", [type, text] {
        CEventInformation event;
        event.Type = static_cast<int16_t>(type);
        event.Message = text;
        generate_event(&event);
    });
}
