// The trend history exports: samples and rows of a group's day files, the tag columns of
// a file, and the forms ending in 2 that first look at the group's storage kind and hand
// database groups to the trend database readers. Each export admits one call at a time
// through its flag in the history room. No lock is held over a read: the look-ups of
// groups and tags take RuntimeLock on their own, and the database readers take
// TrendDatabaseLock before it.
#include "exports/tr.h"
#include "foundation/date_time.h"
#include "foundation/export_guard.h"
#include "foundation/trace.h"
#include "history/history_runtime.h"
#include "history/trend_file_readers.h"
#include "platform/clock.h"
#include "platform/system_time.h"

#include <vector>

namespace {

// Routes requests for trend history to the day file readers or the database readers and passes
// their results back. An export checks what it must, claims its flag with a CTrendReaderClaim and
// calls the reader, while TRGetSamples only converts to and from the older form around
// TRGetSamples2. Groups arrive 1-based and are lowered by one for the group table and the TRDB
// functions, but go on unchanged to the day file readers. A refused claim gives 0, which the
// caller cannot tell from a read that found nothing.
CTrendFileReaderFlags& flags() {
    return HistoryRuntime().m_trendFileFlags;
}

// The group's storage kind and tag count, read together; false outside the table
// (`group` is 1-based).
bool group_kind_and_tags(int group, int& kind, int& tags) {
    // One hold covers the range check and both reads, so the group cannot change between them.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    // With three groups, 1 to 3 pass and are read at 0 to 2. On false, `kind` and `tags` keep the
    // caller's values.
    if (group < 1 || group > TRGetGroupCount())
        return false;
    kind = TRGetGroupFormat(group - 1);
    tags = TRGetGroupBodyCount(group - 1);
    return true;
}

// Seconds since 1970 of a UTC FILETIME, in the 32 bits of the older sample form.
int32_t seconds_of(const FILETIME& time) {
    const auto count = static_cast<int64_t>(platform::filetime_to_u64(time));
    // Parts of a second are dropped: 116,444,736,010,000,000 units are 11,644,473,601 seconds
    // since 1601, which gives 1.
    return static_cast<int32_t>(count / platform::filetime_units_per_second -
                                platform::seconds_from_1601_to_1970);
}

} // namespace

VX_EXPORT int TRGetTrendFileInfo2(int group, const FILETIME* start, int backward, double hours,
                                  const FILETIME* back_offset, const char16_t* file_name,
                                  std::map<std::u16string, int>* names) {
    return run_guarded(u"TRGetTrendFileInfo2", 0, [&] {
        int kind = 0;
        int tags = 0;
        if (!group_kind_and_tags(group, kind, tags))
            return 0;
        // A named local, so it lives until the lambda returns and covers the reader's call; an
        // unnamed temporary would end at once.
        const CTrendReaderClaim claim(flags().file_info_by_kind);
        if (!claim.claimed())
            return 0;
        if (kind == 0)
            return TRGetTrendFileInfo(group, start, backward, hours, back_offset, file_name, names);
        // The database form expects a 0-based index, while the file form above takes the group
        // number as it came.
        if (kind == 1)
            return TRDBGetTrendFileInfo(group - 1, start, backward, hours, back_offset, file_name,
                                        names);
        return 0;
    });
}

VX_EXPORT int TRGetTrendFileInfo(int group, const FILETIME* start, int backward, double hours,
                                 const FILETIME* back_offset, const char16_t* file_name,
                                 std::map<std::u16string, int>* names) {
    return run_guarded(u"TRGetTrendFileInfo", 0, [&] {
        // Must precede the call below, which turns the pointer into a reference.
        if (names == nullptr)
            return 0;
        return ReadTrendFileColumns(group, start, backward, hours, back_offset, file_name, *names);
    });
}

