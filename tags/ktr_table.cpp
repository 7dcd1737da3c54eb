// The KTR item table and its file "ktrdb.txt". A line is
//   "#" number TAB tag TAB item TAB third TAB fourth TAB first number TAB second number
// read with the bar-field reader of the list files: fields end at TAB, LF, FF or "|", a
// run of separators counts as one, and a field ending in 0x02 stands for a "|" in the
// text. The save writes each text so that this reader gives it back unchanged.
#include "tags/ktr_table.h"

#include "alarms/alarm_seams.h"
#include "exports/ap.h"
#include "foundation/voxtane_app.h"
#include "foundation/pel_stdio_file.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "tags/database_open_seams.h"
#include "tags/tags_runtime.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t line_limit = 2048;
constexpr int text_limit = 255;
constexpr int fourth_text_limit = 128;
constexpr char16_t escape_before_bar = u'\x02';

bool is_separator(char16_t character) {
    return character == u'\t' || character == u'\n' || character == u'\f' || character == u'|';
}

// The next token of the separators (a run counts as one), as the number fields are read.
std::u16string_view next_token(std::u16string_view line, size_t& position) {
    while (position < line.size() && is_separator(line[position]))
        ++position;
    const size_t start = position;
    while (position < line.size() && !is_separator(line[position]))
        ++position;
    const std::u16string_view token = line.substr(start, position - start);
    if (position < line.size())
        ++position;
    return token;
}

std::u16string read_text_field(std::u16string_view line, size_t& position, int limit) {
    std::array<char16_t, text_limit + 1> buffer{};
    ReadBarFieldToBuffer(line, position, buffer.data(), limit);
    return buffer.data();
}

// Fills a new entry from one line; false for a line without an ordinal.
bool parse_line(std::u16string_view line, CKTRItemTable& table) {
    size_t position = 0;
    while (position < line.size() && line[position] == u'\t')
        ++position;
    if (position >= line.size())
        return false;
    const size_t tab = line.find(u'\t', position);
    position = tab == std::u16string_view::npos ? line.size() : tab + 1;

    const std::u16string tag_name = read_text_field(line, position, text_limit);
    bool inserted = false;
    CKTRItem& item = table.Add(tag_name, &inserted);
    std::u16string item_name = read_text_field(line, position, text_limit);
    std::u16string third_text = read_text_field(line, position, text_limit);
    std::u16string fourth_text = read_text_field(line, position, fourth_text_limit);
    const int32_t first_number = platform::text_to_int(next_token(line, position));
    const int32_t second_number = platform::text_to_int(next_token(line, position));
    if (!inserted)
        return true;
    item.item_name = std::move(item_name);
    item.third_text = std::move(third_text);
    item.fourth_text = std::move(fourth_text);
    item.first_number = first_number;
    item.second_number = second_number;
    return true;
}

// One text as a field the reader gives back: each "|" is written 0x02 "|", and a text
// that ends in "|" gets one more "|", after which the reader ends the field. TAB, LF,
// FF and CR have no written form in a line and become blanks.
std::u16string field_text(std::u16string_view text) {
    std::u16string field;
    field.reserve(text.size() + 2);
    for (const char16_t character : text) {
        if (character == u'|') {
            field += escape_before_bar;
            field += u'|';
        } else if (is_separator(character) || character == u'\r') {
            field += u' ';
        } else {
            field += character;
        }
    }
    if (!text.empty() && text.back() == u'|')
        field += u'|';
    return field;
}

} // namespace

bool CKTRItemTable::Find(std::u16string_view tag_name, int& position) const {
    int low = 0;
    int high = Count() - 1;
    while (high >= low) {
        const int probe = (low + high + 1) / 2;
        const int order =
            platform::compare_ignoring_case(tag_name, items_[static_cast<size_t>(probe)]->tag_name);
        if (order == 0) {
            position = probe;
            return true;
        }
        if (order < 0)
            high = probe - 1;
        else
            low = probe + 1;
    }
    position = low;
    return false;
}

