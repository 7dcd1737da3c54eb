// The appliers of the continuation records of the tag lists (see tag_list_records.h).
#include "tags/tag_list_records.h"

#include "alarms/alarm_type_record.h"
#include "exports/al.h"
#include "exports/vx.h"
#include "platform/text.h"
#include "tags/vox_database.h"

#include <algorithm>

namespace {

// Parses the attribute records of a tag list block and writes them into tag headers and value
// cells. The block functions hand a small applier to apply_block, which finds one key after
// another with SplitRecordKey; the applier resolves the key to a header or cell and passes on the
// position behind the key. The record functions then pull their fields through NextRecordField,
// which moves that position along, so the order of the reads is the record format itself. Each
// record starts with a version number, and an unknown one leaves its other fields unread.
constexpr size_t max_field_length = 1025;
constexpr size_t max_key_part_length = 245;
constexpr char16_t escape_before_bar = u'\x02';

int int_field(std::u16string_view text, size_t& position) {
    return platform::text_to_int(NextRecordField(text, position));
}

double real_field(std::u16string_view text, size_t& position) {
    return platform::text_to_double(NextRecordField(text, position));
}

// Cuts the text to `length` characters and ends it with a zero, so `out` needs room for length +
// 1.
void copy_text(std::u16string_view text, char16_t* out, size_t length) {
    const size_t kept = std::min(text.size(), length);
    std::copy_n(text.data(), kept, out);
    out[kept] = 0;
}

// Only the lowest bit of the field counts: 1 and 3 set the flag, 0 and 2 clear it.
void set_bit(uint32_t& flags, uint32_t bit, int value) {
    flags = (value & 1) != 0 ? (flags | bit) : (flags & ~bit);
}

// The header a record addresses: a member header of a class tag, else the tag's own;
// null when the record is to be skipped.
TAGBASE* addressed_header(CVoxDatabase& database, int tag, int index,
                          const std::u16string& member) {
    TAGBASE* header = database.Header(tag);
    if (header == nullptr)
        return nullptr;
    // The data of a class tag sits in its member headers, so a key without a member names nothing
    // that could be changed.
    if (header->IsClass() && member.empty())
        return nullptr;
    // Index 0 is valid for arrays and plain tags alike; a higher index needs an array.
    if (index > 0 && header->ArraySize() == 0)
        return nullptr;
    // For a tag without members the member text of the key is ignored.
    if (!header->HasMembers())
        return header;
    const int number = database.FindMember(tag, member, false);
    return number > 0 ? header->Member(number) : nullptr;
}

// The cell a record addresses, null when it addresses none.
CTagValue* addressed_cell(CVoxDatabase& database, int tag, int index,
                          const std::u16string& member) {
    TAGBASE* header = addressed_header(database, tag, index, member);
    return header != nullptr ? header->Element(index) : nullptr;
}

// Calls `apply` for each complete key of the block. The result is 1 even when the block holds no
// key or every record was skipped; 0 only says that the tag has no header.
template <class Apply>
int apply_block(CVoxDatabase& database, int tag, std::u16string_view block, Apply&& apply) {
    if (database.Header(tag) == nullptr)
        return 0;
    int index = 0;
    std::u16string member;
    for (size_t position = 0;;) {
        position = SplitRecordKey(block, position, index, member);
        if (position == std::u16string_view::npos)
            return 1;
        // The applier moves a copy of the position. The search for the next key goes on right
        // behind this key, so a record that is skipped or read only in part cannot put the
        // following ones out of step.
        size_t fields = position;
        apply(index, member, fields);
    }
}

// A type counts as valid when ALGetTypeName gives it a name that is not empty.
bool valid_alarm_type(int type_bit) {
    char16_t name[32];
    ALGetTypeName(type_bit, name, 32);
    return name[0] != 0;
}

// One alarm-type group; false when it is invalid.
bool read_alarm_type(CAlrTypeRecord& record, int version, std::u16string_view text,
                     size_t& position) {
    const int type_bit = int_field(text, position);
    const uint32_t a = static_cast<uint32_t>(int_field(text, position)) & 0x3u;
    const uint32_t b = static_cast<uint32_t>(int_field(text, position)) & 0xFFFu;
    const uint32_t c = static_cast<uint32_t>(int_field(text, position)) & 0xFFu;
    // Packs four numbers into one word: the type in bits 0-7, a in 8-9, b in 10-21 and c in 22-29.
    // The fields 2, 1, 5, 3 give 0x2 | 0x100 | 0x1400 | 0xC00000 = 0xC01502.
    record.flags = (static_cast<uint32_t>(type_bit) & 0xFFu) | (a << 8) | (b << 10) | (c << 22);
    record.message = NextRecordField(text, position).c_str();
    std::u16string selection = NextRecordField(text, position);
    // Only the part before the first 0x05 is kept, at most 7 characters; without a 0x05 the search
    // returns npos and the whole field is taken.
    copy_text(std::u16string_view(selection).substr(0, selection.find(u'\x05')), record.selection,
              7);
    record.limit = real_field(text, position);
    // Version 4 has one more field per group. It is read and dropped, because otherwise the next
    // group would start one field too early.
    if (version == 4)
        NextRecordField(text, position);
    // b is tested after masking, so a field of 4096 counts as 0 and makes the group invalid.
    return valid_alarm_type(type_bit) && b != 0;
}

void read_alarm_types(CTagDatabaseCounts& counts, CAlrInfo& info, int version,
                      std::u16string_view text, size_t& position) {
    // The count is cut to four bits, so 0 to 15 groups are possible and 16 reads as none.
    const int count = int_field(text, position) & 0xF;
    info.flags = static_cast<uint16_t>((info.flags & ~CAlrInfo::alarm_type_count_mask) |
                                       (count << CAlrInfo::alarm_type_count_shift));
    info.alarm_types = nullptr;
    counts.alarm_info_count += 1;
    if (count == 0)
        return;
    CAlrTypeRecord* records = AllocateAlarmTypeRecords(count);
    counts.alarm_type_count += 1;
    if (records == nullptr) {
        // The count in the flags was set above and must fall back to 0 here, because it is used as
        // the length of alarm_types whenever the records are freed or copied.
        info.flags &= static_cast<uint16_t>(~CAlrInfo::alarm_type_count_mask);
        return;
    }
    bool valid = true;
    for (int index = 0; index < count; ++index)
        valid = read_alarm_type(records[index], version, text, position) && valid;
    if (valid) {
        info.alarm_types = records;
        return;
    }
    // One invalid group discards all groups of the record, while the limits and texts read before
    // them stay in force.
    FreeAlarmTypeRecords(records, count);
    info.flags &= static_cast<uint16_t>(~CAlrInfo::alarm_type_count_mask);
}

// A new alarm configuration for the cell that keeps the run-time state of the old one.
void apply_alarm_to_cell(CTagDatabaseCounts& counts, CTagValue& cell, std::u16string_view text,
                         size_t& position) {
    constexpr uint16_t kept_flags = 0xFF | CAlrInfo::disabled_flag | CAlrInfo::acknowledged_flag;
    // The state to be kept is taken out first, since ReleaseAlarmInfo frees the object that holds
    // it.
    const uint16_t flags = cell.alarm_info != nullptr ? cell.alarm_info->flags & kept_flags : 0;
    const double third_real = cell.alarm_info != nullptr ? cell.alarm_info->third_real : 0.0;
    const int32_t extra_word = cell.alarm_info != nullptr ? cell.alarm_info->extra_word : 0;
    cell.ReleaseAlarmInfo();
    CAlrInfo* info = VXMallocAlrInfo();
    if (info == nullptr)
        return;
    // The new object must be cleared before ApplyAlarmRecord, which changes single bits of its
    // flags and frees the alarm types it finds there.
    info->Clear();
    cell.alarm_info = info;
    ApplyAlarmRecord(counts, *info, text, position);
    // The kept bits win over whatever the record wrote to them; the other bits come from the
    // record.
    info->flags = static_cast<uint16_t>((info->flags & ~kept_flags) | flags);
    info->third_real = third_real;
    info->extra_word = extra_word;
}

} // namespace

