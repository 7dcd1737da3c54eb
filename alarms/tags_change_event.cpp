// The event settings' side of the tag database and the write road (the seams of
// tags/database_open_seams.h and tags/tag_write_seams.h): "event.evt" read when the
// database opens and saved when it closes, and the "Tags Change" event of a watched
// element's value, quality or time-stamp change.
#include "alarms/alarms_runtime.h"
#include "alarms/event_seams.h"
#include "alarms/event_settings.h"

#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "tags/database_open_seams.h"
#include "tags/tag_fields.h"
#include "tags/tag_value.h"
#include "tags/tag_write_seams.h"
#include "tags/write_steps.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr int longest_info_text = 1024;
constexpr int longest_message_text = 1024;

std::u16string reference_text(const CVar& var) {
    char16_t buffer[longest_info_text + 1] = {};
    DBGetVarName(&var, buffer, longest_info_text + 1);
    return buffer;
}

// The record's message with its {expression} fields expanded (no blank filling), as
// the write's own thread sees the tags now.
std::u16string expanded_message(const CEventTagRecord& record) {
    char16_t buffer[longest_message_text + 1] = {};
    const int field_marks =
        GetVoxtaneApp().m_startupOptions.enable_alarm_event_translation_expr_delimiters;
    VXExecuteStringExt2(record.Message.c_str(), buffer, longest_message_text, 1, 0, 0, -1, nullptr,
                        0, -1, field_marks);
    return buffer;
}

int32_t integer_of(const void* value) {
    return value != nullptr ? *static_cast<const int32_t*>(value) : 0;
}
double real_of(const void* value) {
    return value != nullptr ? *static_cast<const double*>(value) : 0.0;
}
const char16_t* text_of(const void* value) {
    return value != nullptr ? static_cast<const char16_t*>(value) : u"";
}

// The element's value after the write, for the dead-band test; false for a boolean or
// text element, which raises its event on every change.
bool numeric_value_now(const CTagsChangeEvent& change, double& value) {
    if (change.field_code == 0) {
        const CTagValue& cell = *change.cell;
        if (cell.Type() == tag_type_integer)
            value = cell.integer_value();
        else if (cell.Type() == tag_type_real)
            value = cell.real_value();
        else
            return false;
        return true;
    }
    const int type = VXTypeVar(change.var);
    if (type == tag_type_integer)
        value = VXReadInt(change.var);
    else if (type == tag_type_real)
        VXReadDouble(change.var, &value);
    else
        return false;
    return true;
}

bool within_dead_band(double now, const CEventTagRecord& record) {
    return std::fabs(now - record.LastValue) < record.DeadBand;
}

// Value, Prev_Value and the record's last value by the type of the written value.
void fill_value_change(const CTagsChangeEvent& change, CEventTagRecord& record,
                       CEventInformation& event) {
    switch (change.input_type) {
    case write_input_boolean:
    case write_input_integer: {
        const int32_t written = integer_of(change.value);
        event.Value = platform::Format(u"%ld", written);
        event.Prev_Value = platform::Format(u"%ld", platform::real_to_int32(record.LastValue));
        record.LastValue = written;
        break;
    }
    case write_input_real: {
        const double written = real_of(change.value);
        event.Value = platform::Format(u"%f", written);
        event.Prev_Value = platform::Format(u"%f", record.LastValue);
        record.LastValue = written;
        break;
    }
    default: {
        const char16_t* written = text_of(change.value);
        event.Value = written;
        event.Prev_Value = record.LastText;
        record.LastText = written;
        record.LastValue = platform::text_to_double(written);
        break;
    }
    }
}

// Whether the record's dead band lets the change through. A quality change compares the
// new quality with the last one logged (the value would mix units with it); a time-stamp
// change always passes, and so does a value change of a boolean or text element.
bool passes_dead_band(const CTagsChangeEvent& change, const CEventTagRecord& record) {
    if (change.time == nullptr)
        return !within_dead_band(integer_of(change.value), record);
    if (change.value == nullptr)
        return true;
    double now = 0.0;
    return !numeric_value_now(change, now) || !within_dead_band(now, record);
}

// The event of a change that passed the dead band; the record's last value follows.
void fill_event(const CTagsChangeEvent& change, CEventTagRecord& record, CEventInformation& event) {
    event.Type = static_cast<int16_t>(event_type_tags_change);
    if (change.time == nullptr) {
        const int32_t quality = integer_of(change.value);
        event.Value = platform::Format(u"%d", quality);
        record.LastValue = quality;
        record.LastText = platform::Format(u"%d", quality).c_str();
    } else if (change.value == nullptr) {
        event.Time = *change.time;
    } else {
        fill_value_change(change, record, event);
        event.Time = *change.time;
    }
    event.Info = reference_text(*change.var);
    event.Message = expanded_message(record);
}

} // namespace

void GenerateTagsChangeEvent(const CTagsChangeEvent& change) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    const CPELEventSettings& settings = AlarmsRuntime().m_eventSettings;
    if (change.cell == nullptr || change.var == nullptr || settings.Enabled == 0 ||
        settings.TagsChangeEnabled == 0)
        return;
    CEventTagRecord* record = FindEventTagRecord(change.cell->event_link, change.field_code);
    if (record == nullptr)
        return;
    if (!passes_dead_band(change, *record))
        return;
    CEventInformation event;
    fill_event(change, *record, event);
    EVGenerateEvent(&event);
}

int LoadEventSettings() {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    return AlarmsRuntime().m_eventSettings.Load();
}

void SaveEventSettingsWhenModified() {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CPELEventSettings& settings = AlarmsRuntime().m_eventSettings;
    if (settings.Modified != 0)
        settings.Save();
}
