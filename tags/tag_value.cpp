// The settings record and the value cell of the tag value store (see tag_value.h).
#include "tags/tag_value.h"

#include "alarms/alarm_type_record.h"
#include "exports/vx.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/msg_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

// Implements the copying of tag settings and the cell that holds one tag value with its alarm
// configuration. The cell keeps numbers and text in the same value_ member; its type and
// text_length_ together tell which form is stored and whether a heap block must be freed. For that
// reason type changes and new texts first pass through release_text, while numbers are written
// directly. The alarm configuration is owned by the cell, freed through ReleaseAlarmInfo and
// duplicated with its type records by CopyAlarmInfo.
CTagSettings& CTagSettings::operator=(const CTagSettings& other) {
    if (this == &other)
        return *this;
    // Only the lower 16 bits are taken over; the upper half stays with the target. 0x00050001
    // assigned from 0xFFFF0002 becomes 0x00050002.
    flags = (flags & ~0xFFFFu) | (other.flags & 0xFFFFu);
    minimum = other.minimum;
    maximum = other.maximum;
    dead_band = other.dead_band;
    std::copy(std::begin(other.unit), std::end(other.unit), std::begin(unit));
    startup_parameter = other.startup_parameter.GetString();
    comm_reference = other.comm_reference.GetString();
    return *this;
}

void CTagSettings::SetUnit(std::u16string_view text) {
    const size_t kept = std::min(text.size(), static_cast<size_t>(unit_length));
    // Clearing first removes the rest of a longer unit: "m3" written over "kWh" would otherwise
    // leave "m3h".
    std::fill(std::begin(unit), std::end(unit), u'\0');
    std::copy_n(text.data(), kept, unit);
}

CTagValue::CTagValue() : time_stamp(platform::system_time_as_filetime()) {}

CTagValue::~CTagValue() {
    delete subscriptions;
    release_text();
    ReleaseAlarmInfo();
}

void CTagValue::ReleaseAlarmInfo() {
    if (alarm_info == nullptr)
        return;
    // The records go first, because their pointer and count are stored in the object that
    // VXFreeAlrInfo takes away.
    FreeAlarmTypeRecords(static_cast<CAlrTypeRecord*>(alarm_info->alarm_types),
                         alarm_info->AlarmTypeCount());
    alarm_info->alarm_types = nullptr;
    VXFreeAlrInfo(alarm_info);
    // The null pointer makes a second call harmless, as when the destructor follows an earlier
    // release.
    alarm_info = nullptr;
}

// Must run while the old type and length are still in place, since they alone tell whether value_
// holds a heap block.
void CTagValue::release_text() {
    if (Type() == tag_type_text && text_length_ > inline_text_length)
        std::free(value_.heap_text);
    text_length_ = 0;
    value_ = {};
}

// The value is always lost, even when the type stays the same. Releasing after the type bits had
// changed would leak the block of a long text.
void CTagValue::SetType(int type) {
    release_text();
    state_flags = (state_flags & ~type_mask) | (static_cast<uint32_t>(type) & type_mask);
}

// The view points into the cell and ends with the next change of its text or type.
std::u16string_view CTagValue::text_value() const {
    if (Type() != tag_type_text || text_length_ <= 0)
        return {};
    const char16_t* text =
        text_length_ > inline_text_length ? value_.heap_text : value_.inline_text;
    return std::u16string_view(text, static_cast<size_t>(text_length_));
}

int CTagValue::AsInteger() const {
    switch (Type()) {
    case tag_type_real:
        return platform::real_to_int32(value_.real);
    case tag_type_text:
        return platform::text_to_int(text_value());
    default:
        return value_.integer;
    }
}

// `out` needs maxChars + 1 characters, because the last one is set to zero whatever the length of
// the text. With maxChars 4 the real 2.5 gives "2.50".
void CTagValue::ToText(char16_t* out, int maxChars) const {
    if (out == nullptr || maxChars < 0)
        return;
    std::u16string text;
    switch (Type()) {
    case tag_type_boolean:
    case tag_type_integer:
        text = platform::Format(u"%d", value_.integer);
        break;
    case tag_type_real:
        text = platform::Format(u"%f", value_.real);
        break;
    default:
        text = std::u16string(text_value());
        break;
    }
    const size_t kept = std::min(text.size(), static_cast<size_t>(maxChars));
    std::copy_n(text.data(), kept, out);
    out[kept] = 0;
    out[maxChars] = 0;
}

