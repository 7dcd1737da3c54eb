// TRQXAdd: one value of a QX historian group sent to its connection, opened on first
// need. Runs under TrendDatabaseLock (the connection) with RuntimeLock for the group.
#include "history/trend_database.h"

#include "exports/ap.h"
#include "exports/tr.h"
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/voxtane_app.h"
#include "history/database_library.h"
#include "history/history_runtime.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int storage_qx = 3;
constexpr int32_t type_real = 2;
constexpr int32_t type_text = 3;

// The group's QX connection, opened when needed; null when it cannot be.
void* qx_handle(int index, CTrendGroupSlot& slot) {
    // A reference to the slot's own field, so the opened connection is kept there for later calls
    // until CloseHandles closes it. A failed open stores null, and the next call tries again.
    void*& handle = slot.Group().qx_handle;
    if (handle != nullptr)
        return handle;
    std::vector<const char16_t*> names;
    std::vector<int32_t> types;
    for (int column = 0; column < slot.TagCount(); ++column) {
        // The pointers refer to the texts in the slot's tag records, so RuntimeLock must stay held
        // until the open has returned.
        names.push_back(slot.TagAt(column)->column_name.c_str());
        types.push_back(slot.GetColumnType(column));
    }
    QXConnectionConfig config;
    HvADOLoadQXConfig(config, TrendConfigurationPath(index).c_str());
    const std::u16string folder = APGetAppConfigPath();
    handle =
        HvADOQXOpen(index, config, folder.c_str(), slot.TagCount(), names.data(), types.data());
    return handle;
}

} // namespace

extern "C" {

VX_EXPORT int TRQXAdd(int index, int column, FILETIME time) {
    return run_guarded(u"TRQXAdd", 0, [&] {
        CSingleLock in_use(GetVoxtaneApp().TrendDatabaseLock);
        _CHvADOValue value;
        _CHvADOValue stamp;
        _CHvADOValue quality;
        void* handle = nullptr;
        {
            // Held while the group and its tag are read, and released before the value is sent, so
            // other users of the groups don't wait for the connection. TrendDatabaseLock is taken
            // first and stays held through the send.
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
            if (slot == nullptr || slot->Group().storage_kind != storage_qx)
                return 0;
            // The connection is opened before the column is checked, so a call with a column
            // outside the group can still open it.
            handle = qx_handle(index, *slot);
            const CTrendTagInfo* tag = slot->TagAt(column);
            if (handle == nullptr || tag == nullptr)
                return 0;
            HvADOSetInt(quality, VXGetQuality(&tag->tag_reference));
            FILETIME when = time;
            // A time of zero asks for the tag's own time stamp.
            if (when.dwLowDateTime == 0 && when.dwHighDateTime == 0)
                VXGetTimeStamp(&tag->tag_reference, &when);
            HvADOSetTS(stamp, when);
            // The same function gave the column types when the connection was opened, so the value
            // sent has its column's type.
            switch (slot->GetColumnType(column)) {
            case type_real: {
                double real = TRReadDouble(index, column, -1);
                // Infinity and NaN are replaced by the bad-value mark.
                HvADOSetDouble(value, std::isfinite(real) ? real : trend_bad_value_mark);
                break;
            }
            case type_text: {
                char16_t buffer[1025] = {};
                HvADOSetString(value, TRReadString(index, column, buffer, 1025, -1));
                break;
            }
            default:
                HvADOSetInt(value, TRReadInt(index, column, -1));
                break;
            }
        }
        return HvADOQXAdd(handle, column, value, stamp, quality);
    });
}

} // extern "C"
