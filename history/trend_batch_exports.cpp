// The batch exports of the trend database: a group's running batch, the batches kept in
// the shared batch history table, and the batch files of file groups. Each runs under
// TrendDatabaseLock (the table handles) and RuntimeLock (the group).
#include "history/trend_database.h"

#include "exports/tr.h"
#include "foundation/existing_path.h"
#include "foundation/export_guard.h"
#include "foundation/pel_string.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "history/database_library.h"
#include "history/history_runtime.h"
#include "platform/clock.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// For this storage kind TRBatchDelete removes a file; for any other kind it marks rows of the
// batch table.
constexpr int storage_files = 0;
// Positions in a batch row, which must agree with the order in which TRDBBatchStart fills its row.
constexpr int column_group = 0;
constexpr int column_name = 1;
constexpr int column_start = 2;
constexpr int column_end = 3;
constexpr int column_deleted = 7;

// Holds both locks in their order for a batch export's run.
class CBatchHold {
public:
    CBatchHold() : in_use_(GetVoxtaneApp().TrendDatabaseLock), hold_(GetVoxtaneApp().RuntimeLock) {}

private:
    // Members are constructed in the order of their declaration and destroyed in reverse, whatever
    // the initializer list says. Swapping these two would swap the order of the locks and could
    // deadlock with code that takes them in this one.
    CSingleLock in_use_;
    CSingleLock hold_;
};