CKTRItem& CKTRItemTable::Add(std::u16string_view tag_name, bool* inserted) {
    int position = 0;
    const bool found = Find(tag_name, position);
    if (inserted != nullptr)
        *inserted = !found;
    if (found)
        return *items_[static_cast<size_t>(position)];
    auto item = std::make_unique<CKTRItem>();
    item->tag_name = tag_name;
    CKTRItem& entry = *item;
    items_.insert(items_.begin() + position, std::move(item));
    modified_ = true;
    return entry;
}

void CKTRItemTable::Load(std::u16string_view path) {
    CPELStdioFile file;
    if (file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        std::array<char16_t, line_limit> buffer{};
        while (file.ReadString(buffer.data(), line_limit) != nullptr)
            parse_line(buffer.data(), *this);
    }
    modified_ = false;
}

bool CKTRItemTable::Save(std::u16string_view path) {
    if (!modified_)
        return true;
    // Written beside the table and moved over it, so a failed write leaves the old file.
    const std::u16string written = std::u16string(path) + u".new";
    CPELStdioFile file;
    if (!file.Open(written, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive |
                                CFile::typeText)) {
        platform::delete_file(written); // an open can fail after creating the file
        return false;
    }
    try {
        for (int number = 0; number < Count(); ++number)
            file.WriteString(KTRItemLine(number + 1, *items_[static_cast<size_t>(number)]));
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        platform::delete_file(written);
        return false;
    }
    if (!platform::rename_file(written, path, true)) {
        platform::delete_file(written);
        return false;
    }
    modified_ = false;
    return true;
}

void CKTRItemTable::Destroy() {
    items_.clear();
}

const CKTRItem* CKTRItemTable::At(int number) const {
    if (number < 0 || number >= Count())
        return nullptr;
    return items_[static_cast<size_t>(number)].get();
}

// The reader cannot give back an empty field followed by others (a run of separators
// counts as one), and every entry it makes has empty texts and zero numbers behind its
// first empty text; so the line ends at the first empty text, which reads back as the
// same entry. A full entry is the form "#%d\t%s\t%s\t%s\t%s\t%d\t%d\n".
std::u16string KTRItemLine(int number, const CKTRItem& item) {
    std::u16string line = platform::Format(u"#%d", number);
    for (const std::u16string* text :
         {&item.tag_name, &item.item_name, &item.third_text, &item.fourth_text}) {
        if (text->empty())
            return line + u"\n";
        line += u'\t';
        line += field_text(*text);
    }
    return line + platform::Format(u"\t%d\t%d\n", item.first_number, item.second_number);
}

void DestroyKTRTable(CKTRItemTable* table) {
    if (table != nullptr)
        table->Destroy();
}

// ----- The steps of DBOpen and DBClose (database_open_seams.h) -----

namespace {

std::u16string ktr_file_path() {
    char16_t path[1024] = {};
    if (APAppDatabasePath(u"ktrdb.txt", path) == nullptr)
        return {};
    return path;
}

} // namespace

void CreateKTRTables() {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    CTagsRuntime& tags = TagsRuntime();
    tags.m_ktrTable = std::make_unique<CKTRItemTable>();
    const std::u16string path = ktr_file_path();
    if (!path.empty())
        tags.m_ktrTable->Load(path);
    tags.m_ktrSideTable = std::make_unique<CKTRSideTable>();
}

void SaveAndDestroyKTRTables() {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    CTagsRuntime& tags = TagsRuntime();
    if (tags.m_ktrTable) {
        const std::u16string path = ktr_file_path();
        if (!path.empty())
            tags.m_ktrTable->Save(path);
        DestroyKTRTable(tags.m_ktrTable.get());
        tags.m_ktrTable.reset();
    }
    DestroyKTRSideTable(tags.m_ktrSideTable.get());
    tags.m_ktrSideTable.reset();
}
