// The window, the day search, the start searches and the two read loops of the trend
// file readers, shared by the sample, row and batch readers through a sink that takes
// each record.
#include "history/trend_file_readers.h"

#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/app_folders.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/system_time.h"
#include "platform/text.h"
#include "tags/tag_value.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t first_named_day =
    platform::seconds_from_1601_to_1970 * platform::filetime_units_per_second;

int64_t saturating_add(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int64_t saturating_subtract(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return difference;
}

// (hours + epsilon) hours in units, truncated toward zero; NaN is 0 and the ends of the
// range hold what lies beyond them.
int64_t hours_in_units(double hours, double epsilon) {
    const double units = (hours + epsilon) * static_cast<double>(trend_units_per_hour);
    if (std::isnan(units))
        return 0;
    if (units >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (units <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(units);
}

int64_t count_of(const FILETIME* time) {
    return time != nullptr ? static_cast<int64_t>(platform::filetime_to_u64(*time)) : 0;
}

// Which reader runs, and what it leaves out.
enum class ReaderKind { samples, rows, batch_rows };

// What one read asks for.
struct CTrendFileRequest {
    ReaderKind kind = ReaderKind::rows;
    int group_number = 0; // names the first file and the next day's item
    int64_t start = 0;
    bool backward = false;
    double hours = 0.0;
    int maximum = 0;
    std::u16string file_name; // the file to read; empty: the group's day files
    int64_t back_offset = 0;
    const char16_t* invalid_names_trace = u"Invalid history file!";
};

// Takes the records of a read.
class CTrendItemSink {
public:
    virtual ~CTrendItemSink() = default;
    // Chooses what to read from the first file's names; false refuses the file (the
    // read gives 0). Sets the group whose day files follow the first.
    virtual bool TakeNames(const std::vector<std::u16string>& names, int& later_group) = 0;
    // The columns each record must hold (later files with fewer are not read).
    virtual int ColumnsNeeded() const = 0;
    virtual void Append(int position, const CHstRecord& record) = 0;
};

// The day file of the group at the local date of `time`; false when it does not open
// (a time before 1970 names no file, and nothing is opened for it).
bool open_day_file(CTrendHistoryFile& file, int group_number, int64_t time) {
    const std::u16string name = MakeHstFileName(group_number, time);
    if (name.front() == u'?')
        return false;
    char16_t path[max_composed_path_length + 1] = {};
    if (APAppHstPath(name.c_str(), path) == nullptr)
        return false;
    return file.Open(path);
}

// Moves the day cursor one day at a time toward `limit` until the group's file of a
// day opens; false when the cursor passes a day beyond the limit (or before 1970).
bool find_next_day_file(CTrendHistoryFile& file, int group_number, int64_t& cursor, bool backward,
                        int64_t limit) {
    const int64_t last_backward = saturating_subtract(limit, trend_units_per_day);
    const int64_t last_forward = saturating_add(limit, trend_units_per_day);
    for (;;) {
        const int64_t moved =
            saturating_add(cursor, backward ? -trend_units_per_day : trend_units_per_day);
        if (moved == cursor)
            return false;
        cursor = moved;
        if (backward ? cursor <= last_backward : cursor > last_forward)
            return false;
        if (backward && cursor < first_named_day)
            return false;
        if (open_day_file(file, group_number, cursor))
            return true;
    }
}

// A file after the first: its head and record count, and at least the columns read.
bool usable_later_file(CTrendHistoryFile& file, int columns_needed) {
    return file.ReadHead() && file.CountRecords() && file.Header().tag_count >= columns_needed;
}

// One read, over the sink's type so that the per-record calls are direct.
template <class Sink> class CTrendFileRead {
public:
    CTrendFileRead(const CTrendFileRequest& request, Sink& sink)
        : request_(request), sink_(sink), backward_(request.backward) {
        if (backward_) {
            end_ = saturating_subtract(request.start, request.back_offset);
            begin_ = SubtractHours(end_, request.hours);
        } else {
            begin_ = request.start;
            end_ = AddHours(begin_, request.hours);
        }
    }

    // The read's result (1 when items were delivered) and their count.
    int Run(int& count);

private:
    bool named() const { return !request_.file_name.empty(); }
    bool batch() const { return request_.kind == ReaderKind::batch_rows; }
    int64_t limit() const { return backward_ ? begin_ : end_; }

    bool open_first_file();
    bool read_first_head();
    void apply_named_start();
    int64_t find_start(int64_t& found_time);
    void append_next_day_item(int64_t found_time);
    bool move_to_next_file();
    int read_forward(int64_t index);
    int read_backward(int64_t index);
    void append(const CHstRecord& record) {
        sink_.Append(count_, record);
        ++count_;
        last_time_ = record.time;
    }

    const CTrendFileRequest& request_;
    Sink& sink_;
    CTrendHistoryFile file_;
    bool backward_;
    int64_t begin_ = 0;
    int64_t end_ = 0;
    int64_t cursor_ = 0; // the day of the open day file
    int later_group_ = 0;
    int count_ = 0;
    int64_t last_time_ = 0;
};

template <class Sink> bool CTrendFileRead<Sink>::open_first_file() {
    if (named())
        return file_.Open(request_.file_name);
    cursor_ = backward_ ? end_ : begin_;
    if (open_day_file(file_, request_.group_number, cursor_))
        return true;
    return find_next_day_file(file_, request_.group_number, cursor_, backward_, limit());
}

template <class Sink> bool CTrendFileRead<Sink>::read_first_head() {
    if (!file_.ReadHead())
        return false;
    std::vector<std::u16string> names;
    const CTrendHistoryFile::NamesResult result = file_.ReadNames(names);
    if (result == CTrendHistoryFile::NamesResult::too_few_pairs) {
        file_.Close();
        RuntimeTrace(request_.invalid_names_trace);
        return false;
    }
    if (result != CTrendHistoryFile::NamesResult::names)
        return false;
    later_group_ = request_.group_number;
    if (!sink_.TakeNames(names, later_group_))
        return false;
    return file_.CountRecords();
}

// A given file is read from its last record: the samples reader always backward from
// it, the row reader when it reads backward.
template <class Sink> void CTrendFileRead<Sink>::apply_named_start() {
    if (!named() || batch())
        return;
    if (request_.kind != ReaderKind::samples && !backward_)
        return;
    CHstRecord last;
    if (file_.ReadRecordAlone(file_.RecordCount() - 1, last) !=
        CTrendHistoryFile::ReadResult::record)
        return;
    end_ = saturating_subtract(last.time, request_.back_offset);
    begin_ = SubtractHours(end_, request_.hours);
    backward_ = true;
}

template <class Sink> int64_t CTrendFileRead<Sink>::find_start(int64_t& found_time) {
    found_time = end_;
    return backward_ ? FindBackwardStartRecord(file_, end_, found_time)
                     : FindForwardStartRecord(file_, begin_);
}

// The first record of the next day's file, when the whole file ends before the window
// does. Not with a maximum of one, which the record found takes.
template <class Sink> void CTrendFileRead<Sink>::append_next_day_item(int64_t found_time) {
    if (named() || batch() || found_time >= end_ || request_.maximum < 2)
        return;
    CTrendHistoryFile next;
    CHstRecord first;
    if (open_day_file(next, request_.group_number,
                      saturating_add(found_time, trend_units_per_day)) &&
        usable_later_file(next, sink_.ColumnsNeeded()) &&
        next.ReadRecordAlone(0, first) == CTrendHistoryFile::ReadResult::record)
        append(first);
}

// Closes the file and opens the next day file in the read's direction from the last
// item (or the file's day); false when none is found or it cannot be read. The records
// of a day file lie on its day; a damaged time elsewhere does not move the search,
// which goes on from the file's own day (rather than walking every day between that
// time and the window, or reading a file again).
template <class Sink> bool CTrendFileRead<Sink>::move_to_next_file() {
    file_.Close();
    if (count_ > 0 && MakeHstFileName(1, last_time_) == MakeHstFileName(1, cursor_))
        cursor_ = last_time_;
    return find_next_day_file(file_, later_group_, cursor_, backward_, limit()) &&
           usable_later_file(file_, sink_.ColumnsNeeded());
}

template <class Sink> int CTrendFileRead<Sink>::read_forward(int64_t index) {
    CHstRecord record;
    do {
        const CTrendHistoryFile::ReadResult result = file_.ReadRecord(index, false, record);
        if (result == CTrendHistoryFile::ReadResult::record) {
            append(record);
            ++index;
        } else if (result == CTrendHistoryFile::ReadResult::failed || named() || batch() ||
                   !move_to_next_file()) {
            break;
        } else {
            index = 0;
        }
    } while (count_ < request_.maximum && (count_ == 0 || last_time_ <= end_));
    if (count_ == 1 && last_time_ > end_)
        count_ = 0;
    return count_ > 0 ? 1 : 0;
}

template <class Sink> int CTrendFileRead<Sink>::read_backward(int64_t index) {
    CHstRecord record;
    do {
        const CTrendHistoryFile::ReadResult result = file_.ReadRecord(index, true, record);
        if (result == CTrendHistoryFile::ReadResult::failed)
            break;
        if (result == CTrendHistoryFile::ReadResult::record) {
            append(record);
            --index;
            if (index >= 0)
                continue;
        }
        if (named() || batch() || !move_to_next_file())
            break;
        index = file_.RecordCount() - 1;
    } while (count_ < request_.maximum && (count_ == 0 || last_time_ > begin_));
    return count_ > 0 ? 1 : 0;
}

template <class Sink> int CTrendFileRead<Sink>::Run(int& count) {
    count = 0;
    if (request_.maximum < 1 || !open_first_file() || !read_first_head())
        return 0;
    apply_named_start();
    int64_t found_time = end_;
    int64_t index = find_start(found_time);
    if (index < 0) {
        if (named() || batch() || !move_to_next_file())
            return 0;
        index = backward_ ? file_.RecordCount() - 1 : 0;
    } else if (backward_) {
        append_next_day_item(found_time);
    }
    const int result = backward_ ? read_backward(index) : read_forward(index);
    count = count_;
    return result;
}

// The samples of one tag: its column in the first file.
class CSampleSink final : public CTrendItemSink {
public:
    CSampleSink(TrendSample* samples, std::u16string element_name)
        : samples_(samples), element_name_(std::move(element_name)) {}
    bool TakeNames(const std::vector<std::u16string>& names, int&) override {
        for (size_t column = 0; column < names.size(); ++column)
            if (platform::equal_ignoring_case(names[column], element_name_)) {
                column_ = static_cast<int>(column);
                return true;
            }
        return false;
    }
    int ColumnsNeeded() const override { return column_ + 1; }
    void Append(int position, const CHstRecord& record) override {
        samples_[position] = TrendSample{
            platform::u64_to_filetime(static_cast<uint64_t>(record.time)), record.Value(column_)};
    }

private:
    TrendSample* samples_;
    std::u16string element_name_;
    int column_ = 0;
};

// Whole rows: the first file's tag count of values each.
class CRowSink final : public CTrendItemSink {
public:
    CRowSink(TrendRow* rows, int value_limit) : rows_(rows), value_limit_(value_limit) {}
    bool TakeNames(const std::vector<std::u16string>& names, int& later_group) override {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        const CTrendTagInfo* tag = TRGetTagInfo(names.front().c_str());
        if (tag == nullptr)
            return false;
        later_group = tag->group_index + 1;
        const int limit = value_limit_ >= 0 ? value_limit_ : TRGetGroupBodyCount(tag->group_index);
        columns_ = std::min(static_cast<int>(names.size()), std::max(limit, 0));
        return true;
    }
    int ColumnsNeeded() const override { return columns_; }
    void Append(int position, const CHstRecord& record) override {
        TrendRow& row = rows_[position];
        row.time = platform::u64_to_filetime(static_cast<uint64_t>(record.time));
        if (row.values != nullptr)
            record.CopyValues(row.values, columns_);
    }

private:
    TrendRow* rows_;
    int value_limit_;
    int columns_ = 0;
};

// The trended element a tag text names, its name and its group number (from its value
// cell); false when it is not trended in a group.
bool resolve_trended_element(const char16_t* tag, std::u16string& element_name, int& group_number) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CVar named_var{};
    DBGetVarExt(&named_var, tag, nullptr);
    CVar target = named_var;
    VXGetIndirectVar(&named_var, nullptr, &target);
    CVar element = target;
    CVar index_tag{};
    VXGetArrayVar(&target, &element, &index_tag);
    if (element.tag == 0)
        return false;
    char16_t text[257] = {};
    if (DBGetVarName(&element, text, 257) == 0)
        return false;
    element_name = text;
    CTagValue* cell = nullptr;
    if (VXFindVar(&element, nullptr, &cell, 0) == 0 || cell == nullptr ||
        (cell->state_flags & CTagValue::trended_flag) == 0)
        return false;
    group_number = static_cast<int>((cell->state_flags & CTagValue::trend_group_mask) >>
                                    CTagValue::trend_group_shift);
    return group_number != 0;
}

std::u16string text_of(const char16_t* text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

} // namespace

int64_t AddHours(int64_t time, double hours) {
    return saturating_add(time, hours_in_units(hours, 0.000001));
}

int64_t SubtractHours(int64_t time, double hours) {
    return saturating_subtract(time, hours_in_units(hours, 0.0000001));
}

int64_t FindForwardStartRecord(CTrendHistoryFile& file, int64_t begin) {
    // The last record at or before `begin`, by halving [lo, hi).
    int64_t lo = 0;
    int64_t hi = file.RecordCount();
    int64_t lo_time = 0;
    CHstRecord record;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (file.ReadRecordAlone(mid, record) != CTrendHistoryFile::ReadResult::record)
            return -1;
        if (record.time <= begin) {
            lo = mid + 1;
            lo_time = record.time;
        } else {
            hi = mid;
        }
    }
    const int64_t found = lo - 1;
    if (found < 0 || lo_time == begin)
        return std::max<int64_t>(found, 0);
    return found == file.RecordCount() - 1 ? -1 : found;
}

int64_t FindBackwardStartRecord(CTrendHistoryFile& file, int64_t end, int64_t& found_time) {
    // The first record at or after `end`, by halving [lo, hi).
    const int64_t count = file.RecordCount();
    int64_t lo = 0;
    int64_t hi = count;
    int64_t hi_time = 0;
    int64_t last_time = 0;
    CHstRecord record;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (file.ReadRecordAlone(mid, record) != CTrendHistoryFile::ReadResult::record)
            return -1;
        if (record.time < end) {
            lo = mid + 1;
            if (mid == count - 1)
                last_time = record.time;
        } else {
            hi = mid;
            hi_time = record.time;
        }
    }
    if (lo == count) {
        found_time = last_time;
        return count - 1;
    }
    found_time = lo == 0 ? hi_time : end;
    return lo;
}

