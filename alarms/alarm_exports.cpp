// The AL exports of the alarm list and the group table. Each holds RuntimeLock for its
// run (ALAckAlarms, in alarm_acknowledge.cpp, for its look-ups only).
#include "alarms/alarm_list.h"

#include "alarms/alarms_runtime.h"
#include "exports/al.h"
#include "foundation/export_guard.h"
#include "foundation/thread_context.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"

#include <new>
#include <string_view>

namespace {

// Building a string_view from a null pointer is undefined, so null becomes the empty text here.
std::u16string_view text_or_empty(const char16_t* text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Stamps the list with the current tick. Called under RuntimeLock by the exports that change the
// list.
void note_list_changed() {
    AlarmsRuntime().m_alarms.change_tick = platform::tick_count();
}

// The record copied into the calling thread's scratch record; null without a context.
// The caller holds RuntimeLock, so the record cannot go while it is copied.
CAlarmItem* copy_into_scratch(const CAlarmItem& item) {
    // The scratch record is one per thread, so the next copy made on the same thread overwrites
    // this one. Callers that need two records at once have to copy the first.
    CThreadContext* context = GetCallingThreadContext();
    if (context == nullptr || context->scratch_alarm == nullptr)
        return nullptr;
    *context->scratch_alarm = item;
    return context->scratch_alarm;
}

} // namespace

extern "C" {

VX_EXPORT void ALInitAlarmGroup(CAlarmGroup* group) {
    run_locked_void(u"ALInitAlarmGroup", [group] {
        if (group != nullptr)
            *group = CAlarmGroup{};
    });
}

VX_EXPORT int ALGetGroupCount(void) {
    // Entry 0 is left out of the count: a table of 5 entries gives 4, and an empty table gives 0
    // rather than -1. The result is therefore also the highest number ALGetGroup accepts in a
    // filled table.
    return run_locked(u"ALGetGroupCount", 0, [] {
        const auto& groups = AlarmsRuntime().m_alarms.groups;
        return groups.empty() ? 0 : static_cast<int>(groups.size()) - 1;
    });
}

VX_EXPORT CAlarmGroup* ALGetGroup(int n) {
    return run_locked(u"ALGetGroup", static_cast<CAlarmGroup*>(nullptr), [n]() -> CAlarmGroup* {
        auto& groups = AlarmsRuntime().m_alarms.groups;
        // The sign is tested before the cast, which would turn a negative number into a huge
        // index.
        if (n < 0 || static_cast<size_t>(n) >= groups.size())
            return nullptr;
        return &groups[static_cast<size_t>(n)];
    });
}

VX_EXPORT CAlarmGroup* ALSetGroup(int n) {
    return run_locked(u"ALSetGroup", static_cast<CAlarmGroup*>(nullptr), [n]() -> CAlarmGroup* {
        auto& groups = AlarmsRuntime().m_alarms.groups;
        // A table without entries is not started here; growth applies to a table that already has
        // some.
        if (groups.empty() || n < 0)
            return nullptr;
        if (static_cast<size_t>(n) >= groups.size()) {
            // The table only grows; a failed growth leaves it as it was.
            try {
                // With 5 entries and n = 7 the table grows to 8, and entries 5 to 7 hold the
                // defaults of CAlarmGroup.
                groups.resize(static_cast<size_t>(n) + 1);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
        return &groups[static_cast<size_t>(n)];
    });
}

VX_EXPORT void ALSetGroupName(int n, const char16_t* name) {
    run_locked_void(u"ALSetGroupName", [n, name] {
        if (name == nullptr)
            return;
        // ALGetGroup takes RuntimeLock again on the same thread, so the lock has to be re-entrant.
        // It is used instead of ALSetGroup so that naming a number outside the table does nothing
        // instead of growing the table.
        if (CAlarmGroup* group = ALGetGroup(n))
            group->name = name;
    });
}

VX_EXPORT int ALGetListAlarmSize(void) {
    return run_locked(u"ALGetListAlarmSize", 0, [] { return AlarmsRuntime().m_alarms.size(); });
}

// The result is a tick and not a yes or no: a caller keeps the last value and compares it with the
// next.
VX_EXPORT unsigned int ALListAlarmChanged(void) {
    return run_locked(u"ALListAlarmChanged", 0u, [] {
        return static_cast<unsigned int>(AlarmsRuntime().m_alarms.change_tick);
    });
}

// For callers that edit a record in place through ALGetAlarmItem or ALGetAlarmItemByKey, since
// those hand out the record without moving the tick.
VX_EXPORT void ALSetAlarmChanged(void) {
    run_locked_void(u"ALSetAlarmChanged", [] { note_list_changed(); });
}

VX_EXPORT void ALAddAlarmItem(const char16_t* key, const CAlarmItem* item) {
    run_locked_void(u"ALAddAlarmItem", [key, item] {
        const std::u16string_view filed = text_or_empty(key);
        if (filed.empty() || item == nullptr)
            return;
        // The tick moves only when the list reports that it took the item, so a refused item does
        // not look like a change.
        if (AlarmsRuntime().m_alarms.add(filed, *item))
            note_list_changed();
    });
}

// Hands out the address that the list gives, not a copy, and the lock is released on return. A
// caller that works on while other threads may remove items holds RuntimeLock itself or uses
// ALGetAlarmItemSafe.
VX_EXPORT CAlarmItem* ALGetAlarmItem(int n) {
    return run_locked(u"ALGetAlarmItem", static_cast<CAlarmItem*>(nullptr),
                      [n] { return AlarmsRuntime().m_alarms.at(n); });
}

VX_EXPORT CAlarmItem* ALGetAlarmItemSafe(int n) {
    return run_locked(u"ALGetAlarmItemSafe", static_cast<CAlarmItem*>(nullptr),
                      [n]() -> CAlarmItem* {
                          const CAlarmItem* item = AlarmsRuntime().m_alarms.at(n);
                          // Null has two causes here: no item at this position, or a calling
                          // thread without a scratch record.
                          return item == nullptr ? nullptr : copy_into_scratch(*item);
                      });
}

// The new record belongs to the caller and is not in the list; ALDeleteAlarmItem frees it. No
// shared state is touched, so the export is guarded but not locked.
VX_EXPORT CAlarmItem* ALNewAlarmItem(void) {
    return run_guarded(u"ALNewAlarmItem", static_cast<CAlarmItem*>(nullptr),
                       [] { return new CAlarmItem(); });
}

// Takes records from ALNewAlarmItem, not those of the list or the thread's scratch record. Null is
// allowed, as delete ignores it.
VX_EXPORT void ALDeleteAlarmItem(CAlarmItem* item) {
    delete item;
}

VX_EXPORT void ALRemoveAlarmItem(int n) {
    run_locked_void(u"ALRemoveAlarmItem", [n] {
        // A position outside the list is traced and leaves the change tick alone.
        if (!AlarmsRuntime().m_alarms.remove_at(n)) {
            RuntimeTrace(u"Alarm: try to remove an invalid alarm item");
            return;
        }
        note_list_changed();
    });
}

// The fallback of the guard is -1 as well, so a failed run reads as "not found". A null key is
// looked up as the empty text.
VX_EXPORT int ALGetAlarmIndex(const char16_t* key) {
    return run_locked(u"ALGetAlarmIndex", -1,
                      [key] { return AlarmsRuntime().m_alarms.index_of(text_or_empty(key)); });
}

// The look-up and the removal under one hold of the lock: another thread cannot move a
// different item into the position in between.
VX_EXPORT void ALRemoveAlarmItemByKey(const char16_t* key) {
    run_locked_void(u"ALRemoveAlarmItemByKey", [key] {
        const int index = ALGetAlarmIndex(key);
        // Reached only for a key that was found, which keeps an unknown key from producing the
        // trace of ALRemoveAlarmItem.
        if (index != -1)
            ALRemoveAlarmItem(index);
    });
}

VX_EXPORT CAlarmItem* ALGetAlarmItemByKey(const char16_t* key, int copy) {
    return run_locked(u"ALGetAlarmItemByKey", static_cast<CAlarmItem*>(nullptr),
                      [key, copy]() -> CAlarmItem* {
                          const std::u16string_view wanted = text_or_empty(key);
                          if (wanted.empty())
                              return nullptr;
                          CAlarmItem* item = AlarmsRuntime().m_alarms.find(wanted);
                          if (item == nullptr || copy == 0)
                              return item;
                          // Look-up and copy share one hold of the lock, so the copy is of the
                          // item that was found.
                          return copy_into_scratch(*item);
                      });
}

VX_EXPORT void ALRemoveAllOPCAlarmEvent(void) {
    // Clears the OPC events alone; the alarm list and its change tick stay as they are.
    run_locked_void(u"ALRemoveAllOPCAlarmEvent", [] { AlarmsRuntime().m_opcAlarmEvents.clear(); });
}

} // extern "C"

VX_EXPORT void ALGetAlarmKey(int n, CPelString<64>& out) {
    run_locked_void(u"ALGetAlarmKey", [n, &out] {
        const CAlarmItem* item = AlarmsRuntime().m_alarms.at(n);
        // The caller's string is emptied for a position without an item, so that an earlier key
        // does not remain in it.
        if (item == nullptr)
            out.Empty();
        else
            out = item->Key;
    });
}
