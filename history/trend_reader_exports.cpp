// The trend database readers: samples of one tag or whole rows of a group over a time
// window or a named batch, with the rows just outside the window when asked. The
// table compares local times (the library converts them by the machine's zone); rows
// come back with their bias and are returned in UTC.
#include "history/trend_database.h"

#include "exports/tr.h"
#include "foundation/date_time.h"
#include "foundation/export_guard.h"
#include "foundation/voxtane_app.h"
#include "history/database_library.h"
#include "history/history_runtime.h"
#include "platform/clock.h"
#include "platform/time_zone_database.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr uint64_t units_per_hour = 36000000000ULL;
constexpr uint64_t units_per_day = 24 * units_per_hour;

// One row or sample read; its values are `value_count` doubles of the read's store from
// `first_value` on.
struct CTrendItem {
    FILETIME time{0, 0}; // UTC
    int bias = 0;
    size_t first_value = 0;
};

FILETIME at(uint64_t count) {
    return platform::u64_to_filetime(count);
}

uint64_t count_of(const FILETIME& time) {
    return platform::filetime_to_u64(time);
}

uint64_t local_count(const FILETIME& utc) {
    FILETIME local = utc;
    platform::local_zone_utc_to_local(utc, local);
    return count_of(local);
}

// What one read asks for.
struct CTrendRead {
    void* handle = nullptr;
    std::vector<int32_t> selected; // empty: every column
    int value_count = 0;           // values per item after the time
    bool rows = false;
    int order_ascending = 1;
    // The values of every item fetched, in the order fetched.
    std::vector<double> values;
};

// The members of values of the types the trend table's columns have are read in place
// (the records' layout is the library's interface); any other type is converted by the
// library's getter.
FILETIME value_time(const _CHvADOValue& value) {
    if (value.type == hvado_time_stamp)
        return value.time;
    FILETIME time{0, 0};
    HvADOGetTS(value, time);
    return time;
}

int value_integer(const _CHvADOValue& value) {
    return value.type == hvado_integer ? value.integer : HvADOGetInt(value);
}

double value_real(const _CHvADOValue& value) {
    return value.type == hvado_double ? value.real : HvADOGetDouble(value);
}

// Time stamp plus bias of a fetched row; the values after it go to the read's store.
CTrendItem RowTimeToUtc(CTrendRead& read, const std::vector<_CHvADOValue>& fetched) {
    CTrendItem item;
    const FILETIME stamp = value_time(fetched[0]);
    item.bias = value_integer(fetched[static_cast<size_t>(read.value_count) + 1]);
    ShiftFileTime(stamp, item.bias, item.time);
    item.first_value = read.values.size();
    for (int column = 1; column <= read.value_count; ++column)
        read.values.push_back(value_real(fetched[static_cast<size_t>(column)]));
    return item;
}

// Column 0 compared with `first`, AND, column 0 compared with `second`.
std::vector<_CHvADOCriteria> BuildTimeRangeCriteria(int first_code, uint64_t first, int second_code,
                                                    uint64_t second) {
    std::vector<_CHvADOCriteria> criteria(3);
    HvADOSetTSCriteria(criteria[0], 0, first_code, at(first));
    HvADOSetCriteria(criteria[1], hvado_and);
    HvADOSetTSCriteria(criteria[2], 0, second_code, at(second));
    return criteria;
}

// Runs one query and fetches up to `limit` items (0: all).
std::vector<CTrendItem> fetch(CTrendRead& read, const std::vector<_CHvADOCriteria>& criteria,
                              int ascending, int limit) {
    std::vector<CTrendItem> items;
    const int32_t order[] = {0, ascending};
    const int found =
        HvADOQuery(read.handle, static_cast<int>(read.selected.size()),
                   read.selected.empty() ? nullptr : read.selected.data(),
                   static_cast<int>(criteria.size()), criteria.data(), 1, order, limit);
    if (found > 0) {
        const size_t expected = static_cast<size_t>(limit > 0 ? std::min(found, limit) : found);
        items.reserve(expected);
        read.values.reserve(read.values.size() + expected * static_cast<size_t>(read.value_count));
        std::vector<_CHvADOValue> fetched(static_cast<size_t>(read.value_count) + 2);
        // The bias a row of a library that gives none is taken to have: the zone's now.
        const int bias = read.rows ? GetTimeZoneBias() : 0;
        while (limit <= 0 || static_cast<int>(items.size()) < limit) {
            fetched.back().type = hvado_integer;
            fetched.back().integer = bias;
            if (HvADONext(read.handle, fetched.data()) == 0)
                break;
            items.push_back(RowTimeToUtc(read, fetched));
        }
    }
    HvADOEndQuery(read.handle);
    return items;
}

std::optional<CTrendItem> boundary_row(CTrendRead& read, bool before, uint64_t edge, bool backward,
                                       int maximum) {
    if (maximum <= 0)
        return std::nullopt;
    const std::vector<_CHvADOCriteria> criteria =
        before
            ? BuildTimeRangeCriteria(hvado_less, edge, hvado_greater_or_equal, edge - units_per_day)
            : BuildTimeRangeCriteria(hvado_greater, edge, hvado_less_or_equal,
                                     edge + units_per_day);
    const int ascending = before ? (backward ? 1 : 0) : (backward ? 0 : 1);
    std::vector<CTrendItem> items = fetch(read, criteria, ascending, 1);
    if (items.empty())
        return std::nullopt;
    return items.front();
}

bool CompareTimesAscending(const CTrendItem& a, const CTrendItem& b) {
    return count_of(a.time) < count_of(b.time);
}

