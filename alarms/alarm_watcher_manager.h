// CAlarmWatcherManager: the named alarm watchers, each with its own queue of alarm
// copies, a maximum length and an idle time-out. Guarded by its own lock, a leaf taken
// alone: nothing inside it traces or takes another named lock, so any thread (holding
// RuntimeLock or not) may call it.
//
//   watchers.Register(u"Viewer1", 5000, 100);
//   watchers.EnqueueAll(item);                 // drops idle watchers first
//   CAlarmItem copy;  watchers.Dequeue(u"Viewer1", copy);
#pragma once

#include "alarms/alarm_item.h"
#include "platform/sync.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class CAlarmWatcherManager {
public:
    CAlarmWatcherManager() = default;
    CAlarmWatcherManager(const CAlarmWatcherManager&) = delete;
    CAlarmWatcherManager& operator=(const CAlarmWatcherManager&) = delete;
    virtual ~CAlarmWatcherManager() = default;

    // -1 for an empty name; else 0, a new watcher starting its idle time now (a name
    // registered already keeps its settings and queue).
    int Register(std::u16string_view name, uint32_t timeout_ms, uint32_t maximum);
    // -1 when the name is not registered; else 0 with the watcher and its queue gone.
    int Unregister(std::u16string_view name);
    bool Exists(std::u16string_view name) const;
    // Drops the idle watchers, then appends a copy of `item` to every other queue.
    void EnqueueAll(const CAlarmItem& item);
    // -1 for an unknown name; else the watcher's poll time is now, and the result is 1
    // for an empty queue, or 0 with the oldest record moved into `out`.
    int Dequeue(std::u16string_view name, CAlarmItem& out);
    // Drops every watcher whose time-out is not 0 and which has not dequeued for more
    // than its time-out.
    void PurgeIdle();
    // The number of records waiting for the watcher; -1 for an unknown name.
    int QueueLength(std::u16string_view name) const;

private:
    struct CWatcherEntry {
        uint32_t last_poll_tick = 0;
        uint32_t timeout_ms = 0;
        uint32_t maximum = 0;
        std::deque<CAlarmItem> queue;
    };
    using CWatchers = std::map<std::u16string, CWatcherEntry, std::less<>>;

    // Appends a copy and lets the oldest records go while the queue is longer than the
    // maximum (0 keeps nothing).
    static void PushWatcherQueue(const CAlarmItem& item, CWatcherEntry& entry);
    void purge_idle_held();

    mutable CCriticalSection lock_{"alarm watcher lock", LockRank::leaf};
    CWatchers watchers_;
};
