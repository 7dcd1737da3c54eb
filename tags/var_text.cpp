// The text form of tag references: the split of a text into its parts, the parse into a
// CVar with the screen's mnemonics, and the text written for a CVar (see var_reference.h).
#include "tags/var_reference.h"

#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/mneumonic_value.h"
#include "tags/screen_list.h"
#include "tags/tag_fields.h"
#include "tags/tags_runtime.h"

namespace {

constexpr size_t max_text_length = 1024;
constexpr size_t max_part_length = 255;
constexpr int max_offset = 1023;

std::u16string_view trim(std::u16string_view text) {
    while (!text.empty() && platform::is_wide_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && platform::is_wide_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// A part of at most 255 characters, trimmed.
std::u16string_view part(std::u16string_view text) {
    return trim(text.substr(0, max_part_length));
}

bool starts_with_digit(std::u16string_view text) {
    return !text.empty() && platform::is_wide_digit(text.front());
}

int max_array() {
    return TagsRuntime().m_counts.max_array;
}

// A decimal offset of an index: 0..1023 and not above the largest array.
bool read_offset(std::u16string_view text, int& offset) {
    offset = platform::text_to_int(text);
    return offset >= 0 && offset <= max_offset && offset <= max_array();
}

// Scans a "#name:" prefix from position 1; the end of the prefix (after its ":") in
// `end`, 0 when the scan ends elsewhere. False when the text cannot be a reference.
bool scan_prefix(std::u16string_view text, size_t& end) {
    int depth = 0;
    bool closed_bracket = false;
    bool plus_seen = false;
    end = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u' ' && depth > 0)
            continue;
        if (c == u':') {
            end = i + 1;
            return true;
        }
        if (c == u'-') {
            if (i + 1 < text.size() && text[i + 1] == u'>') {
                ++i;
                continue;
            }
            return true;
        }
        if (c == u'+') {
            if (plus_seen || depth == 0 || closed_bracket)
                return false;
            plus_seen = true;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']') {
            --depth;
            closed_bracket = true;
        } else if (!platform::is_wide_alpha(c) && !platform::is_wide_digit(c) && c != u'_' &&
                   c != u'.' && c != u'@') {
            return !platform::is_wide_space(c);
        }
    }
    return true;
}

// The index text inside the brackets: index prefix, offset, literal index, index tag.
bool split_index(std::u16string_view inside, bool has_prefix, CVarTextParts& parts,
                 const CVarTextWanted& wanted) {
    constexpr size_t none = std::u16string_view::npos;
    std::u16string_view text = part(inside);
    if (!has_prefix && !text.empty() && text.front() == u'#') {
        const size_t stop = text.find_first_of(u":+");
        parts.index_prefix = part(text.substr(0, stop));
        text = stop == none ? std::u16string_view()
                            : part(text.substr(text[stop] == u':' ? stop + 1 : stop));
    }
    const size_t plus = text.find(u'+');
    if (starts_with_digit(text) && plus != none) {
        if (!read_offset(text.substr(0, plus), parts.offset))
            return false;
        text = part(text.substr(plus + 1));
    } else if (starts_with_digit(text)) {
        if (wanted.index) {
            parts.index = platform::text_to_int(text);
            if (parts.index < 0 || parts.index > max_array())
                return false;
            text = {};
        }
    } else if (plus != none) {
        // Blanks may follow the "+": the text form written for a reference has them, and
        // it must read back.
        const std::u16string_view after = trim(text.substr(plus + 1));
        if (!starts_with_digit(after) || after.find(u'+') != none ||
            !read_offset(after, parts.offset))
            return false;
        text = part(text.substr(0, plus));
    }
    if (!text.empty() && text.front() == u'$')
        text = part(text.substr(1));
    parts.index_text = wanted.index_text ? text : std::u16string_view();
    return true;
}

// The name becomes name.member when a tag of that name exists, the member becoming empty;
// otherwise the joined text is split again at its last ".". The joined text is a view of
// the reference text itself when nothing stands between name, `dot` and member there.
void join_name_and_member(CVarTextParts& parts, const char16_t* dot, std::u16string_view& member,
                          CVoxDatabase* database) {
    std::u16string_view joined;
    if (parts.name.data() + parts.name.size() == dot && member.data() == dot + 1) {
        joined = std::u16string_view(parts.name.data(), parts.name.size() + 1 + member.size());
    } else {
        parts.joined_name.assign(parts.name).append(1, u'.').append(member);
        joined = parts.joined_name;
    }
    const int tag = database != nullptr ? database->FindTag(joined) : 0;
    if (tag != 0) {
        parts.name = joined;
        parts.name_tag = tag;
        member = {};
        return;
    }
    const size_t last_dot = joined.rfind(u'.');
    parts.name = joined.substr(0, last_dot);
    member = joined.substr(last_dot + 1);
}

// Member and field after the name (or after the index): `rest` starts at the separator.
bool split_member_and_field(std::u16string_view rest, CVarTextParts& parts,
                            const CVarTextWanted& wanted, CVoxDatabase* database) {
    if (rest.front() == u'.') {
        const size_t dash = rest.find(u'-');
        std::u16string_view member = part(rest.substr(
            1, dash == std::u16string_view::npos ? std::u16string_view::npos : dash - 1));
        if (wanted.member && parts.name.size() + 1 + member.size() < max_part_length)
            join_name_and_member(parts, rest.data(), member, database);
        parts.member = member;
        if (dash == std::u16string_view::npos)
            return true;
        rest = rest.substr(dash);
    }
    if (rest.size() < 2 || rest[1] != u'>')
        return false;
    parts.field = part(rest.substr(2));
    return true;
}

} // namespace

