// The binary stream form of an alarm record on a CMyBuffer: numbers little-endian, texts
// in the stream's length-prefixed form, times as the record's UTC values.
#include "exports/al.h"

#include "alarms/alarm_item.h"
#include "foundation/export_guard.h"
#include "foundation/my_buffer.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// A new field goes at the end of write_record, with this number raised and a matching version
// branch at the end of read_record; older streams then stay readable.
constexpr uint16_t stream_version = 5;

uint64_t count_of(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void read_time(CMyBuffer& stream, FILETIME& time) {
    // Undoes count_of: the cast keeps the low 32 bits and the shift brings down the high ones, so
    // 0x100000002 becomes high 1, low 2.
    uint64_t count = 0;
    stream.ReadInt64(count);
    time = FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

std::u16string fixed_text(const char16_t* characters, size_t capacity) {
    // The search stops at the capacity, so an array filled to its last element without a
    // terminator is not read beyond its end.
    return std::u16string(characters, std::find(characters, characters + capacity, u'\0'));
}

uint8_t read_byte(CMyBuffer& stream) {
    uint8_t value = 0;
    stream.ReadByte(value);
    return value;
}

// The order of the calls is the format: nothing in the stream names a field, so read_record must
// take them in the same order and widths.
void write_record(CMyBuffer& stream, const CAlarmItem& item, bool wide) {
    stream.WriteUInt16(stream_version);
    stream.WriteInt64(count_of(item.StartTime));
    // The reader skips this byte but counts on it being there.
    stream.WriteByte(1);
    // Copied as raw bytes, so writer and reader must agree on the layout of CVar.
    stream.Write(&item.Tag, sizeof item.Tag);
    stream.WriteString(item.Message.GetString(), wide);
    stream.WriteBool(item.Flags.Acknowledged != 0);
    stream.WriteBool(item.Flags.Active != 0);
    stream.WriteInt64(item.Value);
    stream.WriteUInt16(item.Group);
    // Only the low 8 bits fit here. The whole priority follows after AuxText: 300 is written as 44
    // here and as 300 there.
    stream.WriteByte(static_cast<uint8_t>(item.Flags.Priority));
    stream.WriteString(fixed_text(item.Selection, std::size(item.Selection)), wide);
    stream.WriteByte(static_cast<uint8_t>(item.Flags.Type));
    stream.WriteBool(item.Flags.AckRequired != 0);
    stream.WriteInt64(count_of(item.NormTime));
    stream.WriteInt64(count_of(item.AckTime));
    stream.WriteString(item.User.GetString(), wide);
    stream.WriteString(item.Comment.GetString(), wide);
    stream.WriteString(item.UserFull.GetString(), wide);
    stream.WriteString(fixed_text(item.Station, std::size(item.Station)), wide);
    stream.WriteInt64(item.PrevValue);
    stream.WriteInt32(item.Bias);
    stream.WriteByte(static_cast<uint8_t>(item.AuxNumber));
    stream.WriteString(item.Key.GetString(), wide);
    stream.WriteString(item.AuxText.GetString(), wide);
    stream.WriteUInt16(static_cast<uint16_t>(item.Flags.Priority));
    stream.WriteString(item.CustomText.GetString(), wide);
}

// Reads into `item` the fields the stream's version has; throws on a truncated stream.
void read_record(CMyBuffer& stream, CAlarmItem& item) {
    uint16_t version = 0;
    stream.ReadInt16(version);
    read_time(stream, item.StartTime);
    read_byte(stream); // the constant 1
    stream.Read(&item.Tag, sizeof item.Tag);
    stream.ReadPelString(item.Message);
    item.Flags.Acknowledged = read_byte(stream) != 0;
    item.Flags.Active = read_byte(stream) != 0;
    stream.ReadInt64(item.Value);
    stream.ReadInt16(item.Group);
    item.Flags.Priority = read_byte(stream);
    stream.ReadString(item.Selection, std::size(item.Selection));
    item.Flags.Type = read_byte(stream);
    item.Flags.AckRequired = read_byte(stream) != 0;
    read_time(stream, item.NormTime);
    read_time(stream, item.AckTime);
    // An older stream ends at one of these steps. The fields it lacks are not touched and keep
    // what `item` held before.
    if (version >= 1) {
        stream.ReadPelString(item.User);
        stream.ReadPelString(item.Comment);
    }
    if (version >= 2) {
        stream.ReadPelString(item.UserFull);
        stream.ReadString(item.Station, std::size(item.Station) - 1);
    }
    if (version >= 3) {
        stream.ReadInt64(item.PrevValue);
        uint32_t bias = 0;
        stream.ReadUInt32(bias);
        item.Bias = static_cast<int32_t>(bias);
    }
    if (version >= 4) {
        item.AuxNumber = read_byte(stream);
        stream.ReadPelString(item.Key);
        stream.ReadPelString(item.AuxText);
        uint16_t priority = 0;
        stream.ReadInt16(priority);
        // Replaces the single byte read earlier, which cannot hold a priority above 255. The mask
        // keeps ten bits, 0 to 1023.
        item.Flags.Priority = priority & 0x3ffu;
    }
    if (version >= 5)
        stream.ReadPelString(item.CustomText);
}

} // namespace

// Returns 1 when the record was written, 0 for a null argument. `unicode` selects the wide form
// for every text of the record.
VX_EXPORT int ALMergeAlarmMessage2(CMyBuffer* stream, const CAlarmItem* item, int unicode) {
    return run_guarded(u"ALMergeAlarmMessage2", 0, [=] {
        if (stream == nullptr || item == nullptr)
            return 0;
        write_record(*stream, *item, unicode != 0);
        return 1;
    });
}

// Returns 1 when the record was read, 0 for a null argument. `item` must already be a valid
// record, since it is copied first and supplies the fields that an older stream lacks.
VX_EXPORT int ALSplitAlarmMessage2(CMyBuffer* stream, CAlarmItem* item) {
    return run_guarded(u"ALSplitAlarmMessage2", 0, [=] {
        if (stream == nullptr || item == nullptr)
            return 0;
        // Read into a copy, so that a truncated or corrupt stream leaves the target whole.
        CAlarmItem read(*item);
        // A throw in here skips the assignment below.
        read_record(*stream, read);
        *item = read;
        return 1;
    });
}
