// The trend group table and the copying of groups and tags into it.
#include "history/trend_groups.h"

#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/pel_string.h"
#include "foundation/voxtane_app.h"
#include "history/history_seams.h"
#include "platform/lock_order.h"

#include <cstring>
#include <string>

namespace {

// Takes `source` into `target`, closing what `target` held when it differs.
void replace_handle(void*& target, void* source) {
    // The comparison keeps a handle open when the source carries the one the slot already has, as
    // when a group is set again unchanged; closing it first would leave the slot holding a closed
    // handle. A null source still closes and clears what the target held.
    if (target != source)
        CloseDatabaseHandle(target);
    target = source;
}

} // namespace

void AssignTrendTag(CTrendTagInfo& target, const CTrendTagInfo& source) {
    target.group_index = source.group_index;
    target.column_number = source.column_number;
    target.tag_name = source.tag_name;
    target.column_name = source.column_name;
    target.third_text = source.third_text;
    target.last_value = source.last_value;
    // The source's own reference and type are not copied. The lookup uses the name copied above,
    // and the type is read from the resolved reference, so these three steps must follow the
    // copying of the name and keep their order.
    target.tag_reference = CVar{};
    DBGetVarExt(&target.tag_reference, target.tag_name.c_str(), nullptr);
    target.value_type = VXTypeVar(&target.tag_reference);
}

void CTrendGroupSlot::Assign(const CTrendGroup& source) {
    // The caller must already hold RuntimeLock; it is only asserted here, not taken.
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    group_.first_text = source.first_text;
    group_.first_integer = source.first_integer;
    group_.second_integer = source.second_integer;
    group_.short_integer = source.short_integer;
    group_.second_text = source.second_text;
    group_.storage_kind = source.storage_kind;
    group_.third_integer = source.third_integer;
    group_.fourth_integer = source.fourth_integer;
    group_.batch_start = source.batch_start;
    group_.batch_name = source.batch_name;
    // From here on the slot holds the same handle values as the source and closes them itself, in
    // CloseHandles or when a later Assign brings different ones.
    replace_handle(group_.read_handle, source.read_handle);
    replace_handle(group_.write_handle, source.write_handle);
    replace_handle(group_.batch_handle, source.batch_handle);
    group_.BadQualityMode = source.BadQualityMode;
    std::memcpy(group_.substitute_expression, source.substitute_expression,
                sizeof group_.substitute_expression);
    const int count = static_cast<int>(source.tags.size());
    // The records only grow in number. After a set with 5 tags and one with 3, five records exist
    // but tag_count_ is 3, so columns 3 and 4 can't be reached through TagAt until a larger set
    // fills them again.
    while (static_cast<int>(tag_records_.size()) < count)
        tag_records_.push_back(std::make_unique<CTrendTagInfo>());
    for (int column = 0; column < count; ++column)
        AssignTrendTag(*tag_records_[static_cast<size_t>(column)],
                       source.tags[static_cast<size_t>(column)]);
    tag_count_ = count;
}

void CTrendGroupSlot::CloseHandles() {
    CloseDatabaseHandle(group_.read_handle);
    CloseDatabaseHandle(group_.write_handle);
    CloseDatabaseHandle(group_.batch_handle);
    CloseDatabaseHandle(group_.qx_handle);
}

CTrendTagInfo* CTrendGroupSlot::TagAt(int column) {
    if (column < 0 || column >= tag_count_)
        return nullptr;
    return tag_records_[static_cast<size_t>(column)].get();
}

const CVar* CTrendGroupSlot::GetTagVar(int column) {
    CTrendTagInfo* tag = TagAt(column);
    return tag != nullptr ? &tag->tag_reference : nullptr;
}

CTrendTagInfo* CTrendGroupSlot::FindTag(std::u16string_view name) {
    // Only the searched name is cut to 1024 units and turned to upper case. Stored names are
    // compared as they are, so one stored with lower-case letters is not found.
    std::u16string upper(name.substr(0, 1024));
    for (char16_t& character : upper)
        character = pel_string_support::to_upper(character);
    for (int column = 0; column < tag_count_; ++column) {
        CTrendTagInfo& tag = *tag_records_[static_cast<size_t>(column)];
        if (tag.tag_name == upper)
            return &tag;
    }
    return nullptr;
}

int CTrendGroupSlot::GetColumnType(int column) {
    CTrendTagInfo* tag = TagAt(column);
    if (tag == nullptr)
        return 0;
    // In this mode an integer column is reported as real too; only type 3 keeps its own type. A
    // column outside the group has already given 0.
    if (group_.BadQualityMode == bad_quality_mark)
        return tag->value_type == 3 ? 3 : 2;
    return tag->value_type;
}

CTrendGroupSlot* CTrendGroups::TrendGroupAt(int index) {
    if (index < 0 || index >= Count())
        return nullptr;
    return slots_[static_cast<size_t>(index)].get();
}

CTrendGroupSlot& CTrendGroups::GrowTo(int index) {
    // With 2 slots and index 4, three are added. The vector may move its pointers as it grows, but
    // not the slots they point to, so slot pointers handed out earlier stay valid. The index must
    // be 0 or greater, as it isn't checked here.
    while (Count() <= index)
        slots_.push_back(std::make_unique<CTrendGroupSlot>());
    return *slots_[static_cast<size_t>(index)];
}

void CTrendGroups::CloseAllHandles() {
    for (auto& slot : slots_)
        slot->CloseHandles();
}