bool SplitVarText(std::u16string_view source, CVarTextParts& parts, const CVarTextWanted& wanted,
                  CVoxDatabase* database) {
    std::u16string_view text = trim(source.substr(0, max_text_length));
    if (!text.empty() && text.front() == u'$')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == u'#') {
        size_t end = 0;
        if (!scan_prefix(text, end))
            return false;
        if (end == 0) {
            parts.prefix = part(text);
            return true;
        }
        parts.prefix = part(text.substr(0, end - 1));
        text = part(text.substr(end));
    }
    if (!text.empty() && text.front() == u'@') {
        parts.indirect = 1;
        text.remove_prefix(1);
    }
    size_t separator = text.find(u'[');
    if (separator == std::u16string_view::npos)
        separator = text.rfind(u'.');
    if (separator == std::u16string_view::npos)
        separator = text.find(u'-');
    parts.name = part(text.substr(0, separator));
    if (parts.name.empty() || separator == std::u16string_view::npos)
        return true;
    std::u16string_view rest = text.substr(separator);
    if (rest.front() == u'[') {
        const size_t close = rest.find(u']');
        if (close == std::u16string_view::npos)
            return false;
        if (wanted.index_text &&
            !split_index(rest.substr(1, close - 1), !parts.prefix.empty(), parts, wanted))
            return false;
        rest = rest.substr(close + 1);
        if (rest.empty())
            return true;
        const size_t next = rest.find_first_of(u".-");
        if (rest.size() < 2 || next == std::u16string_view::npos)
            return false;
        rest = rest.substr(next);
    }
    return split_member_and_field(rest, parts, wanted, database);
}

