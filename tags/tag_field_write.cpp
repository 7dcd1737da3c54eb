// WriteTagField: every writable tag field set from text, with what some writes tell
// the alarm program.
#include "tags/tag_write_seams.h"

#include "alarms/alarm_type_record.h"
#include "alarms/alr_info.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/trace.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/field_alarm_notices.h"
#include "tags/tag_base.h"
#include "tags/tag_field_values.h"
#include "tags/tag_fields.h"
#include "tags/tag_write.h"
#include "tags/var_reference.h"
#include "tags/vox_database.h"

#include <ctime>
#include <optional>

namespace {

// Sets one field of one element from text: the reference is resolved, the code picks a writer, and
// the writer compares the new content with the old before or while storing it. The writers share
// one CFieldWrite, whose changed member is the caller's flag; they set it but do not clear it, so
// it has to come in as false. Limits, alarm fields, settings and the description are stored
// directly. Bits, display fields, quality and time stamp go out again through the general write
// functions under the given sender. Some alarm-related writes also notify the alarm program.
constexpr unsigned short limit_check_company = 80;

// One field write. The writes a field makes of the element's value, range, quality or
// time stamp go as `sender`, the field's own writer: they announce it, run its event
// scripts and are allowed what it is allowed.
struct CFieldWrite {
    const CVar& var;
    // A view of the caller's text, valid only while the write runs.
    std::u16string_view text;
    CVoxDatabase& database;
    CResolvedElement& element;
    bool& changed;
    int sender;
};

// The fraction is cut off, so "3.9" gives 3.
int text_integer(std::u16string_view text) {
    return static_cast<int>(platform::text_to_double(platform::trim_wide_space(text)));
}

// Only the whole part counts: "2" is true, "0.5" is false.
bool text_flag(std::u16string_view text) {
    return text_integer(text) != 0;
}

// Field 0 addresses the value itself. Bit and display writes use it so that the inner write does
// not come back to the same field.
CVar with_field(const CVar& var, int field) {
    CVar copy = var;
    copy.field = static_cast<uint8_t>(field);
    return copy;
}

void set_bit(uint16_t& flags, uint16_t bit, bool on) {
    flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit);
}

// The limit of the cell's alarm type of field `code`, if it has one.
std::optional<double> limit_of(const CTagValue& cell, int code) {
    const CAlrTypeRecord* record = LimitRecord(cell, code);
    return record != nullptr ? std::optional<double>(record->limit) : std::nullopt;
}

// The ordering of HiHi > Hi > Lo > LoLo that a new limit must keep, strictly.
bool limit_in_order(const CTagValue& cell, int code, double value) {
    const auto hi_hi = limit_of(cell, field_hi_hi_limit);
    const auto hi = limit_of(cell, field_hi_limit);
    const auto lo = limit_of(cell, field_lo_limit);
    const auto lo_lo = limit_of(cell, field_lo_lo_limit);
    // Despite its name it gives a when present and otherwise b, for either side. Nested calls
    // therefore find the nearest limit that the cell really has.
    const auto below = [](std::optional<double> a, std::optional<double> b) { return a ? a : b; };
    switch (code) {
    case field_hi_hi_limit: {
        // With no Hi, a Lo of 20 and a LoLo of 10 the bound is 20: 21 is accepted, 20 is refused.
        const auto bound = below(hi, below(lo, lo_lo));
        return !bound || value > *bound;
    }
    case field_hi_limit: {
        const auto bound = below(lo, lo_lo);
        return (!bound || value > *bound) && (!hi_hi || value < *hi_hi);
    }
    case field_lo_limit: {
        const auto bound = below(hi, hi_hi);
        // With LoLo 10, no Hi and HiHi 90, a new Lo must lie between 10 and 90, both ends
        // excluded.
        return (!lo_lo || value > *lo_lo) && (!bound || value < *bound);
    }
    case field_lo_lo_limit: {
        const auto bound = below(lo, below(hi, hi_hi));
        return !bound || value < *bound;
    }
    // The rate and deviation limits have no place in the order, so they pass unchecked.
    default:
        return true;
    }
}

