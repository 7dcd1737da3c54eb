// ReadTagField: every tag field rendered as text.
#include "tags/tag_field_seams.h"

#include "alarms/alarm_type_record.h"
#include "alarms/alr_info.h"
#include "exports/vx.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "tags/msg_list.h"
#include "tags/tag_base.h"
#include "tags/tag_field_values.h"
#include "tags/tag_fields.h"
#include "tags/tag_integration.h"
#include "tags/tag_seams.h"
#include "tags/unit_table.h"
#include "tags/var_reference.h"
#include "tags/vox_database.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr int subscription_value_message = 1434;

// State of one ReadTagField call, handed from reader to reader. It only refers to the caller's
// variable, database and resolved element, so it must not outlive that call; `text` starts empty
// and stays so for a field that has nothing to show.
struct CFieldRead {
    const CVar& var;
    CVoxDatabase& database;
    CResolvedElement& element;
    std::u16string text;
};

std::u16string flag_text(bool on) {
    return on ? u"1" : u"0";
}

// The reference without its field, an index tag replaced by the element it reached.
CVar element_reference(const CVar& var) {
    CVar copy = var;
    copy.field = 0;
    // A positive index names an index tag, a negative one is a fixed element. If the index tag
    // currently selects element 5, the copy carries -5 and no longer follows the tag.
    if (copy.index > 0)
        copy.index = static_cast<int16_t>(-GetElementIndex(var));
    return copy;
}

std::u16string time_stamp_text(const FILETIME& stamp) {
    uint32_t remainder = 0;
    // The whole seconds go through local time, while the fraction stays in `remainder` as
    // 100-nanosecond units. Dividing by 10000 gives milliseconds: 1234567 prints as 123.
    const time_t seconds =
        static_cast<time_t>(platform::filetime_to_unix_seconds(stamp, &remainder));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    char16_t date[16] = {};
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
    VXGetDateFormated(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, date, 16);
    return platform::Format(u"%s %02u:%02u:%02u.%03u", date, local.tm_hour, local.tm_min,
                            local.tm_sec, remainder / 10000);
}

// One matching template among the cell's subscriptions is enough; a cell without a subscription
// list answers false.
bool sends_every_state(const CTagValue& cell) {
    if (cell.subscriptions == nullptr)
        return false;
    const auto& templates = cell.subscriptions->Templates();
    return std::any_of(templates.begin(), templates.end(), [](const CVoxMessage* message) {
        return message->id == subscription_value_message;
    });
}

// Returns true on every path: a missing alarm or limit gives empty text, not a failed read.
bool read_alarm_field(CFieldRead& read, int code) {
    const CTagValue& cell = *read.element.cell;
    const CAlrInfo* info = cell.alarm_info;
    // Limits are looked up through the cell, so they come before the test for a missing
    // `alarm_info`.
    if (code >= field_hi_hi_limit && code <= field_dev_m_limit) {
        if (const CAlrTypeRecord* record = LimitRecord(cell, code))
            read.text = FieldReal(record->limit);
        return true;
    }
    if (code == field_dev_setpoint) {
        char16_t text[80] = {};
        if (info != nullptr)
            VXGetAlrDeviationSetpoint(read.element.cell, text, 80);
        read.text = text;
        return true;
    }
    // Everything below reads the alarm's own state, so an element without one leaves the text
    // empty here.
    if (info == nullptr)
        return true;
    // One flag serves both fields by comparison. With the alarm acknowledged, field_ack gives 1
    // and field_un_ack gives 0; otherwise the two swap.
    if (code == field_ack || code == field_un_ack)
        read.text =
            flag_text(((info->flags & CAlrInfo::acknowledged_flag) != 0) == (code == field_ack));
    else if (code == field_alr_disable)
        read.text = flag_text((info->flags & CAlrInfo::disabled_flag) != 0);
    else if (code == field_alr_status)
        read.text = platform::Format(u"%d", info->flags & 0xFF);
    else if (code >= field_hi_hi && code <= field_dev_m)
        read.text = flag_text((info->flags >> (code - field_hi_hi)) & 1);
    else if (code == field_alr_off_value)
        read.text = info->off_value;
    else if (code == field_alr_on_value)
        read.text = info->on_value;
    else if (code == field_alr_ack_value)
        read.text = info->ack_value;
    return true;
}

