// Shaping of the tag headers by type, class and array size (see tag_base.h).
#include "tags/tag_base.h"

#include "foundation/trace.h"
#include "tags/class_catalogue.h"

#include <algorithm>
#include <new>

// Every tag has a header, so its size is the bulk of a database's memory: four cache
// lines, the first of them the one a write to a scalar touches.
static_assert(sizeof(TAGBASE) == 256);

namespace {

// The count is optional: with a null `value_cells` a header is shaped without any counting.
void add_cells(const CTagShaping& shaping, int count) {
    if (shaping.value_cells != nullptr)
        *shaping.value_cells += count;
}

// Member headers are shaped against a scratch count: their class header counts them.
CTagShaping for_members(const CTagShaping& shaping, int& scratch) {
    // The copy keeps the catalogue and the largest array size and swaps only the counter.
    // `scratch` must outlive the returned shaping, which points at it.
    CTagShaping members = shaping;
    members.value_cells = &scratch;
    return members;
}

// Gives null when memory runs out instead of throwing, so each caller has to test the result.
std::unique_ptr<CTagValue[]> make_cells(int count, int type) {
    std::unique_ptr<CTagValue[]> cells(new (std::nothrow) CTagValue[count]);
    if (cells)
        for (int index = 0; index < count; ++index)
            cells[index].SetType(type);
    return cells;
}

} // namespace

// Flips the bit and nothing else: cells, member headers and the cell count stay as they are,
// although HasMembers() and CellShare() both read this bit.
void TAGBASE::SetIndirect(bool indirect) {
    flags = indirect ? (flags | indirect_flag) : (flags & ~indirect_flag);
}

int TAGBASE::CellShare() const {
    const int elements = ArraySize() + 1;
    return HasMembers() ? member_count_ * elements : elements;
}

TAGBASE* TAGBASE::Member(int member) {
    // `member_count_` itself is a valid index, because header 0 comes on top of the counted
    // members.
    if (!member_headers_ || member < 0 || member > member_count_)
        return nullptr;
    return &member_headers_[member];
}

CTagValue* TAGBASE::Element(int index) {
    // A scalar answers from `single_cell`, an array from `element_cells_`, which may be null after
    // a failed allocation; hence the null test before indexing.
    const int size = ArraySize();
    if (size == 0)
        return index == 0 ? &single_cell : nullptr;
    if (!element_cells_ || index < 0 || index > size)
        return nullptr;
    return &element_cells_[index];
}

// The size occupies 17 bits and anything above them is cut off, so the range check has to come
// first, as in SetArraySize.
void TAGBASE::set_array_size_bits(int n) {
    flags = (flags & ~array_size_mask) |
            ((static_cast<uint32_t>(n) << array_size_shift) & array_size_mask);
}

// The array size is kept across a change of type or class, since the shaping below reads it from
// `flags`. Element values are not carried over: the cells are dropped and made anew.
int TAGBASE::SetType(const CTagShaping& shaping, int type, int isClass, int classNumber) {
    const bool to_class = isClass != 0;
    // An unchanged shape returns here with its values intact. A plain header stores class number
    // 0, so it matches only when the caller passes 0 too.
    if (to_class == IsClass() && classNumber == class_number && type == Type())
        return Type();
    const int members = shaping.classes != nullptr ? shaping.classes->MemberCount(classNumber) : 0;
    if (to_class && !IsIndirect() && members == 0)
        return 0;
    // The old share has to be taken off while the flags and `member_count_` still describe the old
    // shape, because CellShare() is worked out from them. The shaping step then adds the new
    // share.
    add_cells(shaping, -CellShare());
    member_headers_.reset();
    member_count_ = 0;
    element_cells_.reset();
    flags = to_class ? (flags | class_flag) : (flags & ~class_flag);
    if (!to_class || IsIndirect())
        shape_cells(shaping, type);
    else if (!shape_as_class(shaping, classNumber))
        flags &= ~class_flag;
    single_cell.SetType(type);
    class_number = static_cast<uint16_t>(IsClass() ? classNumber : 0);
    flags = (flags & ~type_mask) | (static_cast<uint32_t>(type) & type_mask);
    return Type();
}

