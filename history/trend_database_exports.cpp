// The TR exports of the trend database. Every use of a group's table handle runs under
// TrendDatabaseLock, which TRDBReset and TRSetGroup also hold while they close handles,
// so no handle is closed while another thread uses it; the group's fields are read
// under RuntimeLock, taken inside.
#include "history/trend_database.h"

#include "exports/tr.h"
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/pel_string.h"
#include "foundation/voxtane_app.h"
#include "history/database_library.h"
#include "history/history_runtime.h"
#include "platform/clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Adds rows of current tag values to a group's table, deletes old rows, resets and synchronizes
// tables, and describes the batch table. The exports that work on a table take TrendDatabaseLock
// first, get the handle from TrendTableHandle, which opens it if needed, and pass it to the HvADO
// library before letting the lock go. A group without a usable table ends the call early with the
// export's failure value. The batch column exports at the end touch no table and only hand out
// what CTrendBatchColumns holds.
constexpr int32_t type_real = 2;
constexpr int32_t type_text = 3;
// FILETIME counts units of 100 ns: 24 * 3600 * 10,000,000.
constexpr int64_t units_per_day = 864000000000LL;

CCriticalSection& trend_database_lock() {
    return GetVoxtaneApp().TrendDatabaseLock;
}

// A real as "%f" writes it, read back: the last value the table holds for it.
double as_stored(double value) {
    // "%f" keeps six decimals, so 0.12345678 comes back as 0.123457. The largest double has 309
    // digits before the point, which fits the buffer.
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    return std::strtod(text, nullptr);
}

// The number a text begins with, 0 when it begins with none.
double number_of_text(const std::u16string& text) {
    // A character outside ASCII becomes '?', where strtod stops: "12°C" gives 12.
    std::string narrow;
    for (char16_t character : text)
        narrow.push_back(character < 128 ? static_cast<char>(character) : '?');
    return std::strtod(narrow.c_str(), nullptr);
}

// The value of the tag at `column` as it goes into the table; its last value set.
void stored_value(int index, CTrendGroupSlot& slot, int column, _CHvADOValue& value) {
    // A reference to the group's own tag, whose last_value is changed below, so the caller must
    // hold RuntimeLock.
    CTrendTagInfo& tag = *slot.TagAt(column);
    // Tested before the column type: with quality 0 in this mode the mark goes in as a double,
    // even for a text column, and the tag is not read.
    if (slot.Group().BadQualityMode == bad_quality_mark && VXGetQuality(&tag.tag_reference) == 0) {
        HvADOSetDouble(value, trend_bad_value_mark);
        tag.last_value = as_stored(trend_bad_value_mark);
        return;
    }
    switch (slot.GetColumnType(column)) {
    case type_real: {
        double real = TRReadDouble(index, column, -1);
        // NaN and the infinities are replaced by the same mark that bad quality gets.
        if (!std::isfinite(real))
            real = trend_bad_value_mark;
        HvADOSetDouble(value, real);
        tag.last_value = as_stored(real);
        return;
    }
    case type_text: {
        char16_t buffer[1025] = {};
        std::u16string text = TRReadString(index, column, buffer, 1025, -1);
        // An empty text is stored as one space, and its last value becomes 0.
        if (text.empty())
            text = u" ";
        HvADOSetString(value, text.c_str());
        tag.last_value = number_of_text(text);
        return;
    }
    // Every type other than real and text is read as an integer; a double holds an int exactly, so
    // last_value needs no rounding.
    default: {
        const int integer = TRReadInt(index, column, -1);
        HvADOSetInt(value, integer);
        tag.last_value = integer;
        return;
    }
    }
}

// Closes an open handle and opens it again through `reopen`.
template <class Reopen> void reopen_if_open(void*& handle, Reopen&& reopen) {
    // A table that was not open stays closed, so a reset opens nothing new.
    if (handle == nullptr)
        return;
    CloseDatabaseHandle(handle);
    // The handle functions return a handle that is not null as it is, so the close must have left
    // null in the slot for this to open anything.
    reopen();
}

} // namespace

VX_EXPORT int TRDBGetTrendFileInfo(int index, const FILETIME* /*start*/, int /*backward*/,
                                   double /*hours*/, const FILETIME* /*back_offset*/,
                                   const char16_t* /*file_name*/,
                                   std::map<std::u16string, int>* names) {
    return run_locked(u"TRDBGetTrendFileInfo", 0, [&] {
        CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
        if (slot == nullptr || names == nullptr || slot->TagCount() == 0)
            return 0;
        for (int column = 0; column < slot->TagCount(); ++column) {
            // Upper-case keys, as ReadTrendFileColumns makes them. Of two tags whose names differ
            // only in case, the later column wins. The numbers count tags from 0, without the time
            // stamp column.
            std::u16string name = slot->TagAt(column)->tag_name;
            for (char16_t& character : name)
                character = pel_string_support::to_upper(character);
            (*names)[name] = column;
        }
        return 1;
    });
}

