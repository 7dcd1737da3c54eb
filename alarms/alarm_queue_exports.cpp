// The AL exports of the stores the runtime's programs hand alarm data through: the
// external alarm queue, the OPC acknowledgement queue, the OPC alarm event list and the
// save-alarm-file request (each under RuntimeLock), and the watchers (under their own
// lock only).
#include "alarms/alarms_runtime.h"

#include "exports/al.h"
#include "foundation/export_guard.h"
#include "foundation/voxtane_app.h"

#include <algorithm>
#include <string_view>

namespace {

// Hosts may pass null for a text. A string view built from a null pointer is undefined behaviour,
// so null becomes the empty view here.
std::u16string_view text_or_empty(const char16_t* text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// The text cut to size-1 characters and terminated; nothing for a buffer below 1.
void copy_cut(std::u16string_view text, char16_t* buffer, int size) {
    // This test must come before the subtraction below: with size 0, size - 1 is -1, which as
    // size_t is a huge count and would lift the limit on the copy.
    if (buffer == nullptr || size < 1)
        return;
    // One element is kept back for the terminator: with size 8 and a text of 10 characters, 7 are
    // copied and the 0 goes to index 7.
    const size_t kept = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), kept, buffer);
    buffer[kept] = 0;
}

// In characters, without the terminator; ALIsSaveAlrFile therefore writes up to 256 elements.
constexpr size_t longest_save_path = 255;

} // namespace