void write_limit(CFieldWrite& write, int code) {
    const double value = platform::text_to_double(platform::trim_wide_space(write.text));
    CAlrTypeRecord* record = LimitRecord(*write.element.cell, code);
    // A cell without this alarm type and a limit that already has the value both end here, without
    // a notice.
    if (record == nullptr || record->limit == value)
        return;
    write.changed = true;
    // The order of the limits is enforced for this one company ID only; elsewhere the new limit is
    // stored as it comes.
    if (VXGetCompanyID() != limit_check_company ||
        limit_in_order(*write.element.cell, code, value)) {
        record->limit = value;
    } else {
        std::u16string name;
        FormatVarText(write.var, write.database, name);
        if (name.size() > 1024)
            name.resize(1024);
        RuntimeTrace(
            platform::Format(u"Input Out Of Range, Tag:%s  Value:%f", name.c_str(), value));
    }
    // The rate limit is the only one of these fields whose write sends no notice.
    if (code != field_rate_limit)
        SendAlarmNotice(write.element.var);
}

// The buffer needs room for value_text_length characters and the terminator. Longer text is cut
// before the comparison, so a text that differs only behind the cut counts as unchanged.
void write_alarm_text(CFieldWrite& write, char16_t* stored) {
    const std::u16string_view text = write.text.substr(0, CAlrInfo::value_text_length);
    if (std::u16string_view(stored) != text)
        write.changed = true;
    std::copy(text.begin(), text.end(), stored);
    stored[text.size()] = 0;
}

// Serves both Ack and UnAck; the caller inverts the flag for UnAck, so acknowledged has the same
// meaning here for both.
void write_acknowledge(CFieldWrite& write, CAlrInfo& info, bool acknowledged) {
    const bool was = (info.flags & CAlrInfo::acknowledged_flag) != 0;
    if (was != acknowledged)
        write.changed = true;
    set_bit(info.flags, CAlrInfo::acknowledged_flag, acknowledged);
    constexpr uint8_t no_acknowledge_notice_flag = 0x2;
    // Only the step from acknowledged to unacknowledged is posted, and a reference carrying the
    // 0x2 flag suppresses even that.
    if (was && !acknowledged && (write.var.flags & no_acknowledge_notice_flag) == 0)
        PostToAlarmProgram(alarm_acknowledge_cleared, write.element.var);
}

void write_alarm_disable(CFieldWrite& write, CAlrInfo& info) {
    const bool disable = text_flag(write.text);
    const bool differs = ((info.flags & CAlrInfo::disabled_flag) != 0) != disable;
    if (differs)
        write.changed = true;
    RuntimeTrace(u"Disable");
    set_bit(info.flags, CAlrInfo::disabled_flag, disable);
    char16_t verify[16] = {};
    APGetStr(u"Options", u"VerifyDis", u"0", verify, 16);
    // Repeating the present state normally ends here. A nonzero VerifyDis lets the repeated write
    // go on, so that the message can be posted again.
    if (!differs && text_integer(verify) == 0)
        return;
    // Each direction has its own option, and both default to 0, so without configuration the flag
    // changes and nothing is posted.
    if (disable && APGetInt(u"Options", u"RemoveOnAlarmDisable", 0) != 0) {
        RuntimeTrace(u"Sent disable");
        PostToAlarmProgram(alarm_disabled_message, write.element.var);
    } else if (!disable && APGetInt(u"Options", u"InsertOnAlarmEnable", 0) != 0) {
        RuntimeTrace(u"Sent Enable");
        PostToAlarmProgram(alarm_enabled_message, write.element.var);
    }
}

void write_alarm_field(CFieldWrite& write, int code) {
    // Without alarm info the write is dropped, yet WriteTagField still returns true because the
    // reference did resolve.
    CAlrInfo* info = write.element.cell->alarm_info;
    if (info == nullptr)
        return;
    switch (code) {
    case field_ack:
        write_acknowledge(write, *info, text_flag(write.text));
        break;
    case field_un_ack:
        write_acknowledge(write, *info, !text_flag(write.text));
        break;
    case field_alr_disable:
        write_alarm_disable(write, *info);
        break;
    case field_alr_status: {
        // Only the low byte is taken from the text, so 259 is stored as 3; the high byte of the
        // flags keeps its other bits.
        const uint16_t state = static_cast<uint16_t>(text_integer(write.text) & 0xFF);
        if ((info->flags & 0xFF) != state)
            write.changed = true;
        info->flags = static_cast<uint16_t>((info->flags & 0xFF00u) | state);
        break;
    }
    case field_alr_off_value:
        write_alarm_text(write, info->off_value);
        break;
    case field_alr_on_value:
        write_alarm_text(write, info->on_value);
        break;
    case field_alr_ack_value:
        write_alarm_text(write, info->ack_value);
        break;
    default:
        break;
    }
}

