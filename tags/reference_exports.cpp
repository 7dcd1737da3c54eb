// The exports of tag references: the text form in both directions, resolution, the
// message packing, the used mark and the communication reference. Each holds
// RuntimeLock but those that only call the others.
#include "exports/db.h"
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "platform/text.h"
#include "tags/tag_fields.h"
#include "tags/tag_read.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"

#include <algorithm>

namespace {

// Gives C callers the text form of tag references, the element behind a reference and a few facts
// about it. split_into, parse_into and format_into do the text work: they check pointers, call the
// parser or formatter and copy the result into caller buffers, while the exports around them add
// the guard and the lock. Shorter variants and block variants forward to a fuller export, so a
// block takes the lock once per entry. Apart from the name exports, text outputs come without a
// length, so callers must supply buffers of the fixed sizes used here.
constexpr size_t split_output_length = 255;
// Formatted names are cut to this length before the caller's length is checked, so a longer name
// comes back shortened, not refused, when the buffer holds 1025 characters or more.
constexpr size_t name_text_length = 1024;

// A null text becomes an empty view. The view points into the caller's memory and copies nothing.
std::u16string_view text_of(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text, platform::wide_length(text))
                           : std::u16string_view();
}

// Copies at most `size` - 1 characters and the terminator.
void copy_out(std::u16string_view text, char16_t* out, size_t size) {
    // Size 0 must leave here, because size - 1 below would wrap to a huge count.
    if (out == nullptr || size == 0)
        return;
    // With size 256, a text of 300 characters keeps 255 and the terminator lands at index 255.
    const size_t kept = std::min(text.size(), size - 1);
    std::copy_n(text.data(), kept, out);
    out[kept] = 0;
}

// Lets callers pass null for numbers they don't need.
void set_int(int* out, int value) {
    if (out != nullptr)
        *out = value;
}

int split_into(const char16_t* text, char16_t* name, char16_t* prefix, int* indirect,
               char16_t* index_text, int* index, int* offset, char16_t* index_prefix,
               char16_t* member, char16_t* field) {
    // Outputs are emptied before any check, so a failed split leaves empty texts and zeros. The
    // input text must therefore not share a buffer with an output.
    for (char16_t* out : {name, prefix, index_text, index_prefix, member, field})
        copy_out(u"", out, 1);
    for (int* out : {indirect, index, offset})
        set_int(out, 0);
    // Only the text and the name buffer are mandatory; the other outputs may be null.
    if (text == nullptr || name == nullptr)
        return 0;
    CVarTextParts parts;
    // Tells the splitter which optional parts the caller has asked for, judged by which pointers
    // are set.
    const CVarTextWanted wanted{index_text != nullptr, index != nullptr, member != nullptr};
    if (!SplitVarText(text_of(text), parts, wanted, OpenTagDatabase()))
        return 0;
    // Every non-null text buffer must have room for 256 characters, terminator included; longer
    // parts are cut.
    const size_t size = split_output_length + 1;
    copy_out(parts.name, name, size);
    copy_out(parts.prefix, prefix, size);
    copy_out(parts.index_text, index_text, size);
    copy_out(parts.index_prefix, index_prefix, size);
    copy_out(parts.member, member, size);
    copy_out(parts.field, field, size);
    set_int(indirect, parts.indirect);
    set_int(index, parts.index);
    set_int(offset, parts.offset);
    return 1;
}

int parse_into(CVar* var, const char16_t* text, const char16_t* screen) {
    if (var == nullptr)
        return 0;
    // An empty text clears only the tag number and still returns 0; the other members of the
    // reference keep their values.
    if (text == nullptr || text[0] == 0) {
        var->tag = 0;
        return 0;
    }
    return ParseVarText(*var, text_of(text), screen) ? 1 : 0;
}

int format_into(const CVar* var, char16_t* text, int length) {
    if (text == nullptr || length < 1)
        return 0;
    // Emptied first, so each failure below leaves an empty string.
    text[0] = 0;
    CVoxDatabase* database = OpenTagDatabase();
    std::u16string out;
    if (var == nullptr || database == nullptr || !FormatVarText(*var, *database, out))
        return 0;
    out = out.substr(0, name_text_length);
    // The terminator needs a place too: a name of 10 characters needs a length of at least 11. A
    // name that doesn't fit the buffer is refused, not cut.
    if (out.empty() || out.size() >= static_cast<size_t>(length))
        return 0;
    copy_out(out, text, static_cast<size_t>(length));
    return 1;
}

} // namespace

