// The tag list readers (see tag_list_reader.h). What a reader skips or ignores (a list
// that does not open, a line that ends a list early, a tag line without its "#", a
// record of a version it does not read, a record whose block lacks its marker line,
// tags beyond the largest count) is traced with the file, the line number and the
// reason, and counted in the database's counts, so that no text of a list is dropped
// without a word. The traces change nothing that is loaded.
#include "tags/tag_list_reader.h"

#include "alarms/alarm_seams.h"
#include "foundation/existing_path.h"
#include "foundation/trace.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/tag_list_lines.h"
#include "tags/tag_list_records.h"
#include "tags/vox_database.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr size_t internal_line_limit = 259;
constexpr size_t soft_plc_line_limit = 1023;
constexpr size_t base_line_limit = 2047;
constexpr size_t application_line_limit = 1023;
constexpr size_t continuation_line_limit = 4095;
constexpr char16_t escape_before_bar = u'\x02';

// The lines of a tag list as CTagListLines gives them, numbered as in the file. Each
// file line is taken whole and cut here, so that every piece of a line longer than a
// read's limit keeps the number of the line it came from.
class CNumberedLines {
public:
    bool Open(std::u16string_view path) { return lines_.Open(path); }

    // The next line, or its first `limit` characters; false at the end of the file.
    bool Next(size_t limit, std::u16string& line) {
        if (!has_pending_) {
            if (!lines_.Next(std::numeric_limits<size_t>::max(), pending_))
                return false;
            has_pending_ = true;
            offset_ = 0;
            pending_number_ = ++lines_read_;
            pending_starts_line_ = true;
        }
        number_ = pending_number_;
        at_line_start_ = pending_starts_line_;
        if (pending_.size() - offset_ <= limit) {
            if (offset_ == 0)
                line.swap(pending_);
            else
                line.assign(pending_, offset_);
            pending_.clear();
            offset_ = 0;
            has_pending_ = false;
            return true;
        }
        line.assign(pending_, offset_, limit);
        offset_ += limit;
        pending_starts_line_ = false;
        return true;
    }

    // The line just read comes again with the next call, with its number.
    void GiveBack(std::u16string_view line) {
        if (!has_pending_)
            pending_.clear();
        pending_.replace(0, offset_, line);
        offset_ = 0;
        has_pending_ = true;
        pending_number_ = number_;
        pending_starts_line_ = at_line_start_;
    }

    // The count of the lines left in the file (a pending piece counts as one).
    int CountRemaining() {
        const int count = has_pending_ ? 1 : 0;
        has_pending_ = false;
        pending_.clear();
        return count + lines_.CountRemaining();
    }

    // The number in the file of the line the last read came from (1 for the header).
    int Number() const { return number_; }
    // Whether the last read began a line of the file (rather than continuing one).
    bool AtLineStart() const { return at_line_start_; }

private:
    CTagListLines lines_;
    std::u16string pending_;
    size_t offset_ = 0;
    bool has_pending_ = false;
    int lines_read_ = 0;
    int pending_number_ = 0;
    // Whether the pending text (from `offset_`) begins a line of the file.
    bool pending_starts_line_ = true;
    int number_ = 0;
    bool at_line_start_ = true;
};

// One list being read: the database, the file and its lines, and the trace and count
// of what the reading leaves out.
class CListReading {
public:
    CListReading(CVoxDatabase& database, std::u16string_view path)
        : database(database), path(path) {}
    CListReading(const CListReading&) = delete;
    CListReading& operator=(const CListReading&) = delete;

    // Opens the list; a list that must open and does not is traced with its path.
    bool Open(bool must_open) {
        if (lines.Open(path))
            return true;
        if (must_open)
            RuntimeTrace(platform::Format(IsExistingFile(path.c_str())
                                              ? u"Tag list %s cannot be opened"
                                              : u"Tag list %s does not exist",
                                          path));
        return false;
    }

    // Traces "Tag list <path> line <n>: <reason>" and counts `count` lines ignored.
    void Ignore(int line, int count, std::u16string_view reason) {
        RuntimeTrace(
            platform::Format(u"Tag list %s line %d: %s", path, line, std::u16string(reason)));
        database.Counts().tag_list_ignored_lines += count;
    }

    void CountRecord() { database.Counts().tag_list_records += 1; }

    // A tag line whose tag could not be inserted. Once the database holds its largest
    // count, the first such line is traced and the later ones are summed up by Finish.
    void NoteNotInserted(int line, std::u16string_view name) {
        if (database.Counts().total < CVoxDatabase::max_tag_count) {
            Ignore(line, 1,
                   platform::Format(u"tag '%s' could not be inserted", std::u16string(name)));
            return;
        }
        if (full_lines_ == 0)
            Ignore(line, 1,
                   platform::Format(u"tag '%s' is not loaded: the database holds its largest "
                                    u"count of %d tags",
                                    std::u16string(name), CVoxDatabase::max_tag_count));
        else
            last_full_line_ = line;
        if (full_lines_ == 1)
            first_full_line_ = line;
        ++full_lines_;
    }