// The element's reference as text, without its field; false when it has none.
bool element_name(CFieldRead& read, std::u16string& name) {
    // Built from the resolved element's reference, so a name reached through an index tag shows
    // the element number in place of the tag.
    return FormatVarText(element_reference(read.element.var), read.database, name);
}

// The communication reference of the element with its macros expanded; false when
// the element has none.
bool comm_url(CFieldRead& read, std::u16string& url) {
    // The index is fixed first, so the lookup and the index macro below work on the same element.
    const CVar copy = element_reference(read.element.var);
    TAGBASE* header = nullptr;
    CTagValue* cell = nullptr;
    if (!FindVar(copy, true, &header, &cell) || header == nullptr)
        return false;
    const char16_t* reference = header->settings.comm_reference.GetString();
    url = reference != nullptr ? reference : u"";
    // The cut applies to the stored reference, before the macros are expanded; the expanded text
    // may be longer.
    if (url.size() > CTagSettings::comm_reference_length)
        url.resize(CTagSettings::comm_reference_length);
    if (url.empty())
        return false;
    ExpandIndexMacro(url, GetElementIndex(copy));
    ExpandRangeMacros(url);
    return true;
}

// The tag name's part before its first "." when the integration library knows it as a
// device, else the empty text.
std::u16string device_prefix(const std::u16string& prefix) {
    CTagIntegrationInterface* integration = GetTagIntegrationInstance();
    // Without an integration library no prefix counts as a device, and the field reads as empty
    // text.
    if (integration == nullptr || integration->IsDevice(prefix.c_str(), 0) != 1)
        return {};
    return prefix;
}

// Name, MemberName and the communication fields; false when they find nothing.
bool read_reference_field(CFieldRead& read, int code) {
    // A false result makes ReadTagField return 0, unlike an empty text, which still counts as a
    // successful read.
    std::u16string text;
    if (code == field_name || code == field_member_name || code == field_device) {
        if (!element_name(read, text))
            return false;
        // Only the first dot splits the name: "Tank.Level" gives member name "Level" and device
        // candidate "Tank". With no dot both fields stay empty and the read still succeeds.
        const size_t dot = text.find(u'.');
        if (code == field_name)
            read.text = text;
        else if (code == field_member_name)
            read.text = dot == std::u16string::npos || dot == 0 ? u"" : text.substr(dot + 1);
        else if (dot != std::u16string::npos)
            read.text = device_prefix(text.substr(0, dot));
        return true;
    }
    if (!comm_url(read, text))
        return false;
    if (code == field_comm_url) {
        read.text = text;
        return true;
    }
    // The expanded reference is parsed once and the code picks the part wanted: kind, item or, for
    // the code left over, the original tag.
    const TagIntegrationRef reference(text.c_str());
    if (code == field_comm_type)
        read.text = platform::Format(u"%d", reference.kind);
    else if (code == field_address)
        read.text = reference.item.GetString();
    else
        read.text = reference.original_tag.GetString();
    return true;
}

// Value and limits go through the same conversion, raw / divisor + addend, so they stay
// comparable. With divisor 10 and addend 5, a raw 200 shows as 25 and a raw minimum of 0 as 5.
void read_display_field(CFieldRead& read, int code) {
    const TAGBASE& header = *read.element.header;
    double divisor = 1.0;
    double addend = 0.0;
    DisplayScaling(header, divisor, addend);
    const CUnitInfo info = DisplayUnitOf(header);
    switch (code) {
    case field_display_unit:
        read.text = info.unit;
        break;
    case field_unit_div:
        read.text = FieldReal(divisor);
        break;
    case field_unit_add:
        read.text = FieldReal(addend);
        break;
    case field_display_min:
        read.text = FieldReal(addend + header.settings.minimum / divisor);
        break;
    case field_display_max:
        read.text = FieldReal(addend + header.settings.maximum / divisor);
        break;
    default:
        read.text = FieldReal(GetValueAsReal(*read.element.cell) / divisor + addend);
    }
}

