// Resolution of tag references to their header and value cell: members, index tags and
// clamping into the array, pointers followed, the rebasing on a mnemonic's tag, and
// the packing into message parameters (see var_reference.h).
#include "tags/var_reference.h"

#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "tags/tag_fields.h"
#include "tags/tag_read.h"
#include "tags/tags_runtime.h"

#include <cstring>
#include <cstdlib>

namespace {

constexpr size_t max_warning_reference = 255;

// The element number an array reference asks for, before clamping.
int wanted_element(const CVar& var, CVoxDatabase& database) {
    // Zero and negative indexes are literal element numbers, so -5 means element 5; a positive
    // index is the number of an index tag.
    if (var.index <= 0)
        return -static_cast<int>(var.index);
    TAGBASE* index_header = database.Header(var.index);
    // An index tag that cannot be found selects element 0, which lies inside the array, so no
    // warning is traced for it.
    if (var.index > database.total() || index_header == nullptr)
        return 0;
    // An index tag holding 7 with offset 3 gives element 10. The sum can be negative or too large;
    // array_element deals with that.
    return index_header->single_cell.AsInteger() + (var.offset & var_offset_mask);
}

void trace_invalid_index(const CVar& var, CVoxDatabase& database, int element) {
    std::u16string text;
    FormatVarText(var, database, text);
    RuntimeTrace(platform::Format(u"Warning: Tag %s, try to access invalid index:%d",
                                  text.substr(0, max_warning_reference), element));
}

// The member and array steps of ResolveElement are kept out of line, so that the
// resolution of a scalar (most writes and reads) saves no registers for their calls.
[[gnu::noinline]] TAGBASE* member_header(CVoxDatabase& database, TAGBASE& header, int member) {
    // Without the class of the tag its members cannot be addressed, and the caller treats null as
    // unresolved.
    if (database.Classes() == nullptr || database.Classes()->Class(header.class_number) == nullptr)
        return nullptr;
    return header.Member(member);
}

// The element cell an array reference reaches, clamped into the array (traced), with
// the element used written into `resolved` as its literal index; null when none, and
// with `clamp` false null (nothing traced) for an element outside the array.
[[gnu::noinline]] CTagValue* array_element(const CVar& var, CVoxDatabase& database, TAGBASE& header,
                                           CVar& resolved, bool clamp) {
    const int size = header.ArraySize();
    int element = wanted_element(var, database);
    // ArraySize is the highest element number, so element == size is valid. With size 10, a wanted
    // 12 becomes 10 and a wanted -3 becomes 0.
    if (element < 0 || element > size) {
        if (!clamp)
            return nullptr;
        trace_invalid_index(var, database, element);
        element = element < 0 ? 0 : size;
    }
    CTagValue* cell = header.Element(element);
    // Stored negated, the element is a literal index, so resolving the copy again does not read
    // the index tag. The offset may stay, since wanted_element ignores it for literals.
    if (cell != nullptr)
        resolved.index = static_cast<int16_t>(-element);
    return cell;
}

} // namespace

CVoxDatabase* OpenTagDatabase() {
    return TagsRuntime().m_database.get();
}

namespace {

inline bool resolve_element(const CVar& var, CVoxDatabase& database, CResolvedElement& out,
                            bool clamp) {
    // The output is cleared before the reference is read, so `var` must not be a part of `out`.
    // After a failure header and cell are null, but out.var may already be filled.
    out = CResolvedElement{};
    if (var.tag == 0 || var.tag > database.total() || var.field > tag_field_count)
        return false;
    TAGBASE* header = database.Header(var.tag);
    const int member = var.member & var_member_mask;
    // On a plain tag a member number is ignored rather than refused; member 0 of a class tag means
    // the tag itself.
    const bool addressed_member = header->HasMembers() && member != 0;
    if (addressed_member) {
        header = member_header(database, *header, member);
        if (header == nullptr)
            return false;
    }
    out.var = var;
    CTagValue* cell = &header->single_cell;
    const int size = header->ArraySize();
    // A class tag addressed without a member skips the array step and yields its own single cell.
    if (size > 0 && (addressed_member || !header->HasMembers())) {
        cell = array_element(var, database, *header, out.var, clamp);
        if (cell == nullptr)
            return false;
    }
    out.header = header;
    out.cell = cell;
    return true;
}

} // namespace

bool ResolveElement(const CVar& var, CVoxDatabase& database, CResolvedElement& out) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    return resolve_element(var, database, out, true);
}

bool ResolveElementUnclamped(const CVar& var, CVoxDatabase& database, CResolvedElement& out) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    return resolve_element(var, database, out, false);
}

