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
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "tags/tag_base.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"
#include "tags/vox_database.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    // tags, so it lives no longer than that hold. Inline: a run of an expression makes
    // one.
    CElementReader() {
        VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
        CTagsRuntime& tags = TagsRuntime();
        database_ = tags.m_database.get();
        // A tag number at or below the internal count is never read here; a negative
        // count would let tag 0 through.
        internal_count_ = std::max(tags.m_counts.internal, 0);
        if (database_ != nullptr) {
            header_limit_ = database_->HeaderLimit();
            headers_ = database_->HeaderPlaces();
        }
    }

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
        return cell != nullptr && read_number(*cell, out);
    }

    // For readers that keep headers across holds of RuntimeLock (while
    // CVoxDatabase::HeaderGeneration() stays the same): the header whose value the
    // reference reads, nullptr when it is no plain reference of the value of a tag with
    // a header.
    TAGBASE* ValueHeader(const CVar& var) const {
        if (var.field != 0 || (var.flags & var_indirect_flag) != 0 || var.tag <= internal_count_ ||
            var.tag >= header_limit_)
            return nullptr;
        return headers_[var.tag].get();
    }
    // For such a header: whether the reference reads its one cell (no class members, no
    // elements), and ReadNumber of that cell.
    static bool HasOneCell(const TAGBASE& header) {
        return (header.flags & (TAGBASE::class_flag | TAGBASE::array_size_mask)) == 0;
    }
    [[gnu::always_inline]] static bool ReadOneCell(TAGBASE& header, CElementNumber& out) {
        CTagValue& cell = header.single_cell;
        return (cell.state_flags & CTagValue::blocked_flag) == 0 && read_number(cell, out);
    }
    // ReadOneCell of a cell that holds a real: its value, and its quality ANDed into
    // `quality`. False for any other cell (not read, not marked).
    [[gnu::always_inline]] static bool ReadOneReal(TAGBASE& header, double& value,
                                                   uint16_t& quality) {
        CTagValue& cell = header.single_cell;
        constexpr uint32_t read_flags = CTagValue::type_mask | CTagValue::blocked_flag;
        const uint32_t state = cell.state_flags;
        // One test for the usual case, a real that was read before.
        if ((state & (read_flags | CTagValue::used_flag)) !=
            (tag_type_real | CTagValue::used_flag)) {
            if ((state & read_flags) != tag_type_real)
                return false;
            cell.state_flags = state | CTagValue::used_flag;
        }
        value = cell.real_value();
        quality &= cell.quality;
        return true;
    }

private:
    // The cell the reference reads in one resolution; nullptr for what Read leaves to the
    // general reads.
    [[gnu::always_inline]] CTagValue* Cell(const CVar& var) const {
        // Tags above the internal ones and below the limit, which is 0 without a
        // database, have headers.
        if (var.field != 0 || (var.flags & var_indirect_flag) != 0 || var.tag <= internal_count_ ||
            var.tag >= header_limit_)
            return nullptr;
        TAGBASE* header = headers_[var.tag].get();
        if (header == nullptr)
            return nullptr;
        CTagValue* cell = &header->single_cell;
        if ((header->flags & (TAGBASE::class_flag | TAGBASE::array_size_mask)) != 0 &&
            (header->HasMembers() || header->ArraySize() > 0))
            cell = element_cell(var);
        if (cell == nullptr || (cell->state_flags & CTagValue::blocked_flag) != 0)
            return nullptr;
        return cell;
    }
    [[gnu::always_inline]] static bool read_number(CTagValue& cell, CElementNumber& out) {
        const int type = cell.Type();
        if (type == tag_type_text)
            return false;
        out.real = type == tag_type_real;
        if (out.real)
            out.real_value = cell.real_value();
        else
            out.integer_value = cell.integer_value();
        out.quality = cell.quality;
        // Only the first read marks it: later ones leave the cell's line unwritten.
        if ((cell.state_flags & CTagValue::used_flag) == 0)
            cell.state_flags |= CTagValue::used_flag;
        return true;
    }

    // The cell of a class or array reference, resolved without clamping; nullptr when it
    // does not resolve so. The reference comes by value, so that callers need not keep
    // theirs in memory.
    CTagValue* element_cell(CVar var) const;

    CVoxDatabase* database_ = nullptr;
    int internal_count_ = 0;
    // What CVoxDatabase::Header checks, once: tags below this limit have a header place.
    int header_limit_ = 0;
    const std::unique_ptr<TAGBASE>* headers_ = nullptr;
};