std::u16string text_or_empty(const char16_t* text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// The batch a name gives: its last part after a backslash, in upper case.
std::u16string batch_name_of(const char16_t* name) {
    std::u16string text = text_or_empty(name);
    const size_t slash = text.rfind(u'\\');
    if (slash != std::u16string::npos)
        text.erase(0, slash + 1);
    for (char16_t& character : text)
        character = pel_string_support::to_upper(character);
    return text;
}

// Null and empty texts both become one blank, so the columns filled through this function never
// receive an empty text.
std::u16string blank_if_empty(const char16_t* text) {
    std::u16string value = text_or_empty(text);
    return value.empty() ? std::u16string(u" ") : value;
}

// Group_Number = number AND Batch_Name = name [AND more...].
std::vector<_CHvADOCriteria> batch_criteria(int index, const std::u16string& name) {
    std::vector<_CHvADOCriteria> criteria(3);
    // Groups count from 0 in the exports and from 1 in the table: index 4 is group number 5.
    // TRDBBatchStart stores the number the same way.
    HvADOSetIntCriteria(criteria[0], column_group, hvado_equal, index + 1);
    HvADOSetCriteria(criteria[1], hvado_and);
    HvADOSetStringCriteria(criteria[2], column_name, name.c_str());
    return criteria;
}

// Adds two entries, the connective and the comparison, so the list must already hold a comparison
// or it would begin with AND. The criterion is moved from and should not be read afterwards.
void and_also(std::vector<_CHvADOCriteria>& criteria, _CHvADOCriteria&& criterion) {
    criteria.emplace_back();
    HvADOSetCriteria(criteria.back(), hvado_and);
    criteria.push_back(std::move(criterion));
}

// Takes no lock itself; the exports that call it hold CBatchHold first.
int end_running_batch(int index) {
    CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
    void* batch = GetBatchHandle(index, true);
    if (slot == nullptr || batch == nullptr || slot->Group().batch_name.empty())
        return 0;
    // Copied before the clearing because the criteria still need the name. An empty batch_name
    // marks a group without a running batch, and it is set before the update, so the group counts
    // as stopped whatever the update returns.
    const std::u16string name = slot->Group().batch_name;
    slot->Group().batch_name.clear();
    std::vector<_CHvADOCriteria> criteria = batch_criteria(index, name);
    _CHvADOCriteria started;
    // The start time tells this run from earlier batches of the same name in the same group.
    HvADOSetTSCriteria(started, column_start, hvado_equal, slot->Group().batch_start);
    and_also(criteria, std::move(started));
    _CHvADOValue end;
    HvADOSetTS(end, platform::system_time_as_filetime());
    const int32_t columns[] = {column_end};
    return HvADOUpdate(batch, 1, columns, &end, static_cast<int>(criteria.size()), criteria.data());
}

// The UTC start and end of a batch that is not deleted; a running batch ends now.
bool batch_interval(int index, const char16_t* name, FILETIME& start, FILETIME& end) {
    const std::u16string batch = batch_name_of(name);
    void* handle = GetBatchHandle(index, true);
    if (batch.empty() || handle == nullptr)
        return false;
    std::vector<_CHvADOCriteria> criteria = batch_criteria(index, batch);
    _CHvADOCriteria kept;
    HvADOSetBoolCriteria(kept, column_deleted, 0);
    and_also(criteria, std::move(kept));
    const int32_t order[] = {column_start, 1};
    if (HvADOQuery(handle, 0, nullptr, static_cast<int>(criteria.size()), criteria.data(), 1, order,
                   0) <= 0) {
        // The handle is not closed here, so its query is ended on this path as well as after the
        // loop.
        HvADOEndQuery(handle);
        return false;
    }
    std::vector<_CHvADOValue> values(CTrendBatchColumns::column_count + 1);
    bool found = false;
    while (HvADONext(handle, values.data()) != 0) {
        // Several rows can carry the same name. The start comes from the first row, while each row
        // overwrites the end, so the last one stays: rows of 8 to 9 and then 10 to 11 o'clock give
        // 8 to 11.
        if (!found)
            HvADOGetTS(values[column_start], start);
        HvADOGetTS(values[column_end], end);
        found = true;
    }
    HvADOEndQuery(handle);
    // An end with either half zero counts as not set; TRDBBatchStart stores {0, 0} for a batch
    // that has just begun.
    if (found && (end.dwLowDateTime == 0 || end.dwHighDateTime == 0))
        end = platform::system_time_as_filetime();
    return found;
}

// The native path of a ".hst" file inside the history folder that `name` gives, or an
// empty path: links and ".." are resolved before the test.
std::filesystem::path history_file_of(const char16_t* name) {
    std::u16string text = text_or_empty(name);
    // Where the platform does not take a backslash as a separator, the whole name would otherwise
    // be a single path component.
    for (char16_t& character : text)
        if (character == u'\\')
            character = u'/';
    if (text.empty())
        return {};
    const std::filesystem::path folder_text(
        platform::utf16_to_utf8(GetVoxtaneApp().m_folders.history_folder));
    std::filesystem::path file(platform::utf16_to_utf8(text));
    // A relative name is taken from the history folder, not from the process's current directory.
    if (file.is_relative())
        file = folder_text / file;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(folder_text, error);
    if (error)
        return {};
    // weakly_canonical also accepts a path whose last parts do not exist, so a result here does
    // not mean that the file is there.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, error);
    if (error)
        return {};
    std::string extension = resolved.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& character : extension)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    // Compares whole path components, not characters: for the folder /data/history, the file
    // /data/history2/a.hst differs at "history2". All of the folder's components must match, and
    // the file must have at least one more.
    const auto [in_folder, in_file] =
        std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    if (extension != ".hst" || in_folder != folder.end() || in_file == resolved.end())
        return {};
    return resolved;
}

} // namespace

