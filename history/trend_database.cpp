// Opening the trend tables and the batch history table of a group.
#include "history/trend_database.h"

#include "exports/ap.h"
#include "foundation/voxtane_app.h"
#include "history/database_library.h"
#include "history/history_runtime.h"
#include "platform/format.h"

#include <vector>

namespace {

// Finds or opens the database handles of a trend group and leaves them in the group's slot, so
// later calls get the same pointer. Both handle functions take RuntimeLock, look up the slot, turn
// away groups of another storage kind, and give the open call a path, a column list and a mode.
// The columns come from the slot's tags for the trend tables and from CTrendBatchColumns for the
// batch table. A failed open leaves null in the slot, so the next call tries again.
constexpr int storage_database = 1;
constexpr int mode_read = 4;
constexpr int mode_write = 12;
constexpr int mode_batch = 6;

std::u16string configuration_folder() {
    return APGetAppConfigPath();
}

std::u16string in_folder(const std::u16string& folder, std::u16string_view file) {
    // The empty test must come first: back() on an empty string is undefined.
    const bool ends_in_separator =
        !folder.empty() && (folder.back() == u'/' || folder.back() == u'\\');
    return folder + (ends_in_separator ? u"" : u"/") + std::u16string(file);
}

std::u16string application_text(const char16_t* section, const char16_t* key,
                                const char16_t* default_text, int size) {
    // One character more than `size`, all zero, so the text stays terminated even when all `size`
    // characters are filled.
    std::vector<char16_t> buffer(static_cast<size_t>(size) + 1, u'\0');
    APGetStr(section, key, default_text, buffer.data(), size);
    return buffer.data();
}

} // namespace

const char16_t* const* CTrendBatchColumns::Names() {
    // The lock is asserted, not taken: the caller must hold it, since the first call fills the
    // members.
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    if (!loaded_) {
        static const char16_t* const keys[column_count] = {
            u"Group_Number", u"Batch_Name", u"Start_Time",  u"End_Time",
            u"Pri_Table",    u"Sec_Table",  u"Description", u"Deleted"};
        for (int column = 0; column < column_count; ++column) {
            // The key is also the default, so a column without an entry is called by its key.
            names_[static_cast<size_t>(column)] =
                application_text(u"Trend", keys[column], keys[column], 255);
            // Points into the string kept in names_. The strings are not assigned again once
            // loaded_ is set, so pointers handed out earlier stay good.
            pointers_[static_cast<size_t>(column)] = names_[static_cast<size_t>(column)].c_str();
        }
        loaded_ = true;
    }
    return pointers_.data();
}

const int32_t* CTrendBatchColumns::Types() {
    // Runs parallel to the keys in Names(): entries 2 and 3 are Start_Time and End_Time. A change
    // of order must be made in both, and in Keys().
    static const int32_t types[column_count] = {hvado_integer,    hvado_text,   hvado_time_stamp,
                                                hvado_time_stamp, hvado_text,   hvado_text,
                                                hvado_text,       hvado_boolean};
    return types;
}

const int32_t* CTrendBatchColumns::Numbers() {
    static const int32_t numbers[column_count] = {0, 1, 2, 3, 4, 5, 6, 7};
    return numbers;
}

const int32_t* CTrendBatchColumns::Keys() {
    // Positions in the column list: Group_Number, Batch_Name and Start_Time together form the key.
    static const int32_t keys[key_count] = {0, 1, 2};
    return keys;
}

std::u16string TrendConfigurationPath(int index) {
    // Index 0 gives TREND001.trd. The width only pads, so index 999 gives TREND1000.trd.
    return in_folder(configuration_folder(), platform::Format(u"TREND%03d.trd", index + 1));
}

void* TrendTableHandle(int index, bool writing) {
    // Held from the null test to the store, so two threads cannot both open the table. TRDBReset
    // calls in with the lock already held, so it must be re-enterable.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
    if (slot == nullptr || slot->Group().storage_kind != storage_database)
        return nullptr;
    // A reference into the slot: assigning to it below is what keeps the handle.
    void*& handle = writing ? slot->Group().write_handle : slot->Group().read_handle;
    if (handle != nullptr)
        return handle;
    const int count = slot->TagCount();
    std::vector<std::u16string> names;
    std::vector<int32_t> types;
    // The time stamp is table column 0, so tag column n is table column n + 1. TRDBAdd fills its
    // values in the same order.
    names.push_back(application_text(u"TREND", u"Time_Stamp", u"Time_Stamp", 255));
    types.push_back(hvado_time_stamp);
    for (int column = 0; column < count; ++column) {
        names.push_back(slot->TagAt(column)->column_name);
        types.push_back(slot->GetColumnType(column));
    }
    // Collected only once `names` is complete: a push_back can move the strings and leave earlier
    // c_str() pointers dangling.
    std::vector<const char16_t*> name_pointers;
    for (const std::u16string& name : names)
        name_pointers.push_back(name.c_str());
    const std::u16string folder = configuration_folder();
    const std::u16string path = TrendConfigurationPath(index);
    const int32_t keys[] = {0};
    handle =
        HvADOOpenFromConfig(path.c_str(), folder.c_str(), count + 1, name_pointers.data(),
                            types.data(), 1, keys, 0, nullptr, writing ? mode_write : mode_read);
    return handle;
}

void* GetBatchHandle(int index, bool open) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
    if (slot == nullptr || slot->Group().storage_kind != storage_database)
        return nullptr;
    void*& handle = slot->Group().batch_handle;
    // Without `open` this only reports whether the table is open, as the synchronizing exports
    // need.
    if (handle != nullptr || !open)
        return handle;
    const std::u16string folder = configuration_folder();
    HvADODBConfig config;
    HvADOLoadDBConfigEx(config, TrendConfigurationPath(index).c_str());
    HvADODBConfig defaults;
    HvADOLoadDefaultDBConfigEx(defaults, folder.c_str());
    MergeDefaultDBConfig(config, defaults);
    const char16_t* const halves[] = {u"PRI", u"SEC"};
    HvADOConfig* configs[] = {&config.primary, &config.secondary};
    for (int half = 0; half < 2; ++half) {
        // For index 0 the keys are TREND001BATCHPRI and TREND001BATCHSEC. The names are set after
        // the merge, so the defaults cannot replace them.
        const std::u16string key =
            platform::Format(u"TREND%03dBATCH%s", index + 1, std::u16string(halves[half]));
        configs[half]->setting1012 = 0;
        configs[half]->table_name.assign(
            application_text(u"Trend", key.c_str(), u"BatchHistory", 1023));
    }
    // All groups share this path, so each open overwrites it with the settings of its own group.
    // RuntimeLock, held from the save to the open, keeps another group from writing in between.
    const std::u16string path = in_folder(folder, u"BatchHistory.trd");
    HvADOSaveDBConfigEx(config, path.c_str());
    CTrendBatchColumns& columns = HistoryRuntime().m_batchColumns;
    handle = HvADOOpenFromConfig(path.c_str(), folder.c_str(), CTrendBatchColumns::column_count,
                                 columns.Names(), CTrendBatchColumns::Types(),
                                 CTrendBatchColumns::key_count, CTrendBatchColumns::Keys(), 0,
                                 nullptr, mode_batch);
    return handle;
}