// Element cells of the header's array size, or the single cell's share of a scalar.
void TAGBASE::shape_cells(const CTagShaping& shaping, int type) {
    // The share is counted before the allocation and stays counted if that fails, which keeps it
    // equal to CellShare().
    const int size = ArraySize();
    add_cells(shaping, size + 1);
    if (size == 0)
        return;
    element_cells_ = make_cells(size + 1, type);
    if (!element_cells_)
        RuntimeTrace(u"Cannot allocate m_pTagValue in TAGBASE:SETTYPE");
}

// One member header per member of the class (header 0 included, not counted), each
// shaped to its member's type and the class header's array size.
bool TAGBASE::shape_as_class(const CTagShaping& shaping, int classNumber) {
    const int members = shaping.classes->MemberCount(classNumber);
    member_headers_.reset(new (std::nothrow) TAGBASE[members + 1]);
    // Without member headers the tag is counted as a plain one; SetType then clears the class
    // flag, so CellShare() agrees with the share added here.
    if (!member_headers_) {
        add_cells(shaping, ArraySize() + 1);
        return false;
    }
    member_count_ = members;
    int scratch = 0;
    const CTagShaping member_shaping = for_members(shaping, scratch);
    for (int member = 0; member <= members; ++member) {
        TAGBASE& header = member_headers_[member];
        header.SetType(member_shaping, shaping.classes->MemberType(classNumber, member), 0, 0);
        header.SetArraySize(member_shaping, ArraySize());
    }
    // Header 0 is left out: 3 members with array size 4 add 3 x 5 = 15 cells, although four
    // headers were shaped.
    add_cells(shaping, members * (ArraySize() + 1));
    return true;
}

void TAGBASE::SetArraySize(const CTagShaping& shaping, int n) {
    const int size = ArraySize();
    if (n == size || n < 0 || n > shaping.max_array)
        return;
    if (HasMembers()) {
        if (member_count_ == 0)
            return;
        int scratch = 0;
        const CTagShaping member_shaping = for_members(shaping, scratch);
        for (int member = 0; member <= member_count_; ++member)
            member_headers_[member].SetArraySize(member_shaping, n);
        // Only the difference is added: 3 members going from size 4 to 6 add 3 x 2 = 6 cells.
        add_cells(shaping, member_count_ * (n - size));
        set_array_size_bits(n);
        return;
    }
    resize_cells(shaping, n);
}

// The new cells are built completely before the old ones are released, so a failed allocation
// leaves size, values and count unchanged.
void TAGBASE::resize_cells(const CTagShaping& shaping, int n) {
    const int size = ArraySize();
    std::unique_ptr<CTagValue[]> cells;
    if (n > 0) {
        cells = make_cells(n + 1, Type());
        if (!cells)
            return;
        // Elements present in both sizes keep their values: going from 4 to 2 copies cells 0 to 2
        // and drops 3 and 4.
        if (size > 0 && element_cells_) {
            for (int index = 0; index <= std::min(size, n); ++index)
                cells[index].CopyFrom(element_cells_[index]);
        } else if (size == 0) {
            // A scalar's value lives on as element 1, not 0, and the way back below takes element
            // 1 again.
            cells[1].CopyFrom(single_cell);
        }
    } else if (element_cells_) {
        single_cell.CopyFrom(element_cells_[1]);
    }
    // Going from a scalar to size 4 adds 5 - 1 = 4 cells; going back takes the same 4 off.
    add_cells(shaping, (n + 1) - (size + 1));
    element_cells_ = std::move(cells);
    set_array_size_bits(n);
}

void TAGBASE::ApplyStartupParameter() {
    // Each member header applies the parameter from its own settings; that of the class header is
    // not used.
    if (HasMembers()) {
        for (int member = 0; member <= member_count_; ++member)
            member_headers_[member].ApplyStartupParameter();
        return;
    }
    std::u16string_view text = settings.startup_parameter.GetString();
    // At most 1025 characters of the parameter are used, for a scalar and for array elements
    // alike.
    text = text.substr(0, 1025);
    const int size = ArraySize();
    if (size == 0) {
        single_cell.SetFromText(text);
        return;
    }
    for (int index = 0; element_cells_ && index <= size; ++index)
        element_cells_[index].SetFromText(text);
}