extern "C" {

VX_EXPORT int TRDBBatchStart(int index, const char16_t* name, const char16_t* description) {
    return run_guarded(u"TRDBBatchStart", 0, [&] {
        CBatchHold hold;
        // A batch still running is ended before the new name is checked, so it ends even when this
        // call then returns 0.
        end_running_batch(index);
        const std::u16string batch = batch_name_of(name);
        CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
        if (batch.empty() || slot == nullptr)
            return 0;
        void* handle = GetBatchHandle(index, true);
        void* table = TrendTableHandle(index, true);
        if (handle == nullptr || table == nullptr)
            return 0;
        // One reading of the clock serves both the row and the group. end_running_batch finds the
        // row by comparing its start column with batch_start, so two separate readings could keep
        // it from matching.
        const FILETIME now = platform::system_time_as_filetime();
        std::vector<_CHvADOValue> row(CTrendBatchColumns::column_count);
        HvADOSetInt(row[0], index + 1);
        HvADOSetString(row[1], batch.c_str());
        HvADOSetTS(row[2], now);
        HvADOSetTS(row[3], FILETIME{0, 0});
        HvADOSetString(row[4], blank_if_empty(HvADOGetPrimaryTable(table)).c_str());
        HvADOSetString(row[5], blank_if_empty(HvADOGetSecondaryTable(table)).c_str());
        HvADOSetString(row[6], blank_if_empty(description).c_str());
        HvADOSetBool(row[7], 0);
        slot->Group().batch_start = now;
        slot->Group().batch_name = batch;
        return HvADOAdd(handle, row.data());
    });
}

VX_EXPORT int TRDBBatchEnd(int index) {
    return run_guarded(u"TRDBBatchEnd", 0, [&] {
        CBatchHold hold;
        return end_running_batch(index);
    });
}

VX_EXPORT int TRDBGetBatchInterval(int index, const char16_t* name, FILETIME* start,
                                   FILETIME* end) {
    return run_guarded(u"TRDBGetBatchInterval", 0, [&] {
        CBatchHold hold;
        // The results go through locals, so the caller's times stay untouched when no batch is
        // found. Either pointer may be null if that time is not wanted.
        FILETIME first{0, 0};
        FILETIME last{0, 0};
        if (!batch_interval(index, name, first, last))
            return 0;
        if (start != nullptr)
            *start = first;
        if (end != nullptr)
            *end = last;
        return 1;
    });
}

VX_EXPORT int TRBatchDelete(int index, const char16_t* name) {
    return run_guarded(u"TRBatchDelete", 0, [&] {
        CBatchHold hold;
        CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
        if (slot == nullptr)
            return 0;
        if (slot->Group().storage_kind == storage_files) {
            const std::filesystem::path file = history_file_of(name);
            std::error_code error;
            // An empty path means that history_file_of refused the name; the second test turns
            // away folders and files that do not exist.
            if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
                RuntimeTrace(u"TRBatchDelete: not a history file of the history folder: " +
                             text_or_empty(name));
                return 0;
            }
            return std::filesystem::remove(file, error) ? 1 : 0;
        }
        void* handle = GetBatchHandle(index, true);
        const std::u16string batch = batch_name_of(name);
        if (handle == nullptr || batch.empty())
            return 0;
        std::vector<_CHvADOCriteria> criteria = batch_criteria(index, batch);
        // Rows are only marked as deleted, not removed, and batch_interval then leaves them out.
        // The criteria hold no start time, so every row of this name in the group is marked.
        _CHvADOValue deleted;
        HvADOSetBool(deleted, 1);
        const int32_t columns[] = {column_deleted};
        return HvADOUpdate(handle, 1, columns, &deleted, static_cast<int>(criteria.size()),
                           criteria.data());
    });
}

VX_EXPORT int TRBatchExist(int index, const char16_t* name) {
    return run_guarded(u"TRBatchExist", 0, [&] {
        CBatchHold hold;
        CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(index);
        // For storage kind 1 the batch table decides, so a batch marked as deleted counts as
        // missing. Any other kind, and an index without a group, falls through to a file test on
        // the name as given.
        if (slot != nullptr && slot->Group().storage_kind == 1) {
            FILETIME start{0, 0};
            FILETIME end{0, 0};
            return batch_interval(index, name, start, end) ? 1 : 0;
        }
        return IsExistingFile(name);
    });
}

} // extern "C"
