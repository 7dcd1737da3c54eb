// CHandleTable: the objects of the SQL client library behind 32-bit handles. A handle is
// the slot's index in its low 16 bits and the slot's generation (never 0) in its high 16,
// so a handle is never 0, never holds pointer bits, and a closed handle stays unknown
// after its slot is used again (until the generation comes round after 65535 reuses).
// Safe from several threads; an object found stays alive while the finder holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

template <class Object> class CHandleTable {
public:
    // The new object's handle; 0 when all 65536 slots are taken.
    uint32_t add(std::shared_ptr<Object> object) {
        std::lock_guard hold(mutex_);
        size_t index = slots_.size();
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else if (slots_.size() < 65536) {
            slots_.emplace_back();
        } else {
            return 0;
        }
        CSlot& slot = slots_[index];
        slot.object = std::move(object);
        return (static_cast<uint32_t>(slot.generation) << 16) | static_cast<uint32_t>(index);
    }

    std::shared_ptr<Object> find(uint32_t handle) const {
        std::lock_guard hold(mutex_);
        const CSlot* slot = slot_of(handle);
        return slot != nullptr ? slot->object : nullptr;
    }

    // Takes the object out; false for an unknown handle.
    bool remove(uint32_t handle) {
        std::shared_ptr<Object> leaving;
        {
            std::lock_guard hold(mutex_);
            CSlot* slot = slot_of(handle);
            if (slot == nullptr)
                return false;
            leaving = std::move(slot->object);
            slot->generation = slot->generation == 0xFFFF ? 1 : slot->generation + 1;
            free_.push_back(handle & 0xFFFF);
        }
        return true; // `leaving` is destroyed outside the lock
    }

    void clear() {
        std::vector<CSlot> leaving;
        {
            std::lock_guard hold(mutex_);
            for (size_t index = 0; index < slots_.size(); ++index) {
                CSlot& slot = slots_[index];
                if (slot.object == nullptr)
                    continue;
                leaving.push_back(CSlot{0, std::move(slot.object)});
                slot.generation = slot.generation == 0xFFFF ? 1 : slot.generation + 1;
                free_.push_back(index);
            }
        }
    }

private:
    struct CSlot {
        uint16_t generation = 1;
        std::shared_ptr<Object> object;
    };

    CSlot* slot_of(uint32_t handle) {
        const size_t index = handle & 0xFFFF;
        if (index >= slots_.size() || slots_[index].object == nullptr ||
            slots_[index].generation != handle >> 16)
            return nullptr;
        return &slots_[index];
    }
    const CSlot* slot_of(uint32_t handle) const {
        return const_cast<CHandleTable*>(this)->slot_of(handle);
    }

    mutable std::mutex mutex_;
    std::vector<CSlot> slots_;
    std::vector<size_t> free_;
};
