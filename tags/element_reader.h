// CElementReader: reads of tag elements in their own type with one resolution of the
// reference, for callers that read many elements under one hold of RuntimeLock (the
// expression executor). What it reads is what ElementType followed by the read of that
// type would give; whatever is not the plain case it leaves to those reads.
//
//   CSingleLock hold(GetVoxtaneApp().RuntimeLock);
//   CElementReader reader;
//   CElementRead read;
//   if (!reader.Read(var, read, 1025)) { /* ElementType, then ReadIntValue ... */ }
#pragma once

#include "exports/types.h"
#include "tags/tag_base.h"
#include "tags/var_reference.h"
#include "tags/vox_database.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// An element read in its own type.
struct CElementRead {
    int type = 0;             // as ElementType gives it
    int32_t integer = 0;      // types 0 and 1
    double real = 0.0;        // type 2
    std::u16string_view text; // type 3: the cell's text, valid while RuntimeLock is held
    uint16_t quality = 0;
};

// An element read as a number; filled by ReadNumber, so it has no initial values.
struct CElementNumber {
    bool real;             // else an integer (types 0 and 1)
    int32_t integer_value; // an integer
    double real_value;     // a real
    uint16_t quality;
};

class CElementReader {
public:
    // Made while RuntimeLock is held; it keeps the database and the count of internal
    // tags, so it lives no longer than that hold.
    CElementReader();

    // ElementType followed by the read of that type (read_normal: ReadIntValue for 0 and
    // 1, ReadDoubleValue for 2, ReadStringValue for 3, whose text is cut to max_text
    // characters), with one resolution: the same value, quality and used mark. False,
    // with nothing read, traced or marked, for what it leaves to those reads: a field, an
    // indirect reference, an internal tag, a blocked element, no database, and a
    // reference that does not resolve without clamping its index.
    [[gnu::always_inline]] bool Read(const CVar& var, CElementRead& out, size_t max_text) const {
        CTagValue* cell = Cell(var);
        if (cell == nullptr)
            return false;
        const int type = cell->Type();
        out.type = type;
        if (type == tag_type_real)
            out.real = cell->real_value();
        else if (type == tag_type_text)
            out.text = cell->text_value().substr(0, max_text);
        else
            out.integer = cell->integer_value();
        out.quality = cell->quality;
        cell->state_flags |= CTagValue::used_flag;
        return true;
    }

    // Read of an element that holds a number: false also for a text element, which is
    // then neither read nor marked.
    [[gnu::always_inline]] bool ReadNumber(const CVar& var, CElementNumber& out) const {
        CTagValue* cell = Cell(var);
        if (cell == nullptr)
            return false;
        const int type = cell->Type();
        if (type == tag_type_text)
            return false;
        out.real = type == tag_type_real;
        if (out.real)
            out.real_value = cell->real_value();
        else
            out.integer_value = cell->integer_value();
        out.quality = cell->quality;
        cell->state_flags |= CTagValue::used_flag;
        return true;
    }

private:
    // The cell the reference reads in one resolution; nullptr for what Read leaves to the
    // general reads.
    [[gnu::always_inline]] CTagValue* Cell(const CVar& var) const {
        if (var.field != 0 || (var.flags & var_indirect_flag) != 0 || database_ == nullptr ||
            var.tag <= internal_count_)
            return nullptr;
        TAGBASE* header = database_->Header(var.tag);
        if (header == nullptr)
            return nullptr;
        CTagValue* cell = header->HasMembers() || header->ArraySize() > 0 ? element_cell(var)
                                                                          : &header->single_cell;
        if (cell == nullptr || (cell->state_flags & CTagValue::blocked_flag) != 0)
            return nullptr;
        return cell;
    }
    // The cell of a class or array reference, resolved without clamping; nullptr when it
    // does not resolve so. The reference comes by value, so that callers need not keep
    // theirs in memory.
    CTagValue* element_cell(CVar var) const;

    CVoxDatabase* database_;
    int internal_count_;
};