extern "C" {

VX_EXPORT int DBSplitVarExt(const char16_t* text, char16_t* name, char16_t* prefix, int* indirect,
                            char16_t* index_text, int* index, int* offset, char16_t* index_prefix,
                            char16_t* member, char16_t* field) {
    return run_locked(u"DBSplitVarExt", 0, [&] {
        return split_into(text, name, prefix, indirect, index_text, index, offset, index_prefix,
                          member, field);
    });
}

VX_EXPORT int DBSplitVar(const char16_t* text, char16_t* name, int* indirect, char16_t* index_text,
                         int* index, int* offset, char16_t* member, char16_t* field) {
    // The null prefix and index prefix are skipped by copy_out, so the shorter signature shares
    // the whole split.
    return DBSplitVarExt(text, name, nullptr, indirect, index_text, index, offset, nullptr, member,
                         field);
}

VX_EXPORT int DBGetVarExt(CVar* var, const char16_t* text, const char16_t* screen) {
    return run_locked(u"DBGetVarExt", 0, [&] { return parse_into(var, text, screen); });
}

VX_EXPORT int DBGetVar(CVar* var, const char16_t* text) {
    return DBGetVarExt(var, text, nullptr);
}

// The five trailing numbers are accepted for the signature and ignored.
VX_EXPORT int DBGetVar2(CVar* var, const char16_t* text, int, int, int, int, int) {
    return DBGetVarExt(var, text, nullptr);
}

// Results are dropped, so a caller recognises an empty text only by its zero tag. The lock is
// released between entries, so another thread may run in between; a count of 0 or less does
// nothing.
VX_EXPORT void DBGetVarBlock(CVar* vars, int count, const char16_t** texts) {
    for (int i = 0; vars != nullptr && texts != nullptr && i < count; ++i)
        DBGetVarExt(&vars[i], texts[i], nullptr);
}

VX_EXPORT int DBGetVarName(const CVar* var, char16_t* text, int length) {
    return run_locked(u"DBGetVarName", 0, [&] { return format_into(var, text, length); });
}

// Each buffer must hold `length` characters. An entry that fails gets an empty text and the loop
// goes on; a null buffer is skipped by format_into.
VX_EXPORT void DBGetVarNameBlock(const CVar* vars, int count, char16_t** texts, int length) {
    for (int i = 0; vars != nullptr && texts != nullptr && i < count; ++i)
        DBGetVarName(&vars[i], texts[i], length);
}

VX_EXPORT void DBReplaceVarFromAnotherVar(CVar* var, const CVar* mnemonic, int force_index) {
    run_guarded_void(u"DBReplaceVarFromAnotherVar", [&] {
        if (var != nullptr && mnemonic != nullptr)
            ReplaceVarFromAnotherVar(*var, *mnemonic, force_index != 0);
    });
}

VX_EXPORT int VXFindVar(const CVar* var, TAGBASE** header, CTagValue** cell, int follow_indirect) {
    return run_locked(u"VXFindVar", 0, [&] {
        if (var == nullptr) {
            // The empty reference still goes through FindVar, so header and cell are handled as
            // for a reference that isn't found.
            FindVar(CVar{}, false, header, cell);
            return 0;
        }
        return FindVar(*var, follow_indirect != 0, header, cell) ? 1 : 0;
    });
}

VX_EXPORT int VXGetIndirectVar(const CVar* var, CVar* pointer, CVar* target) {
    return run_locked(u"VXGetIndirectVar", 0, [&] {
        CVoxDatabase* database = OpenTagDatabase();
        if (var == nullptr || database == nullptr)
            return 0;
        return GetIndirectVar(*var, *database, pointer, target) ? 1 : 0;
    });
}

// A null reference gives 0, which a caller can't tell from a computed index of 0.
VX_EXPORT int VXGetIndex(const CVar* var) {
    return run_locked(u"VXGetIndex", 0, [&] { return var != nullptr ? GetElementIndex(*var) : 0; });
}

VX_EXPORT int VXGetArrayVar(const CVar* var, CVar* element, CVar* index_tag) {
    return run_locked(u"VXGetArrayVar", 0, [&] {
        if (var == nullptr || element == nullptr || index_tag == nullptr)
            return 0;
        return GetArrayVar(*var, *element, *index_tag) ? 1 : 0;
    });
}

VX_EXPORT void VXMakeCVarParam(const CVar* var, uintptr_t* word_part, intptr_t* long_part) {
    run_locked_void(u"VXMakeCVarParam", [&] {
        // Packing goes into locals first, so either output may be null and a null reference yields
        // zero in both.
        uintptr_t word = 0;
        intptr_t long_value = 0;
        if (var != nullptr)
            PackVarParameters(*var, word, long_value);
        if (word_part != nullptr)
            *word_part = word;
        if (long_part != nullptr)
            *long_part = long_value;
    });
}

VX_EXPORT void VXGetCVarParam(CVar* var, uintptr_t word_part, intptr_t long_part) {
    run_locked_void(u"VXGetCVarParam", [&] {
        if (var != nullptr)
            *var = UnpackVarParameters(word_part, long_part);
    });
}

VX_EXPORT int DBIsTagUsed(const char16_t* name) {
    return run_locked(u"DBIsTagUsed", 0, [&] {
        CVar var{};
        if (parse_into(&var, name, nullptr) == 0)
            return 0;
        // Set after parsing, so it replaces whatever field the name itself carried, and the read
        // below returns the used mark.
        var.field = field_used;
        return ReadBoolValue(var, nullptr, nullptr, read_normal);
    });
}

VX_EXPORT int DBSetVarUsed(const CVar* var, int used) {
    // The && binds tighter than the ?:, so a null reference gives 0 without being dereferenced.
    return run_locked(u"DBSetVarUsed", 0,
                      [&] { return var != nullptr && SetVarUsed(*var, used != 0) ? 1 : 0; });
}

VX_EXPORT int DBGetVarUsed(const CVar* var) {
    return run_locked(u"DBGetVarUsed", 0, [&] {
        CVoxDatabase* database = OpenTagDatabase();
        CResolvedElement element;
        // The cell may be touched only after ResolveElement succeeds; the order of these tests
        // guarantees that.
        if (var == nullptr || database == nullptr || !ResolveElement(*var, *database, element))
            return 0;
        return (element.cell->state_flags & CTagValue::used_flag) != 0 ? 1 : 0;
    });
}

VX_EXPORT int DBGetRestartComm(void) {
    return run_locked(u"DBGetRestartComm", 0, [] {
        // Read and reset happen under one lock, so a request is reported once: after a call
        // returns 1, the next returns 0 until the flag is set again.
        const int flag = TagsRuntime().m_restartComm;
        TagsRuntime().m_restartComm = 0;
        return flag;
    });
}

VX_EXPORT int DBGetVarCommUrl(const CVar* var, char16_t* url) {
    return run_locked(u"DBGetVarCommUrl", 0, [&] {
        copy_out(u"", url, 1);
        TAGBASE* header = nullptr;
        // Indirection is followed, and the cell is not asked for because the communication
        // reference belongs to the tag's header.
        if (var == nullptr || url == nullptr || !FindVar(*var, true, &header, nullptr))
            return 0;
        // The caller's buffer must hold comm_reference_length + 1 characters.
        copy_out(header->settings.comm_reference.GetString(), url,
                 CTagSettings::comm_reference_length + 1);
        return 1;
    });
}

VX_EXPORT int DBTagIntegrationGetTagPrefix(int tag, char16_t* prefix) {
    return run_guarded(u"DBTagIntegrationGetTagPrefix", 0, [&] {
        char16_t name[split_output_length + 1] = {};
        copy_out(u"", prefix, 1);
        if (prefix == nullptr || !DBGetTagName(tag, name))
            return 0;
        const std::u16string_view text = text_of(name);
        // The prefix ends at the first dot: "A.B.C" gives "A". A name without a dot returns 0 with
        // an empty prefix, while one starting with a dot returns 1 with an empty prefix.
        const size_t dot = text.find(u'.');
        if (dot == std::u16string_view::npos)
            return 0;
        // The prefix buffer is taken to hold 256 characters, as in the split exports.
        copy_out(text.substr(0, dot), prefix, split_output_length + 1);
        return 1;
    });
}

} // extern "C"
