// CPELEventSettings: the event logger's settings: the logger switch, the switches of
// event types 1..7, the disable tag and the watched tag elements whose changes become
// "Tags Change" events. Read from "event.evt" of the application's configuration folder
// when the tag database opens, written back when it closes if modified. Lives in the
// alarm subsystem's room, under RuntimeLock.
//
// A watched element has one node; the node holds one record per watched field code.
// Nodes live in a table of slots that never move: a value cell's `event_link` is the
// slot's number + 1 (0 none), so a write reaches its records in constant time. A slot
// freed is reused by a later node; a link that names a free slot finds nothing.
//
//   CPELEventSettings& settings = AlarmsRuntime().m_eventSettings;
//   settings.AddWatch(var, 2.5, u"Level {Tank1}");
#pragma once

#include "exports/types.h"
#include "foundation/pel_string.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CTagValue;

// One watched field of an element.
struct CEventTagRecord {
    CVar Tag = {};         // the reference as given, field code included
    double DeadBand = 0.0; // a change smaller than this raises no event
    double LastValue = 0.0;
    CPelString<64> LastText;
    std::u16string Message; // may hold {expression} fields
};

// One watched element: its reference (field code 0) and its records.
struct CEventTagNode {
    CVar Tag = {};
    std::vector<std::unique_ptr<CEventTagRecord>> Records;
};

class CPELEventSettings {
public:
    CPELEventSettings() = default;
    CPELEventSettings(const CPELEventSettings&) = delete;
    CPELEventSettings& operator=(const CPELEventSettings&) = delete;
    // Frees every node and record (the cells' links are left: they find nothing).
    virtual ~CPELEventSettings() = default;

    // Reset, then reads "event.evt": 1 read to the end (missing lines read as empty),
    // 0 when the file cannot be opened or its second line is not "event", or on a read
    // error (what was read so far stays).
    int Load();
    // Load from the file at `path` in place of "event.evt".
    int LoadFile(std::u16string_view path);
    // Writes "event.evt" into a new file beside it, flushed, then renamed over it (the
    // old file's link target and access rights kept): 1 and Modified cleared, or 0.
    int Save();
    // Save into the file at `path` in place of "event.evt".
    int SaveFile(std::u16string_view path);
    // Every switch 0, no disable tag, every node and record freed (the links of the open
    // database's cells cleared), Modified 0.
    void Reset();

    // The switch of type 1..7; 0 for any other number.
    int IsTypeEnabled(int type) const;
    // Sets the switch of type 1..7 (Modified when it changes); other numbers do nothing.
    void SetTypeEnabled(int type, int enabled);

    // Adds the record of the reference's field to its element's node (made and linked
    // when missing); a record of that field already there keeps its dead band and
    // message. False when the reference reaches no element, or when "event.evt" could not
    // name it (an index on a tag that is no array is dropped: it reaches the same cell).
    bool AddWatch(const CVar& var, double dead_band, std::u16string_view message);
    // Removes the record of the reference's field; the node goes with its last record.
    void RemoveWatch(const CVar& var);
    // Whether the element holds a record of the reference's field code.
    bool IsWatched(const CVar& var) const;
    // Every record and node of tag number `tag` (-1 every tag) freed; Modified kept.
    void RemoveTags(int tag);
    // The node a cell's link names; null for 0 or a free slot.
    CEventTagNode* NodeOfLink(uint32_t link) const;

    int Enabled = 0;
    std::array<int, 6> TypeEnabled = {}; // types 1..6
    std::u16string DisableText;
    CVar DisableTag = {}; // tag 0: no disable tag
    int TagsChangeEnabled = 0;
    // Every record in order of creation (the order of "event.evt").
    std::vector<CEventTagRecord*> Records;
    int Modified = 0;

private:
    // Node slots, null when free; the link of the node in slot i is i + 1.
    std::vector<std::unique_ptr<CEventTagNode>> nodes_;
    std::vector<uint32_t> free_slots_;

    // The node of the cell, made and linked when `make` and missing.
    CEventTagNode* node_of_cell(CTagValue& cell, const CVar& var, bool make);
    // Takes the node out of its slot and clears the cell's link (when the cell is found).
    void free_node(uint32_t link);
    void forget_record(const CEventTagRecord* record);
};

// The node's first record whose reference has that field code; null when there is none
// (also for a link that names no node).
CEventTagRecord* FindEventTagRecord(uint32_t link, int field_code);
