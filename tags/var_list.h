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
#include <unordered_map>
#include <vector>

class CVarList {
public:
    // Appends the reference unless an equal one is listed; false then.
    bool Add(const CVar& var) {
        const auto [place, added] = index_.try_emplace(key_of(var), entries_.size());
        if (added)
            entries_.push_back(var);
        return added;
    }
    bool Contains(const CVar& var) const { return index_.count(key_of(var)) != 0; }
    // Removes an equal reference; the last entry takes its place. False when none.
    bool Remove(const CVar& var) {
        const auto found = index_.find(key_of(var));
        if (found == index_.end())
            return false;
        const size_t slot = found->second;
        index_.erase(found);
        if (slot + 1 != entries_.size()) {
            entries_[slot] = entries_.back();
            index_[key_of(entries_[slot])] = slot;
        }
        entries_.pop_back();
        return true;
    }
    void Clear() {
        entries_.clear();
        index_.clear();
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
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<uint64_t>()(key.low * 0x9E3779B97F4A7C15ull ^ key.high);
        }
    };
    static Key key_of(const CVar& var) {
        unsigned char bytes[sizeof(CVar)];
        std::memcpy(bytes, &var, sizeof(CVar));
        Key key;
        std::memcpy(&key.low, bytes, sizeof(key.low));
        std::memcpy(&key.high, bytes + sizeof(key.low), sizeof(key.high));
        return key;
    }

    std::vector<CVar> entries_;
    std::unordered_map<Key, size_t, KeyHash> index_;
};
