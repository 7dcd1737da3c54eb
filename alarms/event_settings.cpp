// The event settings' table of watched elements: nodes in slots that stay put, records
// in order of creation, and the links of the value cells (see event_settings.h).
#include "alarms/event_settings.h"

#include "alarms/alarms_runtime.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "tags/tag_value.h"

#include <algorithm>
#include <string>

namespace {

constexpr int longest_record_text = 1025;

CVar element_of(const CVar& var) {
    CVar element = var;
    element.field = 0;
    return element;
}

// The value cell of the element the reference reaches; null when none.
CTagValue* cell_of(const CVar& var) {
    CTagValue* cell = nullptr;
    if (VXFindVar(&var, nullptr, &cell, 0) == 0)
        return nullptr;
    return cell;
}

// Whether "event.evt" can name the reference (its text form exists and fits a line).
bool has_file_name(const CVar& var) {
    constexpr int longest_name = 1024;
    char16_t name[longest_name + 2] = {};
    DBGetVarName(&var, name, longest_name + 2);
    const size_t length = std::char_traits<char16_t>::length(name);
    return length > 0 && length <= static_cast<size_t>(longest_name);
}

// The reference a watch keeps: the one given, or, when the file could not name it (an
// index on a tag that is no array, which reaches the tag's one cell), the same element
// without the index; tag 0 when neither names the cell, so that no watch is kept that a
// save would lose.
CVar savable_reference(const CVar& var, const CTagValue* cell) {
    if (has_file_name(var))
        return var;
    CVar plain = var;
    plain.index = 0;
    plain.offset = 0;
    if (has_file_name(plain) && cell_of(plain) == cell)
        return plain;
    return CVar{};
}

// A new record starts from the element's present value (and text, for a text element).
std::unique_ptr<CEventTagRecord> new_record(const CVar& var, double dead_band,
                                            std::u16string_view message) {
    auto record = std::make_unique<CEventTagRecord>();
    record->Tag = var;
    record->DeadBand = dead_band;
    record->Message = std::u16string(message);
    VXReadDoubleExt(&var, &record->LastValue, nullptr, nullptr);
    if (VXTypeVar(&var) == 3) {
        char16_t text[longest_record_text] = {};
        VXReadStringExt(&var, text, longest_record_text, nullptr, nullptr);
        record->LastText = text;
    }
    return record;
}

} // namespace

int CPELEventSettings::IsTypeEnabled(int type) const {
    if (type >= 1 && type <= 6)
        return TypeEnabled[static_cast<size_t>(type - 1)];
    return type == 7 ? TagsChangeEnabled : 0;
}

void CPELEventSettings::SetTypeEnabled(int type, int enabled) {
    int* target = nullptr;
    if (type >= 1 && type <= 6)
        target = &TypeEnabled[static_cast<size_t>(type - 1)];
    else if (type == 7)
        target = &TagsChangeEnabled;
    if (target == nullptr || *target == enabled)
        return;
    *target = enabled;
    Modified = 1;
}

CEventTagNode* CPELEventSettings::NodeOfLink(uint32_t link) const {
    if (link == 0 || link > nodes_.size())
        return nullptr;
    return nodes_[link - 1].get();
}

CEventTagNode* CPELEventSettings::node_of_cell(CTagValue& cell, const CVar& var, bool make) {
    if (CEventTagNode* node = NodeOfLink(cell.event_link))
        return node;
    if (!make)
        return nullptr;
    auto node = std::make_unique<CEventTagNode>();
    node->Tag = element_of(var);
    uint32_t slot = 0;
    if (!free_slots_.empty()) {
        slot = free_slots_.back();
        free_slots_.pop_back();
        nodes_[slot] = std::move(node);
    } else {
        slot = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(std::move(node));
    }
    cell.event_link = slot + 1;
    return nodes_[slot].get();
}

void CPELEventSettings::forget_record(const CEventTagRecord* record) {
    Records.erase(std::remove(Records.begin(), Records.end(), record), Records.end());
}

void CPELEventSettings::free_node(uint32_t link) {
    CEventTagNode* node = NodeOfLink(link);
    if (node == nullptr)
        return;
    for (const auto& record : node->Records)
        forget_record(record.get());
    CTagValue* cell = cell_of(node->Tag);
    if (cell != nullptr && cell->event_link == link)
        cell->event_link = 0;
    nodes_[link - 1].reset();
    free_slots_.push_back(link - 1);
}

bool CPELEventSettings::AddWatch(const CVar& given, double dead_band, std::u16string_view message) {
    CTagValue* cell = cell_of(given);
    if (cell == nullptr)
        return false;
    const CVar var = savable_reference(given, cell);
    if (var.tag == 0)
        return false;
    const bool had_node = NodeOfLink(cell->event_link) != nullptr;
    CEventTagNode* node = node_of_cell(*cell, var, true);
    if (!had_node)
        Modified = 1;
    if (FindEventTagRecord(cell->event_link, var.field) != nullptr)
        return true;
    node->Records.push_back(new_record(var, dead_band, message));
    Records.push_back(node->Records.back().get());
    Modified = 1;
    return true;
}

void CPELEventSettings::RemoveWatch(const CVar& var) {
    CTagValue* cell = cell_of(var);
    if (cell == nullptr)
        return;
    CEventTagNode* node = NodeOfLink(cell->event_link);
    if (node == nullptr)
        return;
    auto& records = node->Records;
    const auto found = std::find_if(records.begin(), records.end(), [&var](const auto& record) {
        return record->Tag.field == var.field;
    });
    if (found == records.end())
        return;
    forget_record(found->get());
    records.erase(found);
    Modified = 1;
    if (records.empty())
        free_node(cell->event_link);
}

bool CPELEventSettings::IsWatched(const CVar& var) const {
    const CTagValue* cell = cell_of(var);
    if (cell == nullptr)
        return false;
    const CEventTagNode* node = NodeOfLink(cell->event_link);
    return node != nullptr &&
           std::any_of(node->Records.begin(), node->Records.end(),
                       [&var](const auto& record) { return record->Tag.field == var.field; });
}

void CPELEventSettings::RemoveTags(int tag) {
    for (uint32_t slot = 0; slot < nodes_.size(); ++slot) {
        const CEventTagNode* node = nodes_[slot].get();
        if (node != nullptr && (tag == -1 || node->Tag.tag == tag))
            free_node(slot + 1);
    }
}

void CPELEventSettings::Reset() {
    // Without an open database VXFindVar finds no cell, and no cell holds a link.
    RemoveTags(-1);
    nodes_.clear();
    free_slots_.clear();
    Records.clear();
    Enabled = 0;
    TypeEnabled = {};
    DisableText.clear();
    DisableTag = CVar{};
    TagsChangeEnabled = 0;
    Modified = 0;
}

CEventTagRecord* FindEventTagRecord(uint32_t link, int field_code) {
    const CEventTagNode* node = AlarmsRuntime().m_eventSettings.NodeOfLink(link);
    if (node == nullptr)
        return nullptr;
    for (const auto& record : node->Records)
        if (record->Tag.field == field_code)
            return record.get();
    return nullptr;
}