void write_blocked(CFieldWrite& write) {
    // A reference into the cell, so the assignment below takes effect at once, before the message
    // is posted.
    uint32_t& flags = write.element.cell->state_flags;
    const bool blocked = text_flag(write.text);
    if (((flags & CTagValue::blocked_flag) != 0) != blocked)
        write.changed = true;
    flags = blocked ? flags | CTagValue::blocked_flag : flags & ~CTagValue::blocked_flag;
    // Tests the shared flag and not a local comparison, so it relies on the caller handing in
    // false.
    if (write.changed)
        PostToAlarmProgram(blocked ? alarm_blocked_message : alarm_unblocked_message,
                           write.element.var);
}

// Whether the element's value differs from what it was before an inner value write: a
// write the value road refuses changes nothing and so reports no change.
bool value_changed_by(CFieldWrite& write, const std::function<void()>& inner_write) {
    // Bound by reference on purpose: after the inner write the same name reads the new value,
    // while the copies below hold the old one.
    const CTagValue& cell = *write.element.cell;
    // The text is copied into its own string, since the inner write may replace the characters it
    // came from.
    const std::u16string before(cell.Type() == tag_type_text ? cell.text_value() : u"");
    const int32_t before_word = cell.integer_value();
    const double before_real = cell.real_value();
    inner_write();
    if (cell.Type() == tag_type_text)
        return cell.text_value() != before;
    return cell.Type() == tag_type_real ? cell.real_value() != before_real
                                        : cell.integer_value() != before_word;
}

void write_value_bit(CFieldWrite& write, int bit) {
    const bool on = text_flag(write.text);
    // A bit that already stands as wanted causes no inner write, and so none of the announcements
    // or scripts that go with one.
    if ((GetValueBit(*write.element.cell, bit) != 0) == on)
        return;
    uint32_t word = static_cast<uint32_t>(GetValueAsBitWord(*write.element.cell));
    // With value 5, setting bit 1 gives 7 and clearing bit 0 gives 4. The whole word is written
    // back, so for a real the fraction is dropped.
    word = on ? word | (1u << bit) : word & ~(1u << bit);
    const CVar target = with_field(write.var, 0);
    if (value_changed_by(write,
                         [&] { VXWriteInt(&target, static_cast<int32_t>(word), write.sender); }))
        write.changed = true;
}

void write_display_field(CFieldWrite& write, int code) {
    const TAGBASE& header = *write.element.header;
    double divisor = 1.0;
    double addend = 0.0;
    DisplayScaling(header, divisor, addend);
    const double raw = code == field_display_min   ? header.settings.minimum
                       : code == field_display_max ? header.settings.maximum
                                                   : GetValueAsReal(*write.element.cell);
    const double wanted = platform::text_to_double(platform::trim_wide_space(write.text));
    // Both sides are compared as "%e" text, which has six decimals, so rounding in the scaling
    // does not count as a change: 1.0000001 and 1.0 are equal here.
    if (platform::equal_ignoring_case(platform::Format(u"%e", raw / divisor + addend),
                                      platform::Format(u"%e", wanted)))
        return;
    const int field = code == field_display_min   ? field_min
                      : code == field_display_max ? field_max
                                                  : 0;
    const CVar target = with_field(write.var, field);
    // Inverts the display formula raw / divisor + addend. With divisor 10 and addend 5, a raw 200
    // shows as 25, and writing 30 gives (30 - 5) * 10 = 250.
    const double value = (wanted - addend) * divisor;
    // A range write is reported without a before-and-after check, because value_changed_by looks
    // only at the cell's value and would not see a new minimum or maximum.
    if (field != 0) {
        write.changed = true;
        VXWriteDouble(&target, value, write.sender);
    } else if (value_changed_by(write, [&] { VXWriteDouble(&target, value, write.sender); })) {
        write.changed = true;
    }
}