bool GetIndirectVar(const CVar& var, CVoxDatabase& database, CVar* pointer, CVar* target) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    // Both outputs are cleared before `var` is read, so neither may be the same object as `var`.
    if (pointer != nullptr)
        *pointer = CVar{};
    if (target != nullptr)
        *target = CVar{};
    if ((var.flags & var_indirect_flag) == 0) {
        if (target != nullptr)
            *target = var;
        return true;
    }
    CVar direct = var;
    direct.flags = static_cast<uint8_t>(direct.flags & ~var_indirect_flag);
    CResolvedElement element;
    // The pointer cell is found with the usual clamping and must hold text, because its text is
    // the name of the target.
    if (!ResolveElement(direct, database, element) || element.cell->Type() != tag_type_text)
        return false;
    const bool declared_indirect = database.Header(var.tag)->IsIndirect();
    if (pointer != nullptr) {
        *pointer = direct;
        // The field is meant for the target, not the pointer, and so is the member when the tag is
        // declared indirect. The other bits of the member word stay.
        pointer->field = 0;
        if (declared_indirect)
            pointer->member = static_cast<uint16_t>(pointer->member & ~var_member_mask);
    }
    const std::u16string text(element.cell->text_value());
    // An empty pointer text still counts as success, with tag 0 in the target, so the caller
    // notices it when resolving the target.
    if (target == nullptr || text.empty())
        return true;
    // The result is not checked: a text that does not parse leaves tag 0, and the function still
    // returns true.
    ParseVarText(*target, text, nullptr);
    if (!declared_indirect)
        return true;
    // A reference with a field returns here, so its member is not carried over.
    if (var.field != 0) {
        if (target->field == 0)
            target->field = var.field;
        return true;
    }
    // With member 3 in the reference, a text without a member gets member 3, while a text that
    // names member 2 keeps 2.
    if ((var.member & var_member_mask) != 0 && (target->member & var_member_mask) == 0)
        target->member = static_cast<uint16_t>(target->member | (var.member & var_member_mask));
    return true;
}

// The pointer is followed exactly as a write follows it (GetIndirectVar: the reference's
// member and field carry over only where the pointer's text names none), and the resolved
// copy is the one of the element reached, so that a list entry made from it resolves to
// the very cell that was marked.
bool ResolveIndirectElement(const CVar& var, CVoxDatabase& database, CResolvedElement& out) {
    if ((var.flags & var_indirect_flag) == 0)
        return ResolveElement(var, database, out);
    out = CResolvedElement{};
    CVar target;
    // One pointer is followed. Resolution does not look at the flags, so an indirect target is not
    // followed further.
    return GetIndirectVar(var, database, nullptr, &target) && ResolveElement(target, database, out);
}

bool FindVar(const CVar& var, bool follow_indirect, TAGBASE** header, CTagValue** cell) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    if (header != nullptr)
        *header = nullptr;
    if (cell != nullptr)
        *cell = nullptr;
    CVoxDatabase* database = OpenTagDatabase();
    if (database == nullptr)
        return false;
    // The copy is what gets resolved when no pointer is to be followed.
    CVar target = var;
    if (follow_indirect && !GetIndirectVar(var, *database, nullptr, &target))
        return false;
    CResolvedElement element;
    if (!ResolveElement(target, *database, element))
        return false;
    if (header != nullptr)
        *header = element.header;
    if (cell != nullptr)
        *cell = element.cell;
    return true;
}

int GetElementIndex(const CVar& var) {
    CVoxDatabase* database = OpenTagDatabase();
    CVar target = var;
    if (database == nullptr || !GetIndirectVar(var, *database, nullptr, &target))
        return 0;
    CResolvedElement element;
    if (!ResolveElement(target, *database, element))
        return 0;
    const int size = element.header->ArraySize();
    if (size == 0 || size > TagsRuntime().m_counts.max_array)
        return 0;
    int number = -static_cast<int>(var.index);
    if (var.index > 0) {
        CVar index_tag{};
        index_tag.tag = static_cast<uint16_t>(var.index);
        number =
            ReadIntValue(index_tag, nullptr, nullptr, read_normal) + (var.offset & var_offset_mask);
    }
    // Nothing is clamped here: with size 10, number 12 gives 0, where ResolveElement would use
    // element 10. A result of 0 can therefore also mean a failure.
    return number >= 0 && number <= size ? number : 0;
}