    // The summary of the tags left out beyond the first one traced.
    void Finish() {
        if (full_lines_ < 2)
            return;
        const int more = full_lines_ - 1;
        RuntimeTrace(platform::Format(u"Tag list %s lines %d to %d: %d more tags not loaded: "
                                      u"the database holds its largest count of %d tags",
                                      path, first_full_line_, last_full_line_, more,
                                      CVoxDatabase::max_tag_count));
        database.Counts().tag_list_ignored_lines += more;
    }

    CVoxDatabase& database;
    const std::u16string path;
    CNumberedLines lines;

private:
    int full_lines_ = 0;
    int first_full_line_ = 0;
    int last_full_line_ = 0;
};

struct TagLine {
    std::u16string name;
    int array_size = 0;
    int type_code = 0;
    std::u16string class_name;
    std::u16string description;
    bool has_field = false;
    // Both the array size and the type code are written as decimal integers.
    bool numeric_size_and_type = false;
};

bool is_decimal_integer(std::u16string_view text) {
    text = platform::trim_wide_space(text);
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+'))
        text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Splits off the lead field (up to the first "|"), then reads the five fields.
TagLine split_tag_line(std::u16string_view line) {
    TagLine fields;
    size_t position = 0;
    while (position < line.size() && line[position] == u'|')
        ++position;
    fields.has_field = position < line.size();
    const size_t bar = line.find(u'|', position);
    position = bar == std::u16string_view::npos ? line.size() : bar + 1;
    std::u16string size_text;
    std::u16string type_text;
    ReadBarFieldToString(line, position, fields.name);
    ReadBarFieldToString(line, position, size_text);
    fields.array_size = platform::text_to_int(size_text);
    ReadBarFieldToString(line, position, type_text);
    fields.type_code = platform::text_to_int(type_text);
    fields.numeric_size_and_type = is_decimal_integer(size_text) && is_decimal_integer(type_text);
    ReadBarFieldToString(line, position, fields.class_name);
    ReadBarFieldToString(line, position, fields.description);
    return fields;
}

// A continuation line that reads as a tag line whose "#" was left out: it holds no
// record key, and a name follows its lead field with a numeric array size and type.
bool reads_as_tag_line_without_marker(std::u16string_view line) {
    if (line.empty() || line[0] == u'#' || line.find(u"<[") != std::u16string_view::npos ||
        line.back() == u'<')
        return false;
    const TagLine fields = split_tag_line(line);
    return fields.has_field && !fields.name.empty() && fields.numeric_size_and_type;
}

// The kinds of attribute records, with what their readers take.
enum class RecordKind { settings, alarm, history, used };

struct RecordKindInfo {
    const char16_t* name; // with its article
    int fields;           // the fields a record of this kind has (0: not fixed)
    int highest_version;  // versions 1 to this are read
};

RecordKindInfo kind_info(RecordKind kind) {
    switch (kind) {
    case RecordKind::settings:
        return {u"a settings", 11, 1};
    case RecordKind::alarm:
        return {u"an alarm", 0, 4};
    case RecordKind::history:
        return {u"a history", 4, 1};
    case RecordKind::used:
        return {u"a used", 2, 1};
    }
    return {u"", 0, 0};
}

// The text of a block with the file line of each piece that went into it.
struct PendingBlock {
    std::u16string text;
    std::vector<std::pair<size_t, int>> line_starts; // offset in the text, line number

    void Append(const std::u16string& line, int number) {
        line_starts.emplace_back(text.size(), number);
        text += line;
    }
    void Clear() {
        text.clear();
        line_starts.clear();
    }
    // The file line of the character at `offset`.
    int LineOf(size_t offset) const {
        auto after = std::upper_bound(
            line_starts.begin(), line_starts.end(), offset,
            [](size_t value, const std::pair<size_t, int>& start) { return value < start.first; });
        return after == line_starts.begin() ? 0 : std::prev(after)->second;
    }
};

// The fields ended by "|" in the text (a "|" after 0x02 ends none).
int count_fields(std::u16string_view text) {
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'|' && (i == 0 || text[i - 1] != escape_before_bar))
            ++count;
    }
    return count;
}