namespace {

// Index, member and field of the parts into the reference; false when one names nothing.
bool store_parts(CVar& var, const CVarTextParts& parts, CVoxDatabase& database) {
    if (!parts.index_text.empty()) {
        const int index_tag = database.FindTag(parts.index_text);
        if (index_tag != 0) {
            var.index = static_cast<int16_t>(index_tag);
            var.offset = static_cast<uint16_t>(parts.offset & var_offset_mask);
        } else if (!database.Header(var.tag)->IsClass()) {
            return false;
        }
    } else {
        var.index = static_cast<int16_t>(-parts.index);
    }
    if (!parts.member.empty()) {
        const int member = database.FindMember(var.tag, parts.member, parts.indirect != 0);
        if (member == 0)
            return false;
        var.member = static_cast<uint16_t>((var.member & ~var_member_mask) | member);
    }
    if (!parts.field.empty()) {
        const int field = database.FindField(parts.field);
        if (field == 0)
            return false;
        var.field = static_cast<uint8_t>(field);
    }
    return true;
}

// The leading integer of a text mnemonic, or a number mnemonic truncated toward zero.
int16_t literal_index_of(const CMneumonicValue& value) {
    if (value.kind == CMneumonicValue::kind_text)
        return static_cast<int16_t>(-platform::text_to_int(value.text.GetString()));
    return static_cast<int16_t>(-static_cast<int>(value.number));
}

// The screen's mnemonics: the prefix rebases the reference on a tag mnemonic, else the
// index prefix gives the index.
void apply_mnemonics(CVar& var, const CVarTextParts& parts, const char16_t* screen) {
    CMneumonicValue value;
    if (!parts.prefix.empty() && FindMneumonicValue(parts.prefix, screen, value) &&
        value.kind == CMneumonicValue::kind_tag) {
        ReplaceVarFromAnotherVar(var, value.var, value.array_flag != 0);
        return;
    }
    if (parts.index_prefix.empty() || !FindMneumonicValue(parts.index_prefix, screen, value))
        return;
    if (value.kind == CMneumonicValue::kind_tag) {
        var.index = static_cast<int16_t>(value.var.tag);
        return;
    }
    var.index = literal_index_of(value);
}

} // namespace

bool ParseVarText(CVar& var, std::u16string_view text, const char16_t* screen) {
    var = CVar{};
    CVoxDatabase* database = OpenTagDatabase();
    if (text.empty() || database == nullptr)
        return false;
    CVarTextParts parts;
    if (!SplitVarText(text, parts, CVarTextWanted{}, database))
        return false;
    const int tag = parts.name_tag != 0 ? parts.name_tag : database->FindTag(parts.name);
    if (tag == 0)
        return false;
    var.tag = static_cast<uint16_t>(tag);
    var.flags = parts.indirect != 0 ? var_indirect_flag : 0;
    if (!store_parts(var, parts, *database)) {
        var.tag = 0;
        return false;
    }
    if (screen != nullptr)
        apply_mnemonics(var, parts, screen);
    return true;
}

namespace {

// The member's name: of the tag's class, or of the declared class of an indirect tag.
bool member_name(CVoxDatabase& database, TAGBASE& header, int member, std::u16string& out) {
    if (!header.IsClass() || database.Classes() == nullptr)
        return false;
    const int number = header.IsIndirect() ? header.declared_class : header.class_number;
    const CClassInfo* info = database.Classes()->Class(number);
    if (info == nullptr || member > info->member_count)
        return false;
    out += u".";
    out += info->member_names[static_cast<size_t>(member)];
    return true;
}

} // namespace

bool FormatVarText(const CVar& var, CVoxDatabase& database, std::u16string& out) {
    out.clear();
    TAGBASE* header = database.Header(var.tag);
    if (var.tag == 0 || var.tag > database.total() || var.field > tag_field_count ||
        header == nullptr)
        return false;
    const bool is_array = header->ArraySize() > 0;
    if (!is_array && var.index < 0)
        return false;
    if (var.index > database.total())
        return false;
    if ((var.flags & var_indirect_flag) != 0)
        out += u"@";
    out += database.GetTagName(var.tag);
    if (is_array || var.index > 0) {
        out += u"[";
        if (var.index > 0) {
            out += database.GetTagName(var.index);
            if ((var.offset & var_offset_mask) != 0)
                out += platform::Format(u" + %d", var.offset & var_offset_mask);
        } else {
            out += platform::Format(u"%d", -static_cast<int>(var.index));
        }
        out += u"]";
    }
    const int member = var.member & var_member_mask;
    if (member != 0 && !member_name(database, *header, member, out))
        return false;
    if (var.field != 0) {
        out += u"->";
        out += database.GetFieldName(var.field);
    }
    return true;
}