extern "C" {

VX_EXPORT void* TRDBGetHandle(int index, int writing) {
    // TrendDatabaseLock is not taken here: a caller that goes on to use the handle must hold it,
    // or TRDBReset could close the table meanwhile.
    return run_guarded(u"TRDBGetHandle", static_cast<void*>(nullptr),
                       [&] { return TrendTableHandle(index, writing != 0); });
}

VX_EXPORT int TRDBAdd(int index) {
    return run_guarded(u"TRDBAdd", 0, [&] {
        CSingleLock in_use(trend_database_lock());
        void* handle = TrendTableHandle(index, true);
        if (handle == nullptr)
            return 0;
        std::vector<_CHvADOValue> values;
        {
            // Held only while the values are gathered. The insert runs after its release, with
            // TrendDatabaseLock still keeping the handle open.
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
            // Looked up and tested again, because RuntimeLock was free between opening the table
            // and this block.
            if (slot == nullptr)
                return 0;
            // One more than the tags, for the time stamp in front: three tags make four values,
            // with tag 0 in values[1].
            values.resize(static_cast<size_t>(slot->TagCount()) + 1);
            HvADOSetTS(values[0], platform::system_time_as_filetime());
            for (int column = 0; column < slot->TagCount(); ++column)
                stored_value(index, *slot, column, values[static_cast<size_t>(column) + 1]);
        }
        return HvADOAdd(handle, values.data());
    });
}

VX_EXPORT int TRDBDeleteOld(int index, int days) {
    return run_guarded(u"TRDBDeleteOld", 0, [&] {
        CSingleLock in_use(trend_database_lock());
        void* handle = TrendTableHandle(index, true);
        if (handle == nullptr)
            return 0;
        const uint64_t now = platform::filetime_to_u64(platform::local_time_as_filetime());
        // Widened to 64 bits before multiplying: 30 days are 25,920,000,000,000 units.
        const uint64_t age = static_cast<uint64_t>(static_cast<int64_t>(days) * units_per_day);
        _CHvADOCriteria older;
        // Column 0 is the time stamp, as TrendTableHandle lays the table out. A row stamped
        // exactly at the limit stays.
        HvADOSetTSCriteria(older, 0, hvado_less, platform::u64_to_filetime(now - age));
        return HvADODelete(handle, 1, &older);
    });
}

VX_EXPORT void TRDBReset(int index) {
    run_guarded_void(u"TRDBReset", [&] {
        CSingleLock in_use(trend_database_lock());
        // Held over the whole reset, so other threads taking this lock do not see a slot between
        // its close and its reopening.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
        if (slot == nullptr)
            return;
        CTrendGroup& group = slot->Group();
        reopen_if_open(group.batch_handle, [&] { GetBatchHandle(index, true); });
        reopen_if_open(group.write_handle, [&] { TrendTableHandle(index, true); });
        reopen_if_open(group.read_handle, [&] { TrendTableHandle(index, false); });
        // Closed but, unlike the three above, not opened again here.
        CloseDatabaseHandle(group.qx_handle);
    });
}

VX_EXPORT int TRDBGetUpdateTags(int index, CVar* tags, int size) {
    return run_guarded(u"TRDBGetUpdateTags", 0, [&] {
        CSingleLock in_use(trend_database_lock());
        void* handle = TrendTableHandle(index, true);
        if (handle == nullptr)
            return 0;
        return CopyUpdateTags(handle, tags, size);
    });
}

VX_EXPORT int TRSyncGroup(int index, FILETIME start, FILETIME end) {
    return run_guarded(u"TRSyncGroup", 0, [&] {
        CSingleLock in_use(trend_database_lock());
        void* handle = TrendTableHandle(index, true);
        // The batch table is synchronized only after the trend table has succeeded.
        if (handle == nullptr || HvADOSync(handle, start, end) == 0)
            return 0;
        void* batch = GetBatchHandle(index, false);
        // A batch table that is not open is left closed and counts as success.
        return batch != nullptr ? HvADOSync(batch, start, end) : 1;
    });
}

VX_EXPORT int TRSyncGroupStatus(int index) {
    return run_guarded(u"TRSyncGroupStatus", -1, [&] {
        CSingleLock in_use(trend_database_lock());
        void* handle = TrendTableHandle(index, true);
        if (handle == nullptr)
            return -1;
        const int state = HvADOSyncStatus(handle);
        if (state == 1)
            return 1;
        void* batch = GetBatchHandle(index, false);
        if (batch == nullptr)
            return 0;
        // State 1 in either table makes the group 1; otherwise the trend table's state stands.
        // Trend 0 with batch 1 gives 1.
        return HvADOSyncStatus(batch) == 1 ? 1 : state;
    });
}

VX_EXPORT const char16_t* const* TRDBGetBatchColumns(void) {
    // Names() asserts RuntimeLock and fills its members on first use, hence the locked runner; the
    // exports below return constants. The pointers belong to the column object, so the caller must
    // not free them.
    return run_locked(u"TRDBGetBatchColumns", static_cast<const char16_t* const*>(nullptr),
                      [] { return HistoryRuntime().m_batchColumns.Names(); });
}

VX_EXPORT const int32_t* TRDBGetBatchColumnTypes(void) {
    // A static table that lives as long as the program, with TRDBGetBatchNumberColumns() entries.
    return CTrendBatchColumns::Types();
}

VX_EXPORT const int32_t* TRDBGetBatchColumnsArray(void) {
    return CTrendBatchColumns::Numbers();
}

VX_EXPORT const int32_t* TRDBGetBatchKeysArray(void) {
    return CTrendBatchColumns::Keys();
}

VX_EXPORT int TRDBGetBatchNumberColumns(void) {
    return CTrendBatchColumns::column_count;
}

VX_EXPORT int TRDBGetBatchNumberKeys(void) {
    // The length of the array from TRDBGetBatchKeysArray, not of the column arrays.
    return CTrendBatchColumns::key_count;
}

} // extern "C"