// Sorts the code by ranges first and by single fields afterwards. The range tests and the
// subtractions from a first code rely on the field codes being consecutive, so a new code must not
// be placed inside a range that belongs to another reader.
bool read_field(CFieldRead& read, int code) {
    const TAGBASE& header = *read.element.header;
    const CTagValue& cell = *read.element.cell;
    if ((code >= field_hi_hi_limit && code <= field_dev_setpoint) ||
        (code >= field_ack && code <= field_dev_m) ||
        (code >= field_alr_off_value && code <= field_un_ack))
        return read_alarm_field(read, code);
    if (code >= field_b0 && code <= field_b31) {
        // The bit number is the distance from field_b0, so field_b0 reads bit 0 and field_b31 bit
        // 31.
        read.text = flag_text(GetValueBit(cell, code - field_b0) != 0);
        return true;
    }
    if (code >= field_display_unit && code <= field_display_value) {
        read_display_field(read, code);
        return true;
    }
    if (code == field_name || code == field_member_name ||
        (code >= field_original_tag && code <= field_comm_url))
        return read_reference_field(read, code);
    switch (code) {
    case field_size:
        // Prints N for an array with elements 0 to N, and 0 for a scalar.
        read.text = platform::Format(u"%d", header.ArraySize());
        break;
    case field_description:
        // Looked up by tag number, so all elements of an array give the same description.
        read.text = read.database.GetDescription(read.element.var.tag);
        break;
    case field_min:
        read.text = FieldReal(header.settings.minimum);
        break;
    case field_max:
        read.text = FieldReal(header.settings.maximum);
        break;
    case field_unit:
        read.text = header.settings.unit;
        break;
    case field_quality:
        // A blocked element reports quality 0 whatever its cell holds; the stored quality is not
        // changed.
        read.text = platform::Format(
            u"%u", (cell.state_flags & CTagValue::blocked_flag) != 0 ? 0u : cell.quality);
        break;
    case field_time_stamp:
        read.text = time_stamp_text(cell.time_stamp);
        break;
    case field_blocked:
        read.text = flag_text((cell.state_flags & CTagValue::blocked_flag) != 0);
        break;
    case field_index:
        read.text = platform::Format(u"%d", GetElementIndex(read.element.var));
        break;
    case field_send_every_state:
        read.text = flag_text(sends_every_state(cell));
        break;
    case field_used:
        read.text = flag_text((cell.state_flags & CTagValue::used_flag) != 0);
        break;
    // A code without a reader here leaves the text empty and still counts as read.
    default:
        break;
    }
    return true;
}

} // namespace

// Returns 0 when the element does not resolve or a reference field finds nothing, else 1, even if
// the text is empty.
int ReadTagField(const CVar& var, char16_t* out, CVoxDatabase& database, int code, int size) {
    CResolvedElement element;
    if (!ResolveElement(var, database, element))
        return 0;
    // The element is resolved before this test, so a call without a buffer can be used to ask
    // whether the reference exists.
    if (out == nullptr || size <= 0)
        return 1;
    // Emptied before anything else can fail, so from here on the caller holds a terminated text
    // even when the result is 0.
    out[0] = 0;
    CFieldRead read{var, database, element, {}};
    if (code < 1 || code > tag_field_count)
        return 1;
    if (!read_field(read, code))
        return 0;
    // `size` includes the closing zero: with size 4, "12345" is cut to "123". The cut is not
    // reported to the caller.
    const size_t length = std::min(read.text.size(), static_cast<size_t>(size - 1));
    std::copy_n(read.text.begin(), length, out);
    out[length] = 0;
    return 1;
}
