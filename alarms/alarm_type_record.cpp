// Arrays of alarm-type records in the memory of VXMallocAlrType.
#include "alarms/alarm_type_record.h"

#include "exports/vx.h"

#include <new>

namespace {

// VXMallocAlrType counts blocks of 168 bytes, the record's size where pointers take four
// bytes; here the record is larger, so an array takes enough blocks to hold it.
constexpr int alarm_type_block_size = 168;

int blocks_for(int count) {
    const int64_t bytes = static_cast<int64_t>(count) * sizeof(CAlrTypeRecord);
    return static_cast<int>((bytes + alarm_type_block_size - 1) / alarm_type_block_size);
}

} // namespace

CAlrTypeRecord* AllocateAlarmTypeRecords(int count) {
    if (count <= 0 || count > 1024)
        return nullptr;
    void* memory = VXMallocAlrType(blocks_for(count));
    if (memory == nullptr)
        return nullptr;
    auto* records = static_cast<CAlrTypeRecord*>(memory);
    for (int index = 0; index < count; ++index)
        new (&records[index]) CAlrTypeRecord();
    return records;
}

void FreeAlarmTypeRecords(CAlrTypeRecord* records, int count) {
    if (records == nullptr)
        return;
    for (int index = 0; index < count; ++index)
        records[index].~CAlrTypeRecord();
    VXFreeAlrType(records);
}
