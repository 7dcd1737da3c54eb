// The index of CVarList (see var_list.h): growth and removal.
#include "tags/var_list.h"

#include <algorithm>

bool CVarList::Remove(const CVar& var) {
    Slot* found = slot_of(key_of(var));
    if (found == nullptr)
        return false;
    const size_t entry = found->entry - 1;
    // Backward-shift deletion: the keys after the freed slot that would no longer be
    // reached from their home slot move up, so that probing still stops only at a free
    // slot past every key of the run.
    const size_t mask = slots_.size() - 1;
    size_t hole = static_cast<size_t>(found - slots_.data());
    slots_[hole].entry = 0;
    for (size_t at = (hole + 1) & mask; slots_[at].entry != 0; at = (at + 1) & mask) {
        const size_t home = home_of(slots_[at].key());
        // The key stays when its home lies cyclically in (hole, at].
        const bool stays = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
        if (stays)
            continue;
        slots_[hole] = slots_[at];
        slots_[at].entry = 0;
        hole = at;
    }
    if (entry + 1 != entries_.size()) {
        entries_[entry] = entries_.back();
        slot_of(key_of(entries_[entry]))->entry = static_cast<uint32_t>(entry + 1);
    }
    entries_.pop_back();
    return true;
}

// Doubles the table and enters every listed reference again.
void CVarList::grow() {
    slots_.assign(std::max<size_t>(16, 2 * slots_.size()), Slot{});
    for (size_t entry = 0; entry < entries_.size(); ++entry)
        place(key_of(entries_[entry]), static_cast<uint32_t>(entry));
}
