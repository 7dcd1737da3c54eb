// The alarm and event functions: SENDEVENT, EXECUTEALARMACK, GETALARMCOUNT, GETALARMINFO
// and SAVEALARMFILE over the event logger, the alarm list and the save-alarm-file
// request of the alarm subsystem.
#include "builtins/alarm_event_functions.h"

#include "alarms/alarm_item.h"
#include "alarms/alarm_seams.h"
#include "alarms/alarms_runtime.h"
#include "alarms/event_seams.h"
#include "builtins/builtin_helpers.h"
#include "exports/al.h"
#include "exports/db.h"
#include "exports/ev.h"
#include "exports/vx.h"
#include "foundation/split_quoted_fields.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "platform/text.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int event_type_custom_messages = 5;
// The tag list of an acknowledgement holds at most this many characters.
constexpr size_t longest_acknowledged_tag_list = 255;
// Comment, alarm type, tag names and fields of GETALARMINFO are cut to this.
constexpr size_t longest_alarm_text = 1024;

std::u16string argument_text_or_empty(int argument_count, CMathValue** arguments, int index) {
    const CMathValue* argument = optional_argument(argument_count, arguments, index);
    return argument != nullptr ? argument_string(*argument) : std::u16string();
}

// The custom text of an event: the texts joined, each followed by a tab, and the tabs at
// the end of the whole taken off.
std::u16string joined_custom_texts(int argument_count, CMathValue** arguments, int first) {
    std::u16string joined;
    for (int index = first; index < argument_count; ++index) {
        joined += argument_string(*arguments[index]);
        joined += u'\t';
    }
    while (!joined.empty() && joined.back() == u'\t')
        joined.pop_back();
    return joined;
}

// The list cut behind its last whole name within the limit, so that no name is cut into
// a shorter one (which could be another tag's). Empty when not even the first name fits.
std::u16string_view tag_list_within_limit(std::u16string_view list) {
    if (list.size() <= longest_acknowledged_tag_list)
        return list;
    const size_t comma = list.substr(0, longest_acknowledged_tag_list + 1).rfind(u',');
    return comma == std::u16string_view::npos ? std::u16string_view() : list.substr(0, comma);
}

bool every_name_is_a_tag(std::u16string_view list) {
    std::vector<std::u16string> names;
    SplitQuotedFields(list, names, u",");
    CVar reference{};
    for (const std::u16string& name : names)
        if (!resolve_tag_name(name, reference))
            return false;
    return true;
}

std::u16string cut_alarm_text(std::u16string_view text) {
    return std::u16string(text.substr(0, longest_alarm_text));
}

// Custom field `number` (0 the first) of the alarm's tab-separated custom text.
std::u16string custom_field(const CAlarmItem& alarm, int number) {
    std::vector<std::u16string> fields;
    SplitQuotedFields(alarm.CustomText.GetString(), fields, u"\t");
    if (number >= static_cast<int>(fields.size()))
        return {};
    return cut_alarm_text(fields[static_cast<size_t>(number)]);
}

std::u16string tag_name_of(const CAlarmItem& alarm) {
    char16_t name[longest_alarm_text + 1] = {};
    DBGetVarName(&alarm.Tag, name, static_cast<int>(longest_alarm_text));
    return name;
}

constexpr int first_custom_field_kind = 10;
constexpr int last_custom_field_kind = 19;

void set_alarm_field(CMathValue* result, const CAlarmItem& alarm, int kind) {
    switch (kind) {
    case 0:
        return set_integer_result(result, alarm.Group);
    case 1:
        return set_text_result(result, tag_name_of(alarm));
    case 2:
        return set_text_result(result, cut_alarm_text(alarm.Message.GetString()));
    case 3:
        return set_integer_result(result, static_cast<int32_t>(alarm.Flags.Type));
    case 4:
        return set_real_result(result, alarm.Value);
    case 5:
        return set_text_result(result, local_date_time_text(alarm.StartTime));
    case 6:
        return set_text_result(result, local_date_time_text(alarm.NormTime));
    case 7:
        return set_text_result(result, local_date_time_text(alarm.AckTime));
    case 8:
        return set_integer_result(result, static_cast<int32_t>(alarm.Flags.Priority));
    case 9:
        return set_text_result(result, std::u16string_view(alarm.Selection));
    default:
        break;
    }
    if (kind >= first_custom_field_kind && kind <= last_custom_field_kind)
        return set_text_result(result, custom_field(alarm, kind - first_custom_field_kind));
    fail_with_code(result, -3);
}

} // namespace

void BuiltinSendEvent(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (EVIsEnabledEventLogger() == 0)
        return set_integer_result(result, 1);
    if (EVIsEnabledEventType(event_type_custom_messages) == 0)
        return set_integer_result(result, 2);
    CEventInformation event;
    event.Type = event_type_custom_messages;
    event.Message = argument_text_or_empty(argument_count, arguments, 0);
    const CMathValue* comment_flag = optional_argument(argument_count, arguments, 1);
    if (comment_flag != nullptr && MTGetInteger(comment_flag) != 0) {
        if (argument_count == 2)
            return EVGenerateEventComment(&event);
        event.Comment = argument_text_or_empty(argument_count, arguments, 2);
    }
    event.CustomText = joined_custom_texts(argument_count, arguments, 3);
    EVGenerateEvent(&event);
}

void BuiltinExecuteAlarmAck(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (argument_count > 3)
        return fail_with_code(result, -1);
    const std::u16string written = argument_text_or_empty(argument_count, arguments, 0);
    const std::u16string tags(tag_list_within_limit(written));
    if (tags.empty() && !written.empty())
        return fail_with_code(result, -2);
    const std::u16string comment =
        cut_alarm_text(argument_text_or_empty(argument_count, arguments, 1));
    const std::u16string type =
        cut_alarm_text(argument_text_or_empty(argument_count, arguments, 2));
    const bool all_alarms = tags.empty() || platform::equal_ignoring_case(tags, u"Alarm");
    if (!all_alarms && !every_name_is_a_tag(tags))
        return fail_with_code(result, -2);
    set_integer_result(result, ALAckAlarms(tags.c_str(), type.c_str(), comment.c_str(), u"", u""));
}

void BuiltinGetAlarmCount(CMathValue* result, int, CMathValue**) {
    set_integer_result(result, ALGetListAlarmSize());
}

void BuiltinGetAlarmInfo(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2))
        return fail_with_code(result, -2);
    // The argument records belong to this call: read without RuntimeLock, which the copy
    // of the alarm takes once for itself.
    const CAlarmItem* alarm = ALGetAlarmItemSafe(argument_integer(*arguments[0]));
    if (alarm == nullptr)
        return fail_with_code(result, -2);
    set_alarm_field(result, *alarm, argument_integer(*arguments[1]));
}

void BuiltinSaveAlarmFile(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    const CMathValue* mode_argument = optional_argument(argument_count, arguments, 0);
    const int mode = mode_argument != nullptr ? MTGetInteger(mode_argument) : 1;
    const CMathValue* path_argument = optional_argument(argument_count, arguments, 1);
    // The mode and the path change together under RuntimeLock, so the alarm program
    // never reads a mode with the path of another request.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    std::u16string path = AlarmsRuntime().m_saveAlarmFileRequest.path;
    if (mode == 2) {
        if (path_argument == nullptr || !is_text(*path_argument))
            set_integer_result(result, 1);
        else if (text_argument(*path_argument).empty())
            set_integer_result(result, 2);
        else
            path = text_argument(*path_argument);
    }
    SetSaveAlarmFileRequest(mode, path);
}