bool CompareTimesDescending(const CTrendItem& a, const CTrendItem& b) {
    return count_of(a.time) > count_of(b.time);
}

// The window, boundary rows, main query and order of both readers.
std::vector<CTrendItem> read_items(int index, CTrendRead& read, const FILETIME& start,
                                   bool backward, double hours, int maximum, const char16_t* batch,
                                   uint64_t back_offset, bool boundary) {
    uint64_t s = local_count(start);
    std::optional<uint64_t> batch_begin;
    if (batch != nullptr && batch[0] != 0) {
        FILETIME batch_start{0, 0};
        FILETIME batch_end{0, 0};
        if (TRDBGetBatchInterval(index, batch, &batch_start, &batch_end) == 0)
            return {};
        // The batch's times are UTC: the window is local, as the start is.
        const uint64_t local_start = local_count(batch_start);
        const uint64_t local_end = local_count(batch_end);
        backward = true;
        s = local_end;
        uint64_t length_ms = 0;
        FileTimeToMilliseconds(at(local_end > local_start ? local_end - local_start : 0),
                               length_ms);
        hours = std::min(hours, static_cast<double>(length_ms) / 3600000.0);
        batch_begin = local_start;
    }
    uint64_t begin = 0;
    uint64_t end = 0;
    if (backward) {
        end = s - back_offset;
        begin =
            end - static_cast<uint64_t>((hours + 0.0000001) * static_cast<double>(units_per_hour));
    } else {
        begin = s;
        end = s + static_cast<uint64_t>((hours + 0.000001) * static_cast<double>(units_per_hour));
    }
    // Within a batch, no row is looked for before its start, nor after an end not moved.
    const bool look_before = boundary && !(batch_begin && begin < *batch_begin);
    const bool look_after = boundary && !(batch_begin && back_offset == 0);
    std::optional<CTrendItem> before;
    std::optional<CTrendItem> after;
    if (look_before)
        before = boundary_row(read, true, begin, backward, maximum);
    if (look_after)
        after = boundary_row(read, false, end, backward, maximum);
    std::vector<CTrendItem> items;
    const std::optional<CTrendItem>& leading = backward ? after : before;
    const std::optional<CTrendItem>& trailing = backward ? before : after;
    if (leading)
        items.push_back(*leading);
    const int room = maximum - static_cast<int>(items.size());
    if (room > 0) {
        std::vector<CTrendItem> main = fetch(
            read, BuildTimeRangeCriteria(hvado_greater_or_equal, begin, hvado_less_or_equal, end),
            backward ? 0 : 1, room);
        items.insert(items.end(), main.begin(), main.end());
    }
    if (trailing && static_cast<int>(items.size()) < maximum)
        items.push_back(*trailing);
    const bool mixed = std::any_of(items.begin(), items.end(), [&](const CTrendItem& item) {
        return item.bias != items.front().bias;
    });
    if (mixed)
        std::stable_sort(items.begin(), items.end(),
                         backward ? CompareTimesDescending : CompareTimesAscending);
    return items;
}

uint64_t offset_of(const FILETIME* back_offset) {
    return back_offset != nullptr ? count_of(*back_offset) : 0;
}

} // namespace

VX_EXPORT int TRDBGetSamples(TrendSample* samples, int* count, const FILETIME* start, int backward,
                             double hours, int maximum, const char16_t* batch,
                             const FILETIME* back_offset, const CTrendTagInfo* tag) {
    return run_guarded(u"TRDBGetSamples", 0, [&] {
        if (count != nullptr)
            *count = 0;
        if (samples == nullptr || count == nullptr || start == nullptr || tag == nullptr)
            return 0;
        CSingleLock in_use(GetVoxtaneApp().TrendDatabaseLock);
        CTrendRead read;
        {
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            read.handle = TrendTableHandle(tag->group_index, false);
            read.selected = {0, tag->column_number};
        }
        if (read.handle == nullptr)
            return 0;
        read.value_count = 1;
        const std::vector<CTrendItem> items =
            read_items(tag->group_index, read, *start, backward != 0, hours, maximum, batch,
                       offset_of(back_offset), true);
        for (const CTrendItem& item : items)
            samples[(*count)++] = TrendSample{item.time, read.values[item.first_value]};
        return *count > 0 ? 1 : 0;
    });
}

extern "C" {

VX_EXPORT int TRDBGetRegisters(TrendRow* rows, int* count, int index, const FILETIME* start,
                               int backward, double hours, int maximum, const char16_t* batch,
                               const FILETIME* back_offset, int boundary) {
    return run_guarded(u"TRDBGetRegisters", 0, [&] {
        if (count != nullptr)
            *count = 0;
        if (rows == nullptr || count == nullptr || start == nullptr)
            return 0;
        CSingleLock in_use(GetVoxtaneApp().TrendDatabaseLock);
        CTrendRead read;
        read.handle = TrendTableHandle(index, false);
        if (read.handle == nullptr)
            return 0;
        {
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            read.value_count = HistoryRuntime().m_trendGroups.TrendGroupAt(index)->TagCount();
        }
        read.rows = true;
        const std::vector<CTrendItem> items =
            read_items(index, read, *start, backward != 0, hours, maximum, batch,
                       offset_of(back_offset), boundary != 0);
        for (const CTrendItem& item : items) {
            TrendRow& row = rows[(*count)++];
            row.time = item.time;
            if (row.values != nullptr)
                std::copy_n(read.values.begin() + static_cast<std::ptrdiff_t>(item.first_value),
                            read.value_count, row.values);
        }
        return *count > 0 ? 1 : 0;
    });
}

} // extern "C"