// Looks at each record of a block before it is applied as `kind`: a record of more
// fields than that kind has (a settings or alarm record whose marker line is missing,
// so that it is read as a history or used record) and a record of a version the kind
// does not read are traced; the others count as records read.
void note_block_records(CListReading& reading, RecordKind kind, const PendingBlock& block) {
    const RecordKindInfo info = kind_info(kind);
    const std::u16string_view text = block.text;
    int index = 0;
    std::u16string member;
    for (size_t position = 0;;) {
        const size_t open = text.find(u"<[", position);
        const size_t fields_start = SplitRecordKey(text, position, index, member);
        if (open == std::u16string_view::npos || fields_start == std::u16string_view::npos)
            return;
        position = fields_start;
        const size_t next_open = text.find(u"<[", fields_start);
        const std::u16string_view fields = text.substr(fields_start, next_open - fields_start);
        const int line = block.LineOf(open);
        const int field_count = count_fields(fields);
        if (info.fields > 0 && field_count > info.fields) {
            reading.Ignore(line, 1,
                           platform::Format(u"a record of %d fields is read as %s record, which "
                                            u"has %d: the marker line after its block (\"#A\" "
                                            u"settings, \"#H\" alarm, \"#I\" history) is "
                                            u"missing or another one",
                                            field_count, std::u16string(info.name), info.fields));
            continue;
        }
        const size_t bar = fields.find(u'|');
        const int version =
            bar == std::u16string_view::npos ? 0 : platform::text_to_int(fields.substr(0, bar));
        if (version < 1 || version > info.highest_version) {
            reading.Ignore(line, 1,
                           platform::Format(info.highest_version == 1
                                                ? u"%s record of version %d is not read: only "
                                                  u"version 1 is"
                                                : u"%s record of version %d is not read: only "
                                                  u"versions 1 to 4 are",
                                            std::u16string(info.name), version));
            continue;
        }
        reading.CountRecord();
    }
}

// Applies the pending block as history records, or as used records after an "#I".
void apply_last_block(CListReading& reading, int tag, bool history_seen, PendingBlock& block) {
    if (tag != 0)
        note_block_records(reading, history_seen ? RecordKind::used : RecordKind::history, block);
    if (history_seen)
        ApplyUsedBlock(reading.database, tag, block.text);
    else
        ApplyHistoryBlock(reading.database, tag, block.text);
    block.Clear();
}

// The tag's name for a trace, or a mark that no tag was made.
std::u16string tag_name_for_trace(CVoxDatabase& database, int tag) {
    if (tag == 0)
        return u"(none)";
    return u"'" + std::u16string(database.GetTagName(tag)) + u"'";
}

// Reads the continuation lines of tag n (0: a tag that could not be inserted, whose
// lines are consumed all the same) and applies its blocks.
void ReadContinuationBlocks(CListReading& reading, int tag) {
    CVoxDatabase& database = reading.database;
    CNumberedLines& lines = reading.lines;
    PendingBlock block;
    bool history_seen = false;
    std::u16string line;
    while (lines.Next(continuation_line_limit, line)) {
        if (line.empty() || line[0] != u'#') {
            if (lines.AtLineStart() && reads_as_tag_line_without_marker(line))
                reading.Ignore(lines.Number(), 1,
                               platform::Format(u"reads as a tag line but does not begin with "
                                                u"\"#\": it is taken as continuation text of "
                                                u"tag %s and makes no tag",
                                                tag_name_for_trace(database, tag)));
            block.Append(line, lines.Number());
            continue;
        }
        const char16_t marker = line.size() > 1 ? line[1] : u'\0';
        if (marker == u'A' || marker == u'H' || marker == u'I') {
            const RecordKind kind = marker == u'A'   ? RecordKind::settings
                                    : marker == u'H' ? RecordKind::alarm
                                                     : RecordKind::history;
            // The records of a tag that was not inserted are left out with its line.
            if (tag != 0)
                note_block_records(reading, kind, block);
            if (kind == RecordKind::settings)
                ApplySettingsBlock(database, tag, block.text);
            else if (kind == RecordKind::alarm)
                ApplyAlarmBlock(database, tag, block.text);
            else
                ApplyHistoryBlock(database, tag, block.text);
            history_seen = history_seen || marker == u'I';
            block.Clear();
            continue;
        }
        if (marker == u'P')
            continue;
        apply_last_block(reading, tag, history_seen, block);
        lines.GiveBack(line);
        return;
    }
    // The last tag of the file keeps its pending records.
    apply_last_block(reading, tag, history_seen, block);
}

// A type code above 3 of the soft-PLC, base and application lists names its class by
// the class name: a class with members gives its number + 3, any other a text tag.
int resolve_class_code(CVoxDatabase& database, const TagLine& fields) {
    if (fields.type_code <= 3)
        return fields.type_code;
    int number = 0;
    const CClassList* classes = database.Classes();
    if (classes != nullptr &&
        classes->FindClass(std::u16string(platform::trim_wide_space(fields.class_name)), number) &&
        classes->MemberCount(number) > 0)
        return number + 3;
    return 3;
}

