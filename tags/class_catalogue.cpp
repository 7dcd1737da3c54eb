// The tag class catalogue and its class list files (see class_catalogue.h).
//
// A class list: line 1 a header; "Class:" lines start classes; every other non-empty
// line up to the next "Class:" line is a member line "name|second|type|description",
// in which a run of "|" counts as one separator. A file whose line 2 is not a "Class:"
// line adds nothing.
#include "tags/class_catalogue.h"

#include "alarms/alarm_seams.h"
#include "foundation/pel_stdio_file.h"
#include "platform/text.h"
#include "tags/sorted_names.h"

#include <algorithm>

namespace {

// Sizes in characters of the buffers that read_line makes: the first for the header line, the
// second for the lines after it.
constexpr size_t first_line_size = 260;
constexpr size_t line_size = 1024;
constexpr std::u16string_view class_prefix = u"Class:";

// substr stops at the end of a short line, so an empty line or "Cla" compares unequal instead of
// throwing. The match is exact: a blank before "Class:" makes the line a member line.
bool is_class_line(std::u16string_view line) {
    return line.substr(0, class_prefix.size()) == class_prefix;
}

// Call it only when is_class_line holds, since substr throws on a line shorter than the prefix. A
// name with nothing after the prefix comes out empty and load_file still appends its class.
std::u16string class_name_of(std::u16string_view line) {
    std::u16string_view name = line.substr(class_prefix.size());
    name = name.substr(0, name.find(u'\n'));
    return std::u16string(platform::trim_wide_space(name));
}

// One field of a member line, ended by a run of "|" alone.
bool next_bar_only_field(std::u16string_view line, size_t& position, std::u16string_view& field) {
    // Skipping the bars first means a returned field has at least one character. At the end of the
    // line the result is false and `field` stays as it was.
    while (position < line.size() && line[position] == u'|')
        ++position;
    if (position >= line.size())
        return false;
    const size_t start = position;
    while (position < line.size() && line[position] != u'|')
        ++position;
    field = line.substr(start, position - start);
    // Steps over one bar only; the next call skips the rest of the run. In "a||b" the position
    // after "a" is 2, the second bar, and the next field is "b".
    if (position < line.size())
        ++position;
    return true;
}

// What is kept of a member line. The second field is read only to reach the type behind it.
struct MemberLine {
    std::u16string name;
    int type = 0;
    std::u16string description;
};

// A member line with its name, second field and type; false for a line with fewer
// fields (it is skipped: its name would not line up with a type).
bool parse_member_line(std::u16string_view raw, MemberLine& member) {
    // Without the added blank, a leading bar would be skipped and the fields would shift.
    // "|x|3|text" becomes " |x|3|text", so the name is a blank, the second field "x" and the type
    // 3.
    std::u16string line =
        raw.substr(0, 1) == u"|" ? u" " + std::u16string(raw) : std::u16string(raw);
    size_t position = 0;
    std::u16string_view name, second, type;
    if (!next_bar_only_field(line, position, name) ||
        !next_bar_only_field(line, position, second) || !next_bar_only_field(line, position, type))
        return false;
    // Takes off one blank at most, either the one added above, which leaves an empty name, or one
    // from the file.
    if (!name.empty() && name.front() == u' ')
        name.remove_prefix(1);
    member.name = std::u16string(name);
    member.type = platform::text_to_int(type);
    // One character more than the limit handed over, as the view made from this buffer ends at a
    // zero.
    char16_t description[CClassList::max_description_length + 1];
    ReadBarFieldToBuffer(line, position, description, CClassList::max_description_length);
    std::u16string_view text = platform::trim_wide_space(description);
    if (!text.empty() && text.back() == u'\n')
        text.remove_suffix(1);
    member.description = std::u16string(text);
    return true;
}

bool read_line(CPELStdioFile& file, size_t size, std::u16string& line) {
    std::vector<char16_t> buffer(size);
    if (file.ReadString(buffer.data(), static_cast<uint32_t>(size)) == nullptr)
        return false;
    line.assign(buffer.data());
    return true;
}

} // namespace

// The three vectors grow together, and slot 0 is already taken, so the first member lands at index
// 1, its own number. Only the low 16 bits of the type are stored: 65537 is kept as 1.
void CClassInfo::AppendMember(std::u16string_view name, int type, std::u16string_view description) {
    ++member_count;
    member_names.emplace_back(name);
    member_types.push_back(static_cast<uint16_t>(type));
    member_descriptions.emplace_back(description);
}

// The lower bound protects the empty entry 0. Deleting member 2 of 3 makes the old member 3 the
// new 2, so member_numbers would be stale without the rebuild.
void CClassInfo::DeleteMember(int member) {
    if (member < 1 || member > member_count)
        return;
    member_names.erase(member_names.begin() + member);
    member_types.erase(member_types.begin() + member);
    member_descriptions.erase(member_descriptions.begin() + member);
    --member_count;
    BuildMemberIndex();
}

