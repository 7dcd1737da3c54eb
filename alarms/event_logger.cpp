// The event logger as far as the runtime's producers reach it: the switches, the
// security message texts and the generation of one event with its time, user and
// station filled in.
#include "alarms/alarms_runtime.h"
#include "alarms/event_seams.h"

#include "foundation/core_library_binding.h"
#include "foundation/date_time.h"
#include "foundation/resource_strings.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/sync.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr size_t longest_event_message = 1023;
constexpr size_t longest_host_name = 32;

// Messages 0..9 are the string table's 226..235; any other number gives 225.
std::u16string_view security_message(int number) {
    if (number < 0 || number > 9)
        return ResourceString(225);
    return ResourceString(226 + number);
}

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

} // namespace

void ResetEventInformation(CEventInformation& event) {
    event = CEventInformation{};
}

int EVIsEnabledEventLogger() {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    return AlarmsRuntime().m_eventSettings.logger_enabled != 0 ? 1 : 0;
}

int EVIsEnabledEventType(int type) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    if (type < 1 || type > 7)
        return 0;
    return AlarmsRuntime().m_eventSettings.type_enabled[static_cast<size_t>(type)];
}

void EVGenerateEvent(const CEventInformation* given) {
    if (given == nullptr)
        return;
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    if (EVIsEnabledEventLogger() == 0 || EVIsEnabledEventType(given->Type) == 0)
        return;
    CEventInformation event = *given;
    if (event.Time.dwLowDateTime == 0 && event.Time.dwHighDateTime == 0) {
        event.Time = platform::system_time_as_filetime();
        event.Bias = GetTimeZoneBias();
    }
    if (event.Bias == INT_MAX)
        event.Bias = GetTimeZoneBias();
    fill_user_and_station(event);
    std::deque<CEventInformation>& kept = AlarmsRuntime().m_recentEvents;
    kept.push_back(event);
    while (kept.size() > recent_event_count)
        kept.pop_front();
}

void EVGenerateGeneralEvent(int type, std::u16string_view message) {
    CEventInformation event;
    event.Type = static_cast<int16_t>(type);
    event.Message = std::u16string(message).c_str();
    EVGenerateEvent(&event);
}

int EVGetMessage(int number, char16_t* buffer, int length) {
    if (buffer == nullptr || length <= 0)
        return 1;
    const std::u16string_view text = security_message(number);
    const size_t count = std::min(text.size(), static_cast<size_t>(length - 1));
    std::copy_n(text.data(), count, buffer);
    buffer[count] = u'\0';
    return 1;
}

void EVSetEventMessage(CEventInformation* event, int number, const char16_t* text) {
    if (event == nullptr)
        return;
    const std::u16string_view added = text != nullptr ? std::u16string_view(text) : u"";
    std::u16string message(security_message(number));
    // The blank and the given text keep their room; the message text gives way first.
    const size_t room = longest_event_message - std::min(longest_event_message, added.size() + 1);
    if (message.size() > room)
        message.resize(room);
    message += u' ';
    message += added;
    if (message.size() > longest_event_message)
        message.resize(longest_event_message);
    event->Message = message.c_str();
}
