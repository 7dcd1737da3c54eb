// The tag list readers (see tag_list_reader.h).
#include "tags/tag_list_reader.h"

#include "alarms/alarm_seams.h"
#include "foundation/trace.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/tag_list_lines.h"
#include "tags/tag_list_records.h"
#include "tags/vox_database.h"

namespace {

constexpr size_t internal_line_limit = 259;
constexpr size_t soft_plc_line_limit = 1023;
constexpr size_t base_line_limit = 2047;
constexpr size_t application_line_limit = 1023;
constexpr size_t continuation_line_limit = 4095;

struct TagLine {
    std::u16string name;
    int array_size = 0;
    int type_code = 0;
    std::u16string class_name;
    std::u16string description;
    bool has_field = false;
};

// Splits off the lead field (up to the first "|"), then reads the five fields.
TagLine split_tag_line(std::u16string_view line) {
    TagLine fields;
    size_t position = 0;
    while (position < line.size() && line[position] == u'|')
        ++position;
    fields.has_field = position < line.size();
    const size_t bar = line.find(u'|', position);
    position = bar == std::u16string_view::npos ? line.size() : bar + 1;
    std::u16string text;
    ReadBarFieldToString(line, position, fields.name);
    ReadBarFieldToString(line, position, text);
    fields.array_size = platform::text_to_int(text);
    ReadBarFieldToString(line, position, text);
    fields.type_code = platform::text_to_int(text);
    ReadBarFieldToString(line, position, fields.class_name);
    ReadBarFieldToString(line, position, fields.description);
    return fields;
}

// Applies the pending block as history records, or as used records after an "#I".
void apply_last_block(CVoxDatabase& database, int tag, bool history_seen, std::u16string& block) {
    if (history_seen)
        ApplyUsedBlock(database, tag, block);
    else
        ApplyHistoryBlock(database, tag, block);
    block.clear();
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
};

// One reader for the soft-PLC, base and application lists. A line of at most 2
// characters, or one without a field, ends the list; what follows it is counted and
// traced so that dropped lines do not go unnoticed.
int load_external_list(CVoxDatabase& database, std::u16string_view path, const ExternalList& list) {
    CTagDatabaseCounts& counts = database.Counts();
    counts.*list.count = 0;
    CTagListLines lines;
    if (!lines.Open(path))
        return 0;
    std::u16string line;
    if (!lines.Next(list.line_limit, line))
        return 1;
    while (lines.Next(list.line_limit, line)) {
        if (!line.empty() && line[0] == u'\\')
            continue;
        TagLine fields = split_tag_line(line);
        if (line.size() <= 2 || !fields.has_field) {
            const int ignored = lines.CountRemaining();
            if (ignored > 0)
                RuntimeTrace(platform::Format(u"Tag list %s ends at a line of %d characters: "
                                              u"%d later lines ignored",
                                              std::u16string(path), static_cast<int>(line.size()),
                                              ignored));
            return 1;
        }
        const bool indirect = !fields.name.empty() && fields.name[0] == u'@';
        if (indirect)
            fields.name.erase(0, 1);
        const int tag = database.InsertTag(fields.name.c_str());
        if (tag != 0) {
            apply_external_tag(database, tag, fields, indirect);
            counts.*list.count += 1;
        }
        ReadContinuationBlocks(database, lines, tag);
    }
    return 1;
}

} // namespace

void ReadContinuationBlocks(CVoxDatabase& database, CTagListLines& lines, int tag) {
    std::u16string block;
    bool history_seen = false;
    std::u16string line;
    while (lines.Next(continuation_line_limit, line)) {
        if (line.empty() || line[0] != u'#') {
            block += line;
            continue;
        }
        const char16_t marker = line.size() > 1 ? line[1] : u'\0';
        if (marker == u'A' || marker == u'H' || marker == u'I') {
            if (marker == u'A')
                ApplySettingsBlock(database, tag, block);
            else if (marker == u'H')
                ApplyAlarmBlock(database, tag, block);
            else
                ApplyHistoryBlock(database, tag, block);
            history_seen = history_seen || marker == u'I';
            block.clear();
            continue;
        }
        if (marker == u'P')
            continue;
        apply_last_block(database, tag, history_seen, block);
        lines.GiveBack(line);
        return;
    }
    // The last tag of the file keeps its pending records.
    apply_last_block(database, tag, history_seen, block);
}

int LoadInternalTagList(CVoxDatabase& database, std::u16string_view path) {
    CTagDatabaseCounts& counts = database.Counts();
    counts.internal = 0;
    CVoxDatabase::NoteHeadersChanged();
    CTagListLines lines;
    if (!lines.Open(path))
        return 0;
    std::u16string line;
    if (!lines.Next(internal_line_limit, line))
        return 1;
    while (lines.Next(internal_line_limit, line)) {
        if (!line.empty() && line[0] == u'\\')
            continue;
        const TagLine fields = split_tag_line(line);
        if (fields.name.empty()) {
            RuntimeTrace(platform::Format(u"Tag list %s: a line without a tag name skipped",
                                          std::u16string(path)));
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
        }
        ReadContinuationBlocks(database, lines, tag);
    }
    return 1;
}

int LoadSoftPlcTagList(CVoxDatabase& database, std::u16string_view path) {
    return load_external_list(database, path, {soft_plc_line_limit, &CTagDatabaseCounts::soft_plc});
}

int LoadBaseTagList(CVoxDatabase& database, std::u16string_view path) {
    load_external_list(database, path, {base_line_limit, &CTagDatabaseCounts::base_project});
    return 1;
}

int LoadApplicationTagList(CVoxDatabase& database, std::u16string_view path) {
    return load_external_list(database, path,
                              {application_line_limit, &CTagDatabaseCounts::application});
}