extern "C" {

VX_EXPORT int TRGetSamples2(TrendSample* samples, int* count, const char16_t* tag,
                            const FILETIME* start, int backward, double hours, int maximum,
                            const char16_t* file_name, const FILETIME* back_offset) {
    return run_guarded(u"TRGetSamples2", 0, [&] {
        const CTrendReaderClaim claim(flags().samples);
        if (!claim.claimed())
            return 0;
        // Comes after the claim, so a refused call leaves the caller's count as it was.
        if (count != nullptr)
            *count = 0;
        if (tag == nullptr)
            return 0;
        CTrendTagInfo info;
        int kind = -1;
        {
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            const CTrendTagInfo* found = TRGetTagInfo(tag);
            if (found == nullptr)
                return 0;
            // Copied while the lock is held, because the entry found belongs to the group table
            // and the read below runs without RuntimeLock.
            info = *found;
            kind = TRGetGroupFormat(info.group_index);
        }
        switch (kind) {
        case 0:
            return ReadTagSamplesFromFiles(samples, count, tag, start, backward, hours, maximum,
                                           file_name, back_offset);
        case 1:
            return TRDBGetSamples(samples, count, start, backward, hours, maximum, file_name,
                                  back_offset, &info);
        case 2:
            // Kind 2 leaves a line in the trace before it fails; unknown kinds fail silently.
            RuntimeTrace(u"TOLVA is not available for Windows CE");
            return 0;
        default:
            return 0;
        }
    });
}

VX_EXPORT int TRGetSamples(TrendSampleSeconds* samples, int* count, const char16_t* tag, int start,
                           int backward, double hours, int maximum, const char16_t* file_name,
                           int back_offset_seconds) {
    return run_guarded(u"TRGetSamples", 0, [&] {
        // TRGetSamples2 lets a null count through its own test, but the copy loop below reads it.
        if (samples == nullptr || count == nullptr)
            return 0;
        FILETIME start_time{0, 0};
        TimeToFileTime(start, start_time);
        // Widened first, as the product passes 32 bits from 215 seconds on. 90 seconds become
        // 900,000,000 units. A negative offset wraps in the unsigned form and regains its sign
        // when the file reader casts it back.
        const FILETIME back_offset = platform::u64_to_filetime(static_cast<uint64_t>(
            static_cast<int64_t>(back_offset_seconds) * platform::filetime_units_per_second));
        // At least one element, so data() points at real storage even when `maximum` is 0 or less.
        std::vector<TrendSample> read(maximum > 0 ? static_cast<size_t>(maximum) : 1);
        const int result = TRGetSamples2(read.data(), count, tag, &start_time, backward, hours,
                                         maximum, file_name, &back_offset);
        // *count is read only on success, since a refused claim does not set it. The caller's
        // array needs room for `maximum` samples. Values narrow to float, which keeps about seven
        // digits: 16777217 becomes 16777216.
        if (result != 0)
            for (int position = 0; position < *count; ++position)
                samples[position] = TrendSampleSeconds{
                    seconds_of(read[static_cast<size_t>(position)].time),
                    static_cast<float>(read[static_cast<size_t>(position)].value)};
        return result;
    });
}

VX_EXPORT int TRGetRegisters2(TrendRow* rows, int* count, int group, const FILETIME* start,
                              int backward, double hours, int maximum, const char16_t* file_name,
                              const FILETIME* back_offset, int values_per_row, int boundary) {
    return run_guarded(u"TRGetRegisters2", 0, [&] {
        int kind = 0;
        int tags = 0;
        // The file reader copies up to one value per tag into each row and is not told the row's
        // size, so shorter rows are refused here: five tags with values_per_row 4 give 0.
        if (!group_kind_and_tags(group, kind, tags) || values_per_row < tags)
            return 0;
        // A different flag from the one TRGetRegisters claims. That call runs while this claim is
        // still held, and with a shared flag it would be refused.
        const CTrendReaderClaim claim(flags().registers_by_kind);
        if (!claim.claimed())
            return 0;
        if (kind == 0)
            return TRGetRegisters(rows, count, group, start, backward, hours, maximum, file_name,
                                  back_offset);
        // `boundary` reaches only the database reader; for day files it has no effect.
        if (kind == 1)
            return TRDBGetRegisters(rows, count, group - 1, start, backward, hours, maximum,
                                    file_name, back_offset, boundary);
        return 0;
    });
}

VX_EXPORT int TRGetRegisters(TrendRow* rows, int* count, int group, const FILETIME* start,
                             int backward, double hours, int maximum, const char16_t* file_name,
                             const FILETIME* back_offset) {
    return run_guarded(u"TRGetRegisters", 0, [&] {
        const CTrendReaderClaim claim(flags().registers);
        if (!claim.claimed())
            return 0;
        // The count caps the values copied per row: a file of eight columns in a group of five
        // tags gives five. For a group below 1, -1 makes the reader use the tag count of the group
        // that owns the file's first column.
        const int tags = group >= 1 ? TRGetGroupBodyCount(group - 1) : -1;
        return ReadTrendRowsFromFiles(rows, count, group, start, backward, hours, maximum,
                                      file_name, back_offset, false, tags);
    });
}

VX_EXPORT int TRGetBatchRegisters(TrendRow* rows, int* count, int /*unused*/, const FILETIME* start,
                                  int backward, double hours, int maximum,
                                  const char16_t* file_name, const FILETIME* back_offset) {
    return run_guarded(u"TRGetBatchRegisters", 0, [&] {
        const CTrendReaderClaim claim(flags().batch_registers);
        if (!claim.claimed())
            return 0;
        // A batch read takes its rows from the named file alone: the name is joined with the
        // application folder, an empty one gives 0, and no following day file is opened. Group 0
        // is therefore never used to find a file, and -1 leaves the value limit to the group of
        // the first column.
        return ReadTrendRowsFromFiles(rows, count, 0, start, backward, hours, maximum, file_name,
                                      back_offset, true, -1);
    });
}

} // extern "C"
