// The alarm watchers. Idle time counts on the runtime's tick (platform/clock.h), which a
// test drives by hand; the differences are unsigned, so a wrapping tick counts right.
#include "alarms/alarm_watcher_manager.h"

#include "platform/clock.h"

#include <optional>

int CAlarmWatcherManager::Register(std::u16string_view name, uint32_t timeout_ms,
                                   uint32_t maximum) {
    if (name.empty())
        return -1;
    CSingleLock hold(lock_);
    // A repeated name leaves before the settings are touched, so its new time-out and maximum are
    // ignored. Changing them takes an Unregister first, which also discards the queue.
    if (watchers_.find(name) != watchers_.end())
        return 0;
    CWatcherEntry entry;
    // Left at 0, the poll tick could make the next purge drop the watcher before its first
    // Dequeue.
    entry.last_poll_tick = platform::tick_count();
    entry.timeout_ms = timeout_ms;
    entry.maximum = maximum;
    watchers_.emplace(std::u16string(name), std::move(entry));
    return 0;
}

int CAlarmWatcherManager::Unregister(std::u16string_view name) {
    CSingleLock hold(lock_);
    const auto found = watchers_.find(name);
    if (found == watchers_.end())
        return -1;
    watchers_.erase(found);
    return 0;
}

bool CAlarmWatcherManager::Exists(std::u16string_view name) const {
    CSingleLock hold(lock_);
    return watchers_.find(name) != watchers_.end();
}

void CAlarmWatcherManager::EnqueueAll(const CAlarmItem& item) {
    CSingleLock hold(lock_);
    purge_idle_held();
    for (auto& entry : watchers_)
        PushWatcherQueue(item, entry.second);
}

int CAlarmWatcherManager::Dequeue(std::u16string_view name, CAlarmItem& out) {
    CSingleLock hold(lock_);
    const auto found = watchers_.find(name);
    if (found == watchers_.end())
        return -1;
    CWatcherEntry& entry = found->second;
    // Set before the queue is looked at, so a watcher that keeps polling an empty queue does not
    // become idle. QueueLength and Exists leave this tick alone and keep no watcher alive.
    entry.last_poll_tick = platform::tick_count();
    if (entry.queue.empty())
        return 1;
    // `out` is written only on this path; results -1 and 1 leave it as it was.
    out = entry.queue.front();
    entry.queue.pop_front();
    return 0;
}

void CAlarmWatcherManager::PurgeIdle() {
    CSingleLock hold(lock_);
    purge_idle_held();
}

int CAlarmWatcherManager::QueueLength(std::u16string_view name) const {
    CSingleLock hold(lock_);
    const auto found = watchers_.find(name);
    return found == watchers_.end() ? -1 : static_cast<int>(found->second.queue.size());
}

void CAlarmWatcherManager::PushWatcherQueue(const CAlarmItem& item, CWatcherEntry& entry) {
    // Appending comes before trimming, so the newest record wins: with a maximum of 3 and three
    // waiting, the fourth pushes out the oldest.
    entry.queue.push_back(item);
    while (entry.queue.size() > entry.maximum)
        entry.queue.pop_front();
}

// The caller must hold `lock_`, as EnqueueAll and PurgeIdle do.
void CAlarmWatcherManager::purge_idle_held() {
    // One tick for the whole pass, read only when a watcher can be idle at all.
    std::optional<uint32_t> now;
    for (auto at = watchers_.begin(); at != watchers_.end();) {
        CWatcherEntry& entry = at->second;
        if (entry.timeout_ms == 0) {
            ++at;
            continue;
        }
        if (!now)
            now = platform::tick_count();
        // A tick below the last poll restarts the idle time. With a last poll at 5000 and now at
        // 200, the unsigned difference would otherwise be huge and drop the watcher at once.
        if (*now < entry.last_poll_tick)
            entry.last_poll_tick = *now;
        // Exactly the time-out is still allowed: polled at 1000 with a time-out of 5000, a watcher
        // stays at 6000 and goes at 6001.
        if (static_cast<uint32_t>(*now - entry.last_poll_tick) > entry.timeout_ms)
            at = watchers_.erase(at);
        else
            ++at;
    }
}
