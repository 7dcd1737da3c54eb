// The readers of the trend day files: samples of one tag or whole rows of a group over
// a time window, forward or backward in time, moving from day file to day file, and the
// tag columns of a file. A read finds its first file (a given name, or the group's
// file of the window's near edge and, while that is missing, the next day's toward the
// far edge), takes the start record by binary search and then reads record after
// record. The readers hold no lock over file reads: RuntimeLock is taken only for the
// look-ups of tags and groups, and every read works in buffers of its own.
//
//   int count = 0;
//   ReadTagSamplesFromFiles(samples, &count, u"TANK", &start, 0, 1.0, 100, nullptr, &offset);
#pragma once

#include "exports/tr.h"
#include "history/trend_history_file.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The five one-call-at-a-time flags of the file readers' exports: a call that finds
// its export's flag set returns 0 at once.
struct CTrendFileReaderFlags {
    std::atomic<bool> samples{false};           // TRGetSamples2
    std::atomic<bool> registers_by_kind{false}; // TRGetRegisters2
    std::atomic<bool> registers{false};         // TRGetRegisters
    std::atomic<bool> file_info_by_kind{false}; // TRGetTrendFileInfo2
    std::atomic<bool> batch_registers{false};   // TRGetBatchRegisters
};

// Claims a flag for the life of the object; claimed() is false when it was set already
// (test-and-set, so two threads never both claim it).
class CTrendReaderClaim {
public:
    explicit CTrendReaderClaim(std::atomic<bool>& flag)
        : flag_(flag), claimed_(!flag.exchange(true, std::memory_order_acquire)) {}
    ~CTrendReaderClaim() {
        if (claimed_)
            flag_.store(false, std::memory_order_release);
    }
    CTrendReaderClaim(const CTrendReaderClaim&) = delete;
    CTrendReaderClaim& operator=(const CTrendReaderClaim&) = delete;
    bool claimed() const { return claimed_; }

private:
    std::atomic<bool>& flag_;
    bool claimed_;
};

// One hour and one day in FILETIME units.
inline constexpr int64_t trend_units_per_hour = 36'000'000'000;
inline constexpr int64_t trend_units_per_day = 24 * trend_units_per_hour;

// The window's ends: `time` + (hours + 0.000001) hours, `time` - (hours + 0.0000001)
// hours, truncated toward zero; the sums stop at the ends of the 64-bit range.
int64_t AddHours(int64_t time, double hours);
int64_t SubtractHours(int64_t time, double hours);

// Start searches over the file's R records (ascending times). Forward: the record at
// `begin` or, when none is, the last one before it; 0 when the first record is at or
// after it; -1 when the last one is earlier. Backward: the record at `end` or, when
// none is, the first one after it (its time reported as `end`); R - 1 with its time when
// the last record is at or before `end`. -1 when a record cannot be read. Each reads at
// most log2(R) + 1 records.
int64_t FindForwardStartRecord(CTrendHistoryFile& file, int64_t begin);
int64_t FindBackwardStartRecord(CTrendHistoryFile& file, int64_t end, int64_t& found_time);

// Samples of the trended tag `tag` (a tag text) from its group's day files or the file
// named: at most `maximum`, oldest first forward, newest first backward. 1 when
// samples were delivered. The count is set to 0 first.
int ReadTagSamplesFromFiles(TrendSample* samples, int* count, const char16_t* tag,
                            const FILETIME* start, int backward, double hours, int maximum,
                            const char16_t* file_name, const FILETIME* back_offset);

// Rows of the group's day files or of the file named (`batch`: that file alone, without
// the searches of other days). Each row's array takes the first file's tag count of
// values, but never more than `value_limit` (the caller's group's tag count; below 0:
// the tag count of the group of the file's first tag), so a file of more columns than
// its group has tags cannot write past an array sized for the group.
int ReadTrendRowsFromFiles(TrendRow* rows, int* count, int group_number, const FILETIME* start,
                           int backward, double hours, int maximum, const char16_t* file_name,
                           const FILETIME* back_offset, bool batch, int value_limit);

// Sets each tag name of the file (upper case) to its 0-based column in `names`; 1 when
// the file's head and names read.
int ReadTrendFileColumns(int group_number, const FILETIME* start, int backward, double hours,
                         const FILETIME* back_offset, const char16_t* file_name,
                         std::map<std::u16string, int>& names);

// A name given to TRGetTrendFileInfo and TRGetBatchRegisters: joined with the
// application folder when it is relative.
std::u16string JoinedWithApplicationFolder(const char16_t* name);