// One entry is left in each vector, because numbering from 1 relies on slot 0.
void CClassInfo::Clear() {
    member_count = 0;
    member_names.assign(1, u"");
    member_types.assign(1, 0);
    member_descriptions.assign(1, u"");
    BuildMemberIndex();
}

// Needed after a change to member_names: FindMember searches only the sorted copy, and
// member_numbers turns the slot found there back into a member number.
void CClassInfo::BuildMemberIndex() {
    BuildSortedIndex(member_names, sorted_member_names, member_numbers);
}

int CClassInfo::FindMember(std::u16string_view name) const {
    int slot = 0;
    if (!FindSortedName(sorted_member_names, name, slot))
        return 0;
    return member_numbers[slot];
}

// Replaces the whole catalogue, so class numbers and CClassInfo pointers taken before the call no
// longer hold.
void CClassList::Load(const std::vector<CClassListFile>& files) {
    class_count = 0;
    class_names.assign(1, u"");
    classes = make_first_slot();
    for (const CClassListFile& file : files)
        load_file(file);
    // load_file appends without indexing, so names can be found only after these rebuilds.
    for (int number = 1; number <= class_count; ++number)
        classes[number]->BuildMemberIndex();
    BuildClassIndex();
}

void CClassList::load_file(const CClassListFile& file) {
    CPELStdioFile list;
    if (!list.Open(file.path, CFile::modeRead | CFile::shareDenyWrite))
        return;
    std::u16string line;
    if (!read_line(list, first_line_size, line) || !read_line(list, line_size, line))
        return;
    if (!is_class_line(line))
        return;
    // Appended before the loop, so class_count is at least 1 there and members never go to the
    // null slot 0.
    append_class(class_name_of(line), file.origin);
    while (read_line(list, line_size, line)) {
        if (is_class_line(line)) {
            append_class(class_name_of(line), file.origin);
            continue;
        }
        MemberLine member;
        // A skipped line takes no member number: after "a|x|3|t" and "b|x", the line "c|x|1|u"
        // becomes member 2.
        if (line.empty() || !parse_member_line(line, member))
            continue;
        classes[class_count]->AppendMember(member.name, member.type, member.description);
    }
}

// Duplicate names are not refused; each gets its own number. The class index is left to the
// caller.
void CClassList::append_class(std::u16string_view name, CClassListFile::Origin origin) {
    auto info = std::make_unique<CClassInfo>();
    info->internal = origin == CClassListFile::Origin::internal ? 1 : 0;
    info->base = origin == CClassListFile::Origin::base ? 1 : 0;
    ++class_count;
    class_names.emplace_back(name);
    classes.push_back(std::move(info));
}

// The name is cut before it is trimmed, so white space that the trim removes counts against the
// 249 characters.
int CClassList::Insert(std::u16string_view name, int& number, bool base) {
    const std::u16string_view trimmed =
        platform::trim_wide_space(name.substr(0, max_inserted_name_length));
    if (trimmed.empty())
        return 0;
    append_class(trimmed,
                 base ? CClassListFile::Origin::base : CClassListFile::Origin::application);
    classes[class_count]->BuildMemberIndex();
    number = class_count;
    BuildClassIndex();
    return 1;
}

// Destroys the class, so pointers to it end here. Deleting class 2 of 4 turns 3 into 2 and 4 into
// 3; the other objects stay where they are, as only their owning pointers move.
void CClassList::Delete(int number) {
    if (Class(number) == nullptr)
        return;
    classes[number]->Clear();
    class_names.erase(class_names.begin() + number);
    classes.erase(classes.begin() + number);
    --class_count;
    BuildClassIndex();
}

bool CClassList::FindClass(std::u16string_view name, int& number) const {
    int slot = 0;
    if (!FindSortedName(sorted_class_names, name, slot))
        return false;
    number = class_numbers[slot];
    return true;
}

const CClassInfo* CClassList::Class(int number) const {
    return number >= 1 && number <= class_count ? classes[number].get() : nullptr;
}

CClassInfo* CClassList::Class(int number) {
    return number >= 1 && number <= class_count ? classes[number].get() : nullptr;
}

int CClassList::MemberCount(int number) const {
    const CClassInfo* info = Class(number);
    return info != nullptr ? info->member_count : 0;
}

// Member 0 is accepted here and gives the type of the empty entry.
int CClassList::MemberType(int number, int member) const {
    const CClassInfo* info = Class(number);
    if (info == nullptr || member < 0 || member > info->member_count)
        return 1;
    return info->member_types[member];
}

void CClassList::BuildClassIndex() {
    BuildSortedIndex(class_names, sorted_class_names, class_numbers);
}
