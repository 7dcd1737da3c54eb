// The registry exports: task and executable registration, the well-known task numbers,
// the window messages to registered programs and the last-input time.
#include "exports/ho.h"
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "platform/clock.h"
#include "tags/tags_runtime.h"
#include "tags/task_registry.h"

namespace {

// Turns the exported C calls into calls on the task and executable registry, with null names
// replaced by empty texts before a lookup or registration. Calls that go straight to the slots use
// the run_locked forms, because the registry expects RuntimeLock to be held. Calls that may wait
// for another program use the run_guarded forms and take the lock themselves, just for the slot
// lookup or the posts. The last-input time is a single atomic value and needs no lock.
std::u16string_view text_or_empty(const char16_t* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

platform::WindowHandle handle_of(void* window) {
    return reinterpret_cast<platform::WindowHandle>(window);
}

} // namespace

int VXTaskInit2(const char16_t* name, int identifier, int executable_id,
                const char16_t* host_name) {
    return run_locked(u"VXTaskInit2", -1, [&] {
        // host_name is passed on with its null, since RegisterTask tells null (use the local host
        // name) from an empty text (store it empty).
        return RegisterTask(text_or_empty(name), identifier, executable_id, host_name);
    });
}

int VXTaskInit(const char16_t* name, int identifier, int executable_id) {
    return VXTaskInit2(name, identifier, executable_id, nullptr);
}

void VXTaskEnd(int task) {
    run_locked_void(u"VXTaskEnd", [&] { EndTask(task); });
}

int VXGetNumTask(const char16_t* name) {
    // -1 is also the registry's answer for an unknown name.
    return run_locked(u"VXGetNumTask", -1, [&] { return FindTaskNumber(text_or_empty(name)); });
}

int VXGetNumTaskScreen(void) {
    return run_locked(u"VXGetNumTaskScreen", -1,
                      [] { return WellKnownTaskNumber(CWellKnownTask::viewer); });
}

int VXGetNumTaskRecipe(void) {
    return run_locked(u"VXGetNumTaskRecipe", -1,
                      [] { return WellKnownTaskNumber(CWellKnownTask::recipe); });
}

int VXGetNumTaskReport(void) {
    return run_locked(u"VXGetNumTaskReport", -1,
                      [] { return WellKnownTaskNumber(CWellKnownTask::report); });
}

int VXGetNumTaskSched(void) {
    return run_locked(u"VXGetNumTaskSched", -1,
                      [] { return WellKnownTaskNumber(CWellKnownTask::sched); });
}

int VXExeInit2(const char16_t* name, void* window, int id, int kind, int flag,
               const char16_t* host_name) {
    return run_locked(u"VXExeInit2", 0, [&] {
        return RegisterExecutable(text_or_empty(name), handle_of(window), id, kind, flag,
                                  host_name);
    });
}

int VXExeInit(const char16_t* name, void* window, int id, int kind, int flag) {
    return VXExeInit2(name, window, id, kind, flag, nullptr);
}

void VXExeEnd(int id) {
    run_locked_void(u"VXExeEnd", [&] { EndExecutable(id); });
}

void* VXExeGetHWnd(const char16_t* name) {
    return run_locked<void*>(u"VXExeGetHWnd", nullptr, [&] {
        // When no live window has the name the handle is 0, which reaches the caller as a null
        // pointer.
        return reinterpret_cast<void*>(ExecutableWindow(text_or_empty(name)));
    });
}

void VXExePostMessage(const char16_t* name, unsigned int message, unsigned short wparam,
                      int lparam) {
    // Null becomes an empty text here because PostToExecutables takes null to mean every
    // executable.
    run_locked_void(u"VXExePostMessage",
                    [&] { PostToExecutables(name ? name : u"", message, wparam, lparam); });
}

intptr_t VXExeSendMessage(const char16_t* name, unsigned int message, unsigned short wparam,
                          int lparam) {
    return run_guarded<intptr_t>(u"VXExeSendMessage", 0, [&]() -> intptr_t {
        platform::WindowHandle window = 0;
        {
            // The handle is copied out inside this scope, so nothing of the registry is touched
            // once the lock is released.
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            window = ExecutableWindow(text_or_empty(name));
        }
        // The receiver may call back into the runtime: the lock is not held while it runs.
        intptr_t result = 0;
        // The send has no time limit. A missing window and a failed send both give 0, which a
        // receiver may also return as its own result.
        if (window == 0 || !platform::send_message(window, message, wparam, lparam,
                                                   platform::infinite_timeout, &result))
            return 0;
        return result;
    });
}

void VXExePostMessageAllExe(unsigned int message, unsigned short wparam, int lparam) {
    run_guarded_void(u"VXExePostMessageAllExe", [&] {
        // Runs before the lock is taken, as the handshake must be called without it. Its result is
        // not used: the message is posted whether or not the viewer has closed.
        RunViewerCloseHandshake();
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        PostToExecutables(nullptr, message, wparam, lparam);
    });
}

int CloseViewerWindow(void) {
    return run_guarded(u"CloseViewerWindow", 0, [] { return RunViewerCloseHandshake() ? 1 : 0; });
}

unsigned int HOSetLastInputTime(void) {
    return run_guarded(u"HOSetLastInputTime", 0u, [] {
        const uint32_t now = platform::tick_count();
        // Relaxed order is enough because no other data is published through this value.
        TagsRuntime().m_lastInputTime.store(now, std::memory_order_relaxed);
        return now;
    });
}

unsigned int HOGetLastInputTime(void) {
    return run_guarded(u"HOGetLastInputTime", 0u, [] {
        return TagsRuntime().m_lastInputTime.load(std::memory_order_relaxed);
    });
}