// For "<[3].Speed>|" the bracket closes at 3 and the key ends at 10, which gives index 3, member
// "Speed" and the result 12. On npos, index and member keep their former values.
size_t SplitRecordKey(std::u16string_view text, size_t position, int& index,
                      std::u16string& member) {
    const size_t open = text.find(u"<[", position);
    if (open == std::u16string_view::npos)
        return open;
    const size_t close = text.find(u']', open + 2);
    if (close == std::u16string_view::npos)
        return close;
    const size_t end = text.find(u">|", close + 1);
    if (end == std::u16string_view::npos)
        return end;
    index = platform::text_to_int(
        text.substr(open + 2, std::min(close - open - 2, max_key_part_length)));
    member.clear();
    // The bounds test comes first: in "<[0]>|" the key ends right behind the bracket and the
    // member stays empty.
    if (close + 1 < end && text[close + 1] == u'.')
        member = text.substr(close + 2, std::min(end - close - 2, max_key_part_length));
    return end + 2;
}

std::u16string NextRecordField(std::u16string_view text, size_t& position) {
    position = std::min(position, text.size());
    size_t end = position;
    bool escaped = false;
    for (; end < text.size(); ++end) {
        if (text[end] != u'|')
            continue;
        // The test against `position` keeps the look back inside this field, and inside the text
        // when the field starts at 0.
        if (end > position && text[end - 1] == escape_before_bar) {
            escaped = true;
            continue;
        }
        break;
    }
    // Text without a closing bar is not returned as a field. The position goes to the end, so all
    // further reads of the record give empty fields too.
    if (end >= text.size()) {
        position = text.size();
        return {};
    }
    std::u16string field(text.substr(position, end - position));
    position = end + 1;
    // Turns "a", 0x02, "|b" into "a|b". Once a field has an escaped bar, every 0x02 in it is
    // removed, also one that stands before another character.
    if (escaped)
        field.erase(std::remove(field.begin(), field.end(), escape_before_bar), field.end());
    return std::u16string(platform::trim_wide_space(field).substr(0, max_field_length));
}