void apply_external_tag(CVoxDatabase& database, int tag, const TagLine& fields, bool indirect) {
    TAGBASE* header = database.Header(tag);
    if (header == nullptr)
        return;
    header->SetIndirect(indirect);
    const int code = resolve_class_code(database, fields);
    if (!indirect) {
        database.SetTagType(code, tag);
    } else if (code > 3) {
        database.SetTagType(code, tag);
        database.SetDeclaredType(code, tag);
    } else {
        header->SetType(database.Shaping(), tag_type_text, 0, 0);
        database.SetDeclaredType(code, tag);
    }
    header->SetArraySize(database.Shaping(), fields.array_size);
    database.SetDescription(tag, std::u16string(platform::trim_wide_space(fields.description)));
}

struct ExternalList {
    size_t line_limit;
    int CTagDatabaseCounts::*count;
    bool must_open;
};

// One reader for the soft-PLC, base and application lists. A line of at most 2
// characters, or one without a field, ends the list; what follows it is counted and
// traced so that dropped lines do not go unnoticed.
int load_external_list(CVoxDatabase& database, std::u16string_view path, const ExternalList& list) {
    CTagDatabaseCounts& counts = database.Counts();
    counts.*list.count = 0;
    CListReading reading(database, path);
    if (!reading.Open(list.must_open))
        return 0;
    CNumberedLines& lines = reading.lines;
    std::u16string line;
    if (!lines.Next(list.line_limit, line))
        return 1;
    while (lines.Next(list.line_limit, line)) {
        if (!line.empty() && line[0] == u'\\')
            continue;
        TagLine fields = split_tag_line(line);
        if (line.size() <= 2 || !fields.has_field) {
            const int number = lines.Number();
            const int ignored = lines.CountRemaining();
            if (ignored > 0)
                reading.Ignore(number, ignored,
                               platform::Format(line.size() <= 2
                                                    ? u"a line of at most 2 characters ends the "
                                                      u"list: %d later lines ignored"
                                                    : u"a line without a field ends the list: %d "
                                                      u"later lines ignored",
                                                ignored));
            reading.Finish();
            return 1;
        }
        const bool indirect = !fields.name.empty() && fields.name[0] == u'@';
        if (indirect)
            fields.name.erase(0, 1);
        const int number = lines.Number();
        const int tag = database.InsertTag(fields.name.c_str());
        if (tag != 0) {
            apply_external_tag(database, tag, fields, indirect);
            counts.*list.count += 1;
        } else {
            reading.NoteNotInserted(number, fields.name);
        }
        ReadContinuationBlocks(reading, tag);
    }
    reading.Finish();
    return 1;
}

} // namespace

int LoadInternalTagList(CVoxDatabase& database, std::u16string_view path) {
    CTagDatabaseCounts& counts = database.Counts();
    counts.internal = 0;
    CVoxDatabase::NoteHeadersChanged();
    CListReading reading(database, path);
    if (!reading.Open(true))
        return 0;
    CNumberedLines& lines = reading.lines;
    std::u16string line;
    if (!lines.Next(internal_line_limit, line))
        return 1;
    while (lines.Next(internal_line_limit, line)) {
        if (!line.empty() && line[0] == u'\\')
            continue;
        const TagLine fields = split_tag_line(line);
        const int number = lines.Number();
        if (fields.name.empty()) {
            reading.Ignore(number, 1, u"a line without a tag name skipped");
            continue;
        }
        const int tag = database.InsertTag(fields.name.c_str());
        if (TAGBASE* header = database.Header(tag)) {
            header->SetIndirect(false);
            database.SetTagType(fields.type_code, tag);
            header->SetArraySize(database.Shaping(), fields.array_size);
            database.SetDescription(tag, fields.description);
            counts.internal += 1;
            CVoxDatabase::NoteHeadersChanged();
        } else {
            reading.NoteNotInserted(number, fields.name);
        }
        ReadContinuationBlocks(reading, tag);
    }
    reading.Finish();
    return 1;
}

int LoadSoftPlcTagList(CVoxDatabase& database, std::u16string_view path) {
    return load_external_list(database, path,
                              {soft_plc_line_limit, &CTagDatabaseCounts::soft_plc, false});
}

int LoadBaseTagList(CVoxDatabase& database, std::u16string_view path) {
    load_external_list(database, path, {base_line_limit, &CTagDatabaseCounts::base_project, false});
    return 1;
}

int LoadApplicationTagList(CVoxDatabase& database, std::u16string_view path) {
    return load_external_list(database, path,
                              {application_line_limit, &CTagDatabaseCounts::application, true});
}