void write_settings_field(CFieldWrite& write, int code) {
    CTagSettings& settings = *write.element.header->SettingsReference();
    if (code == field_unit) {
        // Cut to the stored length before the comparison, so that an overlong unit written twice
        // is a change only once.
        const std::u16string_view unit = write.text.substr(0, CTagSettings::unit_length);
        if (std::u16string_view(settings.unit) != unit)
            write.changed = true;
        settings.SetUnit(unit);
        return;
    }
    // Any code other than field_min means the maximum here; write_field sends only min, max and
    // unit.
    double& stored = code == field_min ? settings.minimum : settings.maximum;
    const double value = platform::text_to_double(platform::trim_wide_space(write.text));
    if (stored != value)
        write.changed = true;
    stored = value;
}

// "date hh:mm:ss.mmm" in the configured date form, taken as local time.
void write_time_stamp(CFieldWrite& write) {
    const std::u16string text(write.text);
    // A ten-character date, one separator and "hh:mm:ss" make 19 characters. Shorter text is
    // ignored, which also keeps the fixed positions below inside the string.
    if (text.size() < 19)
        return;
    int day = 0;
    int month = 0;
    int year = 0;
    VXGetDateInFormat(text.c_str(), &day, &month, &year);
    const auto number = [&](size_t from, size_t count) {
        return text_integer(std::u16string_view(text).substr(from, count));
    };
    std::tm local{};
    local.tm_mday = day;
    // The tm structure counts months from 0 and years from 1900.
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    local.tm_hour = number(11, 2);
    local.tm_min = number(14, 2);
    local.tm_sec = number(17, 2);
    // A negative value lets mktime decide whether daylight saving time applies to that date.
    local.tm_isdst = -1;
    // Position 19 is the separator. The digits behind it are a count of milliseconds and not a
    // decimal fraction, so ".5" means 5 ms, not 500.
    const int milliseconds = text.size() > 20 ? number(20, 10) : 0;
    const time_t seconds = mktime(&local);
    // mktime gives -1 for a time it cannot represent; the stamp then stays as it was.
    if (seconds == static_cast<time_t>(-1))
        return;
    const FILETIME stamp = platform::unix_time_to_filetime(seconds, milliseconds * 1000000LL);
    SetElementTimeStamp(with_field(write.element.var, 0), stamp, true, false, write.sender);
}

void write_quality(CFieldWrite& write) {
    // Only 16 bits are kept, so the comparison below sees the same number that is stored.
    const uint16_t quality = static_cast<uint16_t>(text_integer(write.text));
    if (write.element.cell->quality != quality)
        write.changed = true;
    SetElementQuality(with_field(write.element.var, 0), quality, true, false, write.sender);
}

void write_field(CFieldWrite& write, int code) {
    // The range tests rely on the code order in TagFieldCode. A code added inside a range goes to
    // that range's writer without any change here.
    if (code >= field_hi_hi_limit && code <= field_dev_m_limit)
        return write_limit(write, code);
    if ((code >= field_ack && code <= field_alr_status) ||
        (code >= field_alr_off_value && code <= field_un_ack))
        return write_alarm_field(write, code);
    // The bit number is the distance from field_b0: B31 has code 57, and 57 - 26 is 31.
    if (code >= field_b0 && code <= field_b31)
        return write_value_bit(write, code - field_b0);
    if (code >= field_display_min && code <= field_display_value)
        return write_display_field(write, code);
    switch (code) {
    case field_description: {
        // The description is kept by tag number, so writing it through one element changes it for
        // the whole tag.
        const int tag = write.element.var.tag;
        if (write.database.GetDescription(tag) != write.text)
            write.changed = true;
        write.database.SetDescription(tag, write.text);
        break;
    }
    case field_min:
    case field_max:
    case field_unit:
        return write_settings_field(write, code);
    case field_quality:
        return write_quality(write);
    case field_time_stamp:
        return write_time_stamp(write);
    case field_blocked:
        return write_blocked(write);
    default:
        break; // the other fields are read only
    }
}

} // namespace

// The result tells only whether the reference resolved. A read-only field or a refused value also
// gives true, so callers learn of an actual change through changed.
bool WriteTagField(const CVar& var, std::u16string_view text, CVoxDatabase& database, int code,
                   bool& changed, int sender) {
    CResolvedElement element;
    if (!ResolveElement(var, database, element))
        return false;
    CFieldWrite write{var, text, database, element, changed, sender};
    write_field(write, code);
    return true;
}