// "1|1|0|0|0|0.5|0|100|m3|12||" sets the retentive flag, clears the other three, and gives dead
// band 0.5, range 0 to 100, unit m3, startup parameter 12 and an empty comm reference.
void ApplySettingsRecord(CTagSettings& settings, std::u16string_view text, size_t& position) {
    if (int_field(text, position) != 1)
        return;
    set_bit(settings.flags, CTagSettings::retentive_flag, int_field(text, position));
    set_bit(settings.flags, 1u << 1, int_field(text, position));
    set_bit(settings.flags, 1u << 2, int_field(text, position));
    set_bit(settings.flags, CTagSettings::smoothing_flag, int_field(text, position));
    settings.dead_band = real_field(text, position);
    settings.minimum = real_field(text, position);
    settings.maximum = real_field(text, position);
    settings.SetUnit(NextRecordField(text, position));
    settings.startup_parameter = NextRecordField(text, position).c_str();
    const std::u16string comm = NextRecordField(text, position);
    settings.comm_reference =
        std::u16string_view(comm).substr(0, CTagSettings::comm_reference_length);
}

// Later versions add fields in the middle of the record: the 0x8000 flag from version 2, the three
// value texts from 3, and one field per alarm type in 4. The version tests must therefore stay
// where they are in the sequence.
void ApplyAlarmRecord(CTagDatabaseCounts& counts, CAlrInfo& info, std::u16string_view text,
                      size_t& position) {
    const int version = int_field(text, position);
    if (version < 1 || version > 4)
        return;
    if (version >= 2)
        info.flags = static_cast<uint16_t>(int_field(text, position) & 1 ? info.flags | 0x8000u
                                                                         : info.flags & 0x7FFFu);
    info.flags = static_cast<uint16_t>(int_field(text, position) & 1 ? info.flags | 0x0100u
                                                                     : info.flags & ~0x0100u);
    info.first_real = real_field(text, position);
    info.second_real = real_field(text, position);
    info.deviation_setpoint = NextRecordField(text, position).c_str();
    info.remote_ack = NextRecordField(text, position).c_str();
    if (version >= 3) {
        copy_text(NextRecordField(text, position), info.off_value, CAlrInfo::value_text_length);
        copy_text(NextRecordField(text, position), info.on_value, CAlrInfo::value_text_length);
        copy_text(NextRecordField(text, position), info.ack_value, CAlrInfo::value_text_length);
    }
    // The old records are freed while the flags still hold their count; read_alarm_types
    // overwrites both the count and the pointer.
    FreeAlarmTypeRecords(static_cast<CAlrTypeRecord*>(info.alarm_types), info.AlarmTypeCount());
    read_alarm_types(counts, info, version, text, position);
}

void ApplyHistoryRecord(std::u16string_view text, size_t& position, CTagValue& cell) {
    if (int_field(text, position) != 1)
        return;
    set_bit(cell.state_flags, CTagValue::trended_flag, int_field(text, position));
    // The group is cut to 12 bits, so 4097 is stored as 1, and the shift cannot carry it past its
    // own field.
    const uint32_t group = static_cast<uint32_t>(int_field(text, position)) & 0xFFFu;
    cell.state_flags =
        (cell.state_flags & ~CTagValue::trend_group_mask) | (group << CTagValue::trend_group_shift);
    cell.history_real = real_field(text, position);
}

void ApplyUsedRecord(std::u16string_view text, size_t& position, CTagValue& cell) {
    if (int_field(text, position) != 1)
        return;
    set_bit(cell.state_flags, CTagValue::used_flag, int_field(text, position));
}

int ApplySettingsBlock(CVoxDatabase& database, int tag, std::u16string_view block) {
    return apply_block(database, tag, block,
                       [&](int index, const std::u16string& member, size_t& at) {
                           // Settings belong to the header, not to a cell: the index only decides
                           // whether the record is accepted, and a record for one element changes
                           // the settings of the whole array.
                           if (TAGBASE* header = addressed_header(database, tag, index, member))
                               ApplySettingsRecord(header->settings, block, at);
                       });
}

int ApplyAlarmBlock(CVoxDatabase& database, int tag, std::u16string_view block) {
    return apply_block(database, tag, block,
                       [&](int index, const std::u16string& member, size_t& at) {
                           if (CTagValue* cell = addressed_cell(database, tag, index, member))
                               apply_alarm_to_cell(database.Counts(), *cell, block, at);
                       });
}

int ApplyHistoryBlock(CVoxDatabase& database, int tag, std::u16string_view block) {
    return apply_block(database, tag, block,
                       [&](int index, const std::u16string& member, size_t& at) {
                           if (CTagValue* cell = addressed_cell(database, tag, index, member))
                               ApplyHistoryRecord(block, at, *cell);
                       });
}

int ApplyUsedBlock(CVoxDatabase& database, int tag, std::u16string_view block) {
    return apply_block(database, tag, block,
                       [&](int index, const std::u16string& member, size_t& at) {
                           if (CTagValue* cell = addressed_cell(database, tag, index, member))
                               ApplyUsedRecord(block, at, *cell);
                       });
}