extern "C" {

// Queues a copy, so the caller keeps its own record. A null item is ignored.
VX_EXPORT void ALEnqueueExternalAlarm(const CAlarmItem* item) {
    run_locked_void(u"ALEnqueueExternalAlarm", [item] {
        if (item != nullptr)
            AlarmsRuntime().m_externalAlarmQueue.push_back(*item);
    });
}

// Returns 1 when a record was taken and 0 when the queue is empty. `out` must be a constructed
// record, because the assignment writes into its existing texts.
VX_EXPORT int ALDequeueExternalAlarm(CAlarmItem* out) {
    return run_locked(u"ALDequeueExternalAlarm", 0, [out] {
        auto& queue = AlarmsRuntime().m_externalAlarmQueue;
        if (queue.empty())
            return 0;
        // With a null `out` the front record is still removed, so a caller can discard it.
        if (out != nullptr)
            *out = queue.front();
        // Popped only after the copy: if the assignment throws, the record stays at the front.
        queue.pop_front();
        return 1;
    });
}

// A null text is queued as an empty one, so the pair is stored either way.
VX_EXPORT void ALEnqueueOpcAlarmAck(const char16_t* first, const char16_t* second) {
    run_locked_void(u"ALEnqueueOpcAlarmAck", [first, second] {
        AlarmsRuntime().m_opcAckQueue.emplace_back(text_or_empty(first), text_or_empty(second));
    });
}

// `size` counts the elements of each buffer, not of both together. Texts that do not fit are cut.
VX_EXPORT int ALDequeueOpcAlarmAck(char16_t* first, char16_t* second, int size) {
    return run_locked(u"ALDequeueOpcAlarmAck", 0, [first, second, size] {
        auto& queue = AlarmsRuntime().m_opcAckQueue;
        if (queue.empty())
            return 0;
        // A null buffer only skips its own half. The pair is popped below all the same, so
        // whatever was cut or skipped cannot be fetched again.
        copy_cut(queue.front().first, first, size);
        copy_cut(queue.front().second, second, size);
        queue.pop_front();
        return 1;
    });
}

VX_EXPORT void* ALAddOPCAlarmEvent(const COpcAlarmEvent* event) {
    return run_locked(u"ALAddOPCAlarmEvent", static_cast<void*>(nullptr), [event]() -> void* {
        if (event == nullptr)
            return nullptr;
        return AlarmsRuntime().m_opcAlarmEvents.add(*event);
    });
}

VX_EXPORT void ALRemoveOPCAlarmEvent(void* position) {
    run_locked_void(u"ALRemoveOPCAlarmEvent",
                    [position] { AlarmsRuntime().m_opcAlarmEvents.remove(position); });
}

// Takes the address of the caller's pointer and nulls it after the release, which makes a second
// call with the same variable do nothing. Other copies of the pointer must not be used afterwards.
VX_EXPORT void ALFreeMemoryOPCAlarmEvent(COpcAlarmEvent** event) {
    run_locked_void(u"ALFreeMemoryOPCAlarmEvent", [event] {
        if (event == nullptr || *event == nullptr)
            return;
        // A stored record leaves the list first, so the list never holds a freed record.
        AlarmsRuntime().m_opcAlarmEvents.take_out(*event);
        ReleaseOpcAlarmEvent(*event);
        *event = nullptr;
    });
}

VX_EXPORT int ALGetCountOPCAlarmEvent(void) {
    return run_locked(u"ALGetCountOPCAlarmEvent", 0,
                      [] { return AlarmsRuntime().m_opcAlarmEvents.count(); });
}

VX_EXPORT void* ALGetHeadPositionOPCAlarmEvent(void) {
    return run_locked(u"ALGetHeadPositionOPCAlarmEvent", static_cast<void*>(nullptr),
                      [] { return AlarmsRuntime().m_opcAlarmEvents.head(); });
}

VX_EXPORT COpcAlarmEvent* ALGetAtOPCAlarmEvent(void* position) {
    return run_locked(u"ALGetAtOPCAlarmEvent", static_cast<COpcAlarmEvent*>(nullptr),
                      [position] { return AlarmsRuntime().m_opcAlarmEvents.at(position); });
}

// Returns the event at `*position` and moves the position on. A walk starts from
// ALGetHeadPositionOPCAlarmEvent and ends when null comes back. The lock covers one call, not the
// whole walk.
VX_EXPORT COpcAlarmEvent* ALGetNextOPCAlarmEvent(void** position) {
    return run_locked(u"ALGetNextOPCAlarmEvent", static_cast<COpcAlarmEvent*>(nullptr),
                      [position]() -> COpcAlarmEvent* {
                          if (position == nullptr)
                              return nullptr;
                          const COpcAlarmEventList& events = AlarmsRuntime().m_opcAlarmEvents;
                          // Fetched before `*position` is overwritten, since both the event and
                          // its successor are looked up from the old position.
                          COpcAlarmEvent* event = events.at(*position);
                          // A position without an event ends the walk.
                          *position = event == nullptr ? nullptr : events.next(*position);
                          return event;
                      });
}

VX_EXPORT int ALWatcherRegister(const char16_t* name, int timeout, int maximum) {
    return run_guarded(u"ALWatcherRegister", -1, [=] {
        // The casts turn a negative argument into a large unsigned one: a timeout of -1 arrives as
        // 4294967295.
        return AlarmsRuntime().m_watchers.Register(
            text_or_empty(name), static_cast<uint32_t>(timeout), static_cast<uint32_t>(maximum));
    });
}

VX_EXPORT int ALWatcherUnregister(const char16_t* name) {
    return run_guarded(u"ALWatcherUnregister", -1, [name] {
        return AlarmsRuntime().m_watchers.Unregister(text_or_empty(name));
    });
}

VX_EXPORT void ALWatcherEnqueueAlarm(const CAlarmItem* item) {
    run_guarded_void(u"ALWatcherEnqueueAlarm", [item] {
        if (item != nullptr)
            AlarmsRuntime().m_watchers.EnqueueAll(*item);
    });
}

VX_EXPORT int ALWatcherDequeueAlarm(const char16_t* name, CAlarmItem* out) {
    return run_guarded(u"ALWatcherDequeueAlarm", -1, [name, out] {
        // Dequeued into a local record, so `out` is written only on result 0 and keeps its
        // contents on any other result.
        CAlarmItem taken;
        const int result = AlarmsRuntime().m_watchers.Dequeue(text_or_empty(name), taken);
        if (result == 0 && out != nullptr)
            *out = taken;
        return result;
    });
}

// Returns the request's mode and leaves the request in place, so repeated calls give the same
// answer until SetSaveAlarmFileRequest changes it. `path` is written in mode 2 only and needs room
// for 256 characters, as no size is passed.
VX_EXPORT int ALIsSaveAlrFile(char16_t* path) {
    return run_locked(u"ALIsSaveAlrFile", 0, [path] {
        const CSaveAlarmFileRequest& request = AlarmsRuntime().m_saveAlarmFileRequest;
        if (request.mode == 2 && path != nullptr)
            copy_cut(request.path, path, static_cast<int>(longest_save_path) + 1);
        return static_cast<int>(request.mode);
    });
}

} // extern "C"

void SetSaveAlarmFileRequest(int mode, std::u16string_view path) {
    // Held until the return, so that ALIsSaveAlrFile, which runs under the same lock, never sees a
    // new mode with the old path.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CSaveAlarmFileRequest& request = AlarmsRuntime().m_saveAlarmFileRequest;
    request.mode = mode;
    request.path = path.substr(0, longest_save_path);
}
