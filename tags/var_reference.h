// Tag references (CVar): their text form in both directions, their resolution to a tag
// header and value cell (indirection, index tags, clamping into the array), equality,
// hashing and the packing into two message parameters. Callers hold RuntimeLock.
//
//   CVar ref;
//   if (ParseVarText(ref, u"Tank[Idx + 2].Speed", nullptr)) { CResolvedElement e; ... }
#pragma once

#include "exports/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CVoxDatabase;
class TAGBASE;
class CTagValue;

// Bits of the CVar words that carry meaning.
inline constexpr uint16_t var_member_mask = 0x1FFF;
inline constexpr uint16_t var_offset_mask = 0x3FF;
inline constexpr uint8_t var_indirect_flag = 0x1;

// The parts of a reference text, as DBSplitVarExt gives them. The texts view the text
// that was split, or `joined_name`, so the parts live no longer than that text and are
// neither copied nor moved.
struct CVarTextParts {
    CVarTextParts() = default;
    CVarTextParts(const CVarTextParts&) = delete;
    CVarTextParts& operator=(const CVarTextParts&) = delete;

    std::u16string_view name;
    std::u16string_view prefix;
    int indirect = 0;
    std::u16string_view index_text;
    int index = 0;
    int offset = 0;
    std::u16string_view index_prefix;
    std::u16string_view member;
    std::u16string_view field;
    // The tag of `name` when the split has looked it up already (a dotted name), else 0.
    int name_tag = 0;
    // "name.member" when blanks or an index stand between them in the text.
    std::u16string joined_name;
};

// Which outputs the caller of the split asked for: the split differs when the index
// text, the literal index or the member is not wanted.
struct CVarTextWanted {
    bool index_text = true;
    bool index = true;
    bool member = true;
};

// Splits a reference text into its parts (`parts` fresh); false on a syntax error.
// `database` (may be null) tells names that contain dots from a member.
bool SplitVarText(std::u16string_view text, CVarTextParts& parts, const CVarTextWanted& wanted,
                  CVoxDatabase* database);

// Turns a reference text into a reference, applying the mnemonics of the screen when one
// is given; false (tag 0) when it does not resolve.
bool ParseVarText(CVar& var, std::u16string_view text, const char16_t* screen);

// Rebases a reference on the tag of a mnemonic's reference.
void ReplaceVarFromAnotherVar(CVar& var, const CVar& mnemonic, bool force_index);

// The text form "@name[index + offset].member->Field"; false when the reference has none.
bool FormatVarText(const CVar& var, CVoxDatabase& database, std::u16string& out);

// An element a reference resolves to, and the reference with the element actually used
// as its literal index.
struct CResolvedElement {
    TAGBASE* header = nullptr;
    CTagValue* cell = nullptr;
    CVar var = {};
};
bool ResolveElement(const CVar& var, CVoxDatabase& database, CResolvedElement& out);
// ResolveElement without the clamping: false, with nothing traced, also for an array
// index outside the array.
bool ResolveElementUnclamped(const CVar& var, CVoxDatabase& database, CResolvedElement& out);
// ResolveElement after following an indirect reference through its pointer tag as
// GetIndirectVar follows it; the resolved copy names the element reached, member
// included, so that resolving it again gives the same cell.
bool ResolveIndirectElement(const CVar& var, CVoxDatabase& database, CResolvedElement& out);

// Follows an indirect reference: the pointer tag's own reference and the target the
// pointer's text names (tag 0 when that text does not resolve); a direct reference is
// copied to the target. False when an indirect reference's pointer does not resolve.
bool GetIndirectVar(const CVar& var, CVoxDatabase& database, CVar* pointer, CVar* target);

// VXFindVar: the header and cell of the element, first following the pointer when
// `follow_indirect` is set; false when it does not resolve.
bool FindVar(const CVar& var, bool follow_indirect, TAGBASE** header, CTagValue** cell);

// The element number (VXGetIndex): 0 outside the array or for a scalar.
int GetElementIndex(const CVar& var);
// VXGetArrayVar: the element of an index-tag reference and the index tag's reference.
bool GetArrayVar(const CVar& var, CVar& element, CVar& index_tag);

// The open database, or null.
CVoxDatabase* OpenTagDatabase();

// All ten bytes equal.
bool CVarEquals(const CVar& a, const CVar& b);
// Bucket of a reference in a table of `size` buckets: tag + |index| + member + field.
size_t CVarBucket(const CVar& var, size_t size);

// Packing into the two parameters of a window message. On this platform the parameters
// are 64-bit, so every field travels and unpacking gives the reference back unchanged.
void PackVarParameters(const CVar& var, uintptr_t& word_part, intptr_t& long_part);
CVar UnpackVarParameters(uintptr_t word_part, intptr_t long_part);
