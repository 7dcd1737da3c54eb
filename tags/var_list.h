// CVarList: a list of tag element references in which each reference (all ten bytes)
// appears once, with a hash index so that adding, finding and removing cost the same
// for ten entries or ten thousand. The retentive pending list and the CHANGED watch
// list of the database are such lists. Callers hold RuntimeLock.
//
//   CVarList pending;
//   pending.Add(element);   // false when an equal reference is already there
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <cstring>
#include <vector>

class CVarList {
public:
    // Appends the reference unless an equal one is listed; false then.
    bool Add(const CVar& var) {
        const Key key = key_of(var);
        if (slot_of(key) != nullptr)
            return false;
        if (2 * (entries_.size() + 1) > slots_.size())
            grow();
        place(key, static_cast<uint32_t>(entries_.size()));
        entries_.push_back(var);
        return true;
    }
    bool Contains(const CVar& var) const { return slot_of(key_of(var)) != nullptr; }
    // Removes an equal reference; the last entry takes its place. False when none.
    bool Remove(const CVar& var);
    void Clear() {
        entries_.clear();
        slots_.clear();
    }
    // The references in the order they were added (as long as none was removed).
    const std::vector<CVar>& Entries() const { return entries_; }
    size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

private:
    // The ten bytes of a reference as one number each half: equal keys, equal bytes.
    struct Key {
        uint64_t low = 0;
        uint16_t high = 0;
        bool operator==(const Key&) const = default;
    };
    // One entry of the index: a key and its place in entries_ plus one (0: free). The
    // index is open addressing over a power-of-two table at most half full, probed
    // linearly; a write finds its key in the first slot it looks at as a rule, with no
    // node to follow.
    struct Slot {
        uint64_t low = 0;
        uint16_t high = 0;
        uint32_t entry = 0;
        Key key() const { return Key{low, high}; }
    };

    static Key key_of(const CVar& var) {
        static_assert(sizeof(CVar) == 10);
        unsigned char bytes[sizeof(CVar)];
        std::memcpy(bytes, &var, sizeof(CVar));
        Key key;
        std::memcpy(&key.low, bytes, sizeof(key.low));
        std::memcpy(&key.high, bytes + sizeof(key.low), sizeof(key.high));
        return key;
    }
    size_t home_of(const Key& key) const {
        const uint64_t mixed = (key.low ^ (uint64_t{key.high} << 40)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(mixed >> 32) & (slots_.size() - 1);
    }
    const Slot* slot_of(const Key& key) const {
        if (slots_.empty())
            return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t at = home_of(key); slots_[at].entry != 0; at = (at + 1) & mask)
            if (slots_[at].low == key.low && slots_[at].high == key.high)
                return &slots_[at];
        return nullptr;
    }
    Slot* slot_of(const Key& key) {
        return const_cast<Slot*>(static_cast<const CVarList&>(*this).slot_of(key));
    }
    // Enters a key that is not in the index; there is a free slot.
    void place(const Key& key, uint32_t entry) {
        const size_t mask = slots_.size() - 1;
        size_t at = home_of(key);
        while (slots_[at].entry != 0)
            at = (at + 1) & mask;
        slots_[at] = Slot{key.low, key.high, entry + 1};
    }
    void grow();

    std::vector<CVar> entries_;
    std::vector<Slot> slots_;
};