bool GetArrayVar(const CVar& var, CVar& element, CVar& index_tag) {
    element = var;
    index_tag = CVar{};
    // For a literal index the element is already a plain copy of the reference and the index tag
    // stays empty.
    if (var.index <= 0)
        return false;
    index_tag.tag = static_cast<uint16_t>(var.index);
    const int value = ReadIntValue(index_tag, nullptr, nullptr, read_normal);
    // A value of 4 with offset 2 becomes literal index -6. The array bounds are not consulted;
    // that is left to the resolution.
    element.index = static_cast<int16_t>(-(value + (var.offset & var_offset_mask)));
    return true;
}

void ReplaceVarFromAnotherVar(CVar& var, const CVar& mnemonic, bool force_index) {
    // FindVar asserts that the lock is held, and this function takes it itself.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CVar bare_mnemonic = mnemonic;
    bare_mnemonic.member = static_cast<uint16_t>(bare_mnemonic.member & ~var_member_mask);
    TAGBASE* mnemonic_header = nullptr;
    // The member is removed first so that the tag alone decides. A mnemonic that does not resolve
    // leaves `var` unchanged.
    if (!FindVar(bare_mnemonic, false, &mnemonic_header, nullptr))
        return;
    CVar bare = var;
    bare.member = static_cast<uint16_t>(bare.member & ~var_member_mask);
    // A reference that does not resolve has nothing worth keeping, so the mnemonic replaces it
    // whole.
    if (!FindVar(bare, false, nullptr, nullptr)) {
        var = mnemonic;
        return;
    }
    CVoxDatabase& database = *OpenTagDatabase();
    const bool mnemonic_has_member = (mnemonic.member & var_member_mask) != 0;
    var.flags = static_cast<uint8_t>((var.flags & ~var_indirect_flag) |
                                     (mnemonic.flags & var_indirect_flag));
    if (mnemonic.field != 0)
        var.field = mnemonic.field;
    // Member numbers have meaning within one class. Member 3 survives when both tags share a class
    // and the mnemonic names no member; with different classes it becomes the mnemonic's member,
    // possibly 0.
    if (mnemonic_has_member ||
        database.Header(var.tag)->class_number != database.Header(mnemonic.tag)->class_number)
        var.member = static_cast<uint16_t>((var.member & ~var_member_mask) |
                                           (mnemonic.member & var_member_mask));
    // The reference keeps its own index when the new tag is an array, unless forced. Index and
    // offset move together because the offset is added to the index tag's value.
    if (force_index || database.Header(mnemonic.tag)->ArraySize() == 0) {
        var.index = mnemonic.index;
        var.offset = mnemonic.offset;
    }
    // The tag is replaced last, since the class comparison above still needs the old one.
    var.tag = mnemonic.tag;
}

bool CVarEquals(const CVar& a, const CVar& b) {
    // The comparison is of bytes, not meaning: a literal index and an index tag that reach the
    // same element are different references.
    return std::memcmp(&a, &b, sizeof(CVar)) == 0;
}

size_t CVarBucket(const CVar& var, size_t size) {
    // Widening to int first keeps the absolute value of -32768 in range. Tag 12, index -5 and
    // member 3 add up to 20, which is bucket 4 of 16. Offset and flags are left out, so references
    // differing there share a bucket.
    const size_t sum = size_t{var.tag} + static_cast<size_t>(std::abs(int{var.index})) +
                       (var.member & var_member_mask) + var.field;
    return size == 0 ? 0 : sum % size;
}

// Word part: the offset word. Long part: tag, index, member word, field and flags from
// the lowest bits up.
void PackVarParameters(const CVar& var, uintptr_t& word_part, intptr_t& long_part) {
    word_part = var.offset;
    // The index passes through uint16_t because sign extension would otherwise set all the bits
    // above it: -5 travels as 0xFFFB.
    const uint64_t packed = uint64_t{var.tag} | (uint64_t{static_cast<uint16_t>(var.index)} << 16) |
                            (uint64_t{var.member} << 32) | (uint64_t{var.field} << 48) |
                            (uint64_t{var.flags} << 56);
    long_part = static_cast<intptr_t>(packed);
}

CVar UnpackVarParameters(uintptr_t word_part, intptr_t long_part) {
    const uint64_t packed = static_cast<uint64_t>(long_part);
    CVar var{};
    var.tag = static_cast<uint16_t>(packed);
    // Each cast cuts off the higher fields, and the step through uint16_t to int16_t turns 0xFFFB
    // back into -5.
    var.index = static_cast<int16_t>(static_cast<uint16_t>(packed >> 16));
    var.member = static_cast<uint16_t>(packed >> 32);
    var.field = static_cast<uint8_t>(packed >> 48);
    var.flags = static_cast<uint8_t>(packed >> 56);
    var.offset = static_cast<uint16_t>(word_part);
    return var;
}
