// TAGBASE: the header of one tag (and of each member of a class tag). It owns the value
// cells: the single cell of a scalar, N+1 element cells of an array of size N, and for a
// class tag one member header per member of its class, each carrying the member's cells.
// Shaping a header keeps the value-cell count of the tag lists equal to N+1 per plain or
// indirect tag and M x (N+1) per class tag of M members. Callers hold RuntimeLock.
//
//   CTagShaping shaping{&classes, &cell_count, 16384};
//   header.SetType(shaping, tag_type_integer, 0, 0);
//   header.SetArraySize(shaping, 4);   // elements 0..4
#pragma once

#include "exports/types.h"
#include "tags/tag_value.h"

#include <cstdint>
#include <memory>

class CClassList;

// What shaping a header needs: the class catalogue, the value-cell count it keeps and the
// largest array size (VXGetMaxArray).
struct CTagShaping {
    const CClassList* classes = nullptr;
    int* value_cells = nullptr;
    int max_array = 16384;
};

// A header starts on a cache line, and its flags, its single cell and the settings a
// write consults come first: a write to a scalar then stores into one line and reads
// one more.
class alignas(64) TAGBASE {
public:
    // Bits of `flags`.
    static constexpr uint32_t type_mask = 0x3;
    static constexpr uint32_t class_flag = 1u << 2;
    static constexpr uint32_t indirect_flag = 1u << 3;
    static constexpr int declared_type_shift = 4;
    static constexpr uint32_t declared_type_mask = 0x7u << declared_type_shift;
    static constexpr uint32_t declared_class_bits = 0x7u << declared_type_shift;
    static constexpr int array_size_shift = 7;
    static constexpr uint32_t array_size_mask = 0x1FFFFu << array_size_shift;

    // A scalar boolean: no class, not indirect, default settings.
    TAGBASE() = default;
    TAGBASE(const TAGBASE&) = delete;
    TAGBASE& operator=(const TAGBASE&) = delete;
    ~TAGBASE() = default;

    // Reshapes the header for the type (0..3), the class flag and the class number and
    // returns the resulting type. A class without members is refused (result 0, nothing
    // changed) unless the header is indirect, which is never expanded into members.
    int SetType(const CTagShaping& shaping, int type, int isClass, int classNumber);
    // Changes the array size (0 a scalar); sizes below 0 or above the largest are ignored.
    // Element 1 survives a change between scalar and array.
    void SetArraySize(const CTagShaping& shaping, int n);
    // Writes the start-up parameter into every value cell (of each member header for a
    // class tag).
    void ApplyStartupParameter();

    int Type() const { return static_cast<int>(flags & type_mask); }
    bool IsClass() const { return (flags & class_flag) != 0; }
    bool IsIndirect() const { return (flags & indirect_flag) != 0; }
    void SetIndirect(bool indirect);
    int ArraySize() const {
        return static_cast<int>((flags & array_size_mask) >> array_size_shift);
    }
    // True for a class tag that carries member headers.
    bool HasMembers() const { return IsClass() && !IsIndirect(); }
    // Number of member headers this tag carries (its class's member count when shaped).
    int MemberCount() const { return member_count_; }
    // Member header m (0..MemberCount()), null outside or without members.
    TAGBASE* Member(int member);
    // The cell of element i: element cell i of an array (0..N), the single cell of a
    // scalar for i 0; null otherwise.
    CTagValue* Element(int index);
    CTagSettings* SettingsReference() { return &settings; }
    // Value cells this header counts: M x (N+1) for a class tag, else N+1.
    int CellShare() const;

    uint32_t flags = 0;
    uint16_t class_number = 0;
    uint16_t declared_class = 0;
    CTagValue single_cell;
    CTagSettings settings;
    // The tag's entry of the display-unit table (CUnitTable), null when it has none.
    CUnitInfo* display_unit = nullptr;

private:
    bool shape_as_class(const CTagShaping& shaping, int classNumber);
    void shape_cells(const CTagShaping& shaping, int type);
    void resize_cells(const CTagShaping& shaping, int n);
    void set_array_size_bits(int n);

    std::unique_ptr<TAGBASE[]> member_headers_;
    int member_count_ = 0;
    std::unique_ptr<CTagValue[]> element_cells_;
};