int ReadTagSamplesFromFiles(TrendSample* samples, int* count, const char16_t* tag,
                            const FILETIME* start, int backward, double hours, int maximum,
                            const char16_t* file_name, const FILETIME* back_offset) {
    if (count != nullptr)
        *count = 0;
    if (samples == nullptr || count == nullptr || tag == nullptr || start == nullptr || maximum < 1)
        return 0;
    CTrendFileRequest request;
    request.kind = ReaderKind::samples;
    std::u16string element_name;
    if (!resolve_trended_element(tag, element_name, request.group_number))
        return 0;
    request.start = count_of(start);
    request.backward = backward != 0;
    request.hours = hours;
    request.maximum = maximum;
    request.file_name = text_of(file_name);
    request.back_offset = count_of(back_offset);
    request.invalid_names_trace = u"Invalid history file";
    CSampleSink sink(samples, element_name);
    return CTrendFileRead<CSampleSink>(request, sink).Run(*count);
}

int ReadTrendRowsFromFiles(TrendRow* rows, int* count, int group_number, const FILETIME* start,
                           int backward, double hours, int maximum, const char16_t* file_name,
                           const FILETIME* back_offset, bool batch, int value_limit) {
    if (count != nullptr)
        *count = 0;
    if (rows == nullptr || count == nullptr || start == nullptr)
        return 0;
    CTrendFileRequest request;
    request.kind = batch ? ReaderKind::batch_rows : ReaderKind::rows;
    request.group_number = group_number;
    request.start = count_of(start);
    request.backward = backward != 0;
    request.hours = hours;
    request.maximum = maximum;
    request.file_name = batch ? JoinedWithApplicationFolder(file_name) : text_of(file_name);
    if (batch && request.file_name.empty())
        return 0;
    request.back_offset = count_of(back_offset);
    CRowSink sink(rows, value_limit);
    return CTrendFileRead<CRowSink>(request, sink).Run(*count);
}

