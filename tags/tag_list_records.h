// The attribute records of the continuation blocks of a tag list: settings ("#A"),
// alarm ("#H"), history ("#I") and used records, each a key "<[index]>|" or
// "<[index].member>|" followed by fields ended by "|" (0x02 "|" is a "|" inside a field).
//
//   ApplySettingsBlock(database, tag, u"<[0]>|1|1|0|0|0.5|0|100|m3|12||");
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CVoxDatabase;
class CAlrInfo;
class CTagValue;
class CTagSettings;
struct CTagDatabaseCounts;

// Finds the next complete key from `position`: the position after its ">|", or npos.
size_t SplitRecordKey(std::u16string_view text, size_t position, int& index,
                      std::u16string& member);
// The next field (cut to 1025 characters, trimmed); empty when no "|" ends it. The
// position moves behind the field's "|" (to the end when there is none).
std::u16string NextRecordField(std::u16string_view text, size_t& position);

// Apply every record of a block to the tag; 0 when the tag has no header.
int ApplySettingsBlock(CVoxDatabase& database, int tag, std::u16string_view block);
int ApplyAlarmBlock(CVoxDatabase& database, int tag, std::u16string_view block);
int ApplyHistoryBlock(CVoxDatabase& database, int tag, std::u16string_view block);
int ApplyUsedBlock(CVoxDatabase& database, int tag, std::u16string_view block);

void ApplySettingsRecord(CTagSettings& settings, std::u16string_view text, size_t& position);
void ApplyAlarmRecord(CTagDatabaseCounts& counts, CAlrInfo& info, std::u16string_view text,
                      size_t& position);
void ApplyHistoryRecord(std::u16string_view text, size_t& position, CTagValue& cell);
void ApplyUsedRecord(std::u16string_view text, size_t& position, CTagValue& cell);