void CTagValue::SetFromText(const char16_t* text) {
    SetFromText(text == nullptr ? std::u16string_view()
                                : std::u16string_view(text, platform::wide_length(text)));
}

void CTagValue::SetFromText(std::u16string_view text) {
    switch (Type()) {
    case tag_type_boolean:
        // Any number other than zero is stored as 1, negative ones included.
        value_.integer = platform::text_to_int(text) != 0 ? 1 : 0;
        break;
    case tag_type_integer:
        value_.integer = platform::text_to_long(text);
        break;
    case tag_type_real:
        value_.real = platform::text_to_double(text);
        break;
    default:
        store_text(text);
        break;
    }
}

// The text must not be a view of this cell's own value, because release_text discards that before
// the copy.
void CTagValue::store_text(std::u16string_view text) {
    if (text_length_ == 0 && text.empty())
        return;
    release_text();
    // The length is kept in 16 bits, so a text of 40000 characters is cut to 32767.
    const size_t length = std::min(text.size(), static_cast<size_t>(INT16_MAX));
    if (length <= static_cast<size_t>(inline_text_length)) {
        std::copy_n(text.data(), length, value_.inline_text);
        value_.inline_text[length] = 0;
        text_length_ = static_cast<int16_t>(length);
        return;
    }
    auto* block = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    // Without memory the cell is left with an empty text, as release_text has already set the
    // length to 0.
    if (block == nullptr)
        return;
    std::copy_n(text.data(), length, block);
    block[length] = 0;
    value_.heap_text = block;
    text_length_ = static_cast<int16_t>(length);
}

// Takes over type, configuration, quality and time stamp, but not the value: SetType leaves it
// zero or empty. Subscriptions stay with each cell.
void CTagValue::CopyFrom(const CTagValue& other) {
    if (this == &other)
        return;
    // Bits 2 to 17, bits 21 to 31 and the blocked flag come from the other cell; the type is set
    // by SetType, and the remaining bits keep their state here.
    constexpr uint32_t copied_flags = 0x0003FFFCu | blocked_flag | 0xFFE00000u;
    SetType(other.Type());
    state_flags = (state_flags & ~copied_flags) | (other.state_flags & copied_flags);
    event_link = other.event_link;
    retentive_record = other.retentive_record;
    history_real = other.history_real;
    ReleaseAlarmInfo();
    if (other.alarm_info != nullptr)
        alarm_info = CopyAlarmInfo(*other.alarm_info);
    time_stamp = other.time_stamp;
    quality = other.quality;
}

// The copy gets its own block of type records, so both configurations can be released
// independently. Null when no memory is available.
CAlrInfo* CopyAlarmInfo(const CAlrInfo& source) {
    CAlrInfo* copy = VXMallocAlrInfo();
    if (copy == nullptr)
        return nullptr;
    copy->Clear();
    copy->flags = source.flags;
    copy->extra_flags = source.extra_flags;
    copy->first_real = source.first_real;
    copy->second_real = source.second_real;
    copy->deviation_setpoint = source.deviation_setpoint.GetString();
    copy->third_real = source.third_real;
    copy->extra_word = source.extra_word;
    copy->remote_ack = source.remote_ack.GetString();
    std::copy(std::begin(source.off_value), std::end(source.off_value), copy->off_value);
    std::copy(std::begin(source.on_value), std::end(source.on_value), copy->on_value);
    std::copy(std::begin(source.ack_value), std::end(source.ack_value), copy->ack_value);
    const int count = source.AlarmTypeCount();
    const auto* types = static_cast<const CAlrTypeRecord*>(source.alarm_types);
    CAlrTypeRecord* copied = types != nullptr ? AllocateAlarmTypeRecords(count) : nullptr;
    for (int index = 0; copied != nullptr && index < count; ++index) {
        copied[index].flags = types[index].flags;
        copied[index].message = types[index].message.GetString();
        std::copy(std::begin(types[index].selection), std::end(types[index].selection),
                  copied[index].selection);
        copied[index].limit = types[index].limit;
    }
    copy->alarm_types = copied;
    // With no records copied the count must be 0 as well, or a later release would work with a
    // count that has no records behind it.
    if (copied == nullptr)
        copy->flags &= static_cast<uint16_t>(~CAlrInfo::alarm_type_count_mask);
    return copy;
}