int ReadTrendFileColumns(int group_number, const FILETIME* start, int backward, double hours,
                         const FILETIME* back_offset, const char16_t* file_name,
                         std::map<std::u16string, int>& names) {
    if (start == nullptr)
        return 0;
    CTrendHistoryFile file;
    const std::u16string path = JoinedWithApplicationFolder(file_name);
    const int64_t start_count = count_of(start);
    bool opened = false;
    if (!path.empty()) {
        opened = file.Open(path);
    } else {
        const bool reads_backward = backward != 0;
        int64_t begin = start_count;
        int64_t end = AddHours(begin, hours);
        if (reads_backward) {
            end = saturating_subtract(start_count, count_of(back_offset));
            begin = SubtractHours(end, hours);
        }
        int64_t cursor = reads_backward ? end : begin;
        opened = open_day_file(file, group_number, cursor) ||
                 find_next_day_file(file, group_number, cursor, reads_backward,
                                    reads_backward ? begin : end);
    }
    if (!opened || !file.ReadHead())
        return 0;
    std::vector<std::u16string> columns;
    const CTrendHistoryFile::NamesResult result = file.ReadNames(columns);
    file.Close();
    if (result == CTrendHistoryFile::NamesResult::too_few_pairs)
        RuntimeTrace(u"Invalid history file!");
    if (result != CTrendHistoryFile::NamesResult::names)
        return 0;
    for (size_t column = 0; column < columns.size(); ++column) {
        std::u16string upper = columns[column];
        for (char16_t& character : upper)
            character = platform::to_upper(character);
        names[upper] = static_cast<int>(column);
    }
    return 1;
}

std::u16string JoinedWithApplicationFolder(const char16_t* name) {
    if (name == nullptr || name[0] == u'\0')
        return {};
    if (APIsAppendAppPath(name) == 0)
        return name;
    char16_t path[max_composed_path_length + 1] = {};
    if (APAppPath(name, path) == nullptr)
        return {};
    return path;
}
