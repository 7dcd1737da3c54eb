// The event logger as far as the runtime's producers reach it: the generation of one
// event with its time, user and station filled in, after the settings' switches and
// disable tag agreed, and the security message texts.
#include "alarms/alarms_runtime.h"
#include "alarms/event_seams.h"

#include "exports/vx.h"
#include "foundation/core_library_binding.h"
#include "foundation/date_time.h"
#include "foundation/export_guard.h"
#include "foundation/resource_strings.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/sync.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr size_t longest_host_name = 32;
constexpr size_t longest_inline_text = 63;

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

// Each text only when the producer left it empty: a full name it gave stays.
void fill_user_and_station(CEventInformation& event) {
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
    if (event.Station.GetLength() == 0) {
        std::u16string station;
        if (CoreLibraryStation(station) == 0)
            station = host_name();
        event.Station = station.c_str();
    }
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

// A host's record gets a text the logger filled only inline, when it fits and the host
// gave no text of its own: the library cannot give a host's record a buffer to own.
void put_text_inline(unsigned char* record, size_t offset, const CPelString<64>& before,
                     const CPelString<64>& filled) {
    if (before.GetLength() != 0 || filled.GetLength() > static_cast<int>(longest_inline_text))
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
    std::memcpy(bytes + offsetof(VXEventInformationLayout, Time), &event.Time, sizeof event.Time);
    std::memcpy(bytes + offsetof(VXEventInformationLayout, Bias), &event.Bias, sizeof event.Bias);
    put_text_inline(bytes, offsetof(VXEventInformationLayout, User), before.User, event.User);
    put_text_inline(bytes, offsetof(VXEventInformationLayout, User_Full), before.User_Full,
                    event.User_Full);
    put_text_inline(bytes, offsetof(VXEventInformationLayout, Station), before.Station,
                    event.Station);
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
    fill_user_and_station(event);
    write_back(caller, before, event);
    std::deque<CEventInformation>& kept = AlarmsRuntime().m_recentEvents;
    kept.push_back(event);
    while (kept.size() > recent_event_count)
        kept.pop_front();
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
