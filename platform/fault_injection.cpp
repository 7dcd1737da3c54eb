// The faults set by tests: a list under a mutex, consulted only while it is not empty.
#include "platform/fault_injection.h"

#include "platform/text.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {
namespace fault_injection_detail {

// Counts matching file calls and makes the chosen one fail or wait. The scoped objects add an
// entry under the mutex and raise set_faults; their destructors undo both. A file call that sees a
// nonzero set_faults enters take_fault, which first waits at pauses, then counts faults and leaves
// the chosen error in errno. Entries are tied to their objects by id, because the vectors move
// their elements as they grow and shrink.
std::atomic<int> set_faults{0};

} // namespace fault_injection_detail

namespace {

struct file_fault {
    int id;
    file_operation operation;
    int nth;
    std::string name_part;
    int error;
    int counted = 0;
};

struct file_pause {
    int id;
    file_operation operation;
    int nth;
    std::string name_part;
    int counted = 0;
    // Set once a call has arrived and stays set after the release, so a late WaitUntilHeld still
    // returns.
    bool held = false;
    bool released = false;
};

struct fault_list {
    std::mutex mutex;
    std::condition_variable pause_changed;
    std::vector<file_fault> faults;
    std::vector<file_pause> pauses;
    // Shared by faults and pauses, and starts at 1 so that 0 can mean "no pause" in
    // wait_at_pauses.
    int next_id = 1;
};

// The caller must hold the mutex, and the pointer is good only until it is let go, since another
// thread may then change the vector.
file_pause* find_pause(fault_list& list, int id) {
    for (file_pause& pause : list.pauses)
        if (pause.id == id)
            return &pause;
    return nullptr;
}

// Made on first use and never destroyed, so that a file call made while statics are
// torn down still finds it.
fault_list& faults() {
    static fault_list* const list = new fault_list;
    return *list;
}

bool names_match(const std::string& name_part, std::string_view name, std::string_view other_name) {
    if (name_part.empty())
        return true;
    // The match is a case-sensitive substring search: "app" matches "/tmp/app.ini" but not
    // "/tmp/App.ini".
    return name.find(name_part) != std::string_view::npos ||
           (!other_name.empty() && other_name.find(name_part) != std::string_view::npos);
}

// Holds the calling thread while a pause that this call reaches is not released.
void wait_at_pauses(fault_list& list, std::unique_lock<std::mutex>& hold, file_operation operation,
                    std::string_view name, std::string_view other_name) {
    int held_id = 0;
    for (file_pause& pause : list.pauses) {
        if (pause.operation != operation || !names_match(pause.name_part, name, other_name))
            continue;
        // Each matching pause counts the call, even one already released. With nth 2, the first
        // call makes counted 1 and passes, the second makes it 2 and is held. If one call reaches
        // several pauses, it waits for the last of them in the list.
        if (++pause.counted == pause.nth && !pause.released) {
            pause.held = true;
            held_id = pause.id;
        }
    }
    if (held_id == 0)
        return;
    list.pause_changed.notify_all();
    // Waiting gives up the mutex, so other file calls and Release can proceed. The pause is
    // therefore looked up again by id at each wake-up; a missing one means its object has ended,
    // which also frees the call.
    list.pause_changed.wait(hold, [&] {
        const file_pause* pause = find_pause(list, held_id);
        return pause == nullptr || pause->released;
    });
}

} // namespace

namespace fault_injection_detail {

bool take_fault(file_operation operation, std::string_view name, std::string_view other_name) {
    int error = 0;
    {
        fault_list& list = faults();
        std::unique_lock<std::mutex> hold(list.mutex);
        // Faults are counted only after the wait, so a fault set while the call was held can still
        // hit it.
        wait_at_pauses(list, hold, operation, name, other_name);
        for (file_fault& fault : list.faults) {
            if (fault.operation != operation || !names_match(fault.name_part, name, other_name))
                continue;
            // Equality, not "at least", limits a fault to a single call. When several faults hit
            // the same call, the last in the list gives the error.
            if (++fault.counted == fault.nth)
                error = fault.error;
        }
    }
    if (error == 0)
        return false;
    // Set last, after the mutex is released, so that nothing done above can overwrite it before
    // the caller reads it.
    errno = error;
    return true;
}

bool take_fault(file_operation operation, std::u16string_view name) {
    return take_fault(operation, utf16_to_utf8(name), {});
}

} // namespace fault_injection_detail

scoped_file_fault::scoped_file_fault(file_operation operation, int nth, std::string_view name_part,
                                     int error)
    : nth_(nth) {
    fault_list& list = faults();
    const std::lock_guard<std::mutex> hold(list.mutex);
    id_ = list.next_id++;
    list.faults.push_back(file_fault{id_, operation, nth, std::string(name_part), error});
    // Relaxed order is enough, as the counter only opens the way to take_fault; the list itself is
    // guarded by the mutex.
    fault_injection_detail::set_faults.fetch_add(1, std::memory_order_relaxed);
}

scoped_file_fault::~scoped_file_fault() {
    fault_list& list = faults();
    const std::lock_guard<std::mutex> hold(list.mutex);
    std::erase_if(list.faults, [this](const file_fault& fault) { return fault.id == id_; });
    fault_injection_detail::set_faults.fetch_sub(1, std::memory_order_relaxed);
}

int scoped_file_fault::counted_calls() const {
    fault_list& list = faults();
    const std::lock_guard<std::mutex> hold(list.mutex);
    const auto found = std::find_if(list.faults.begin(), list.faults.end(),
                                    [this](const file_fault& fault) { return fault.id == id_; });
    return found == list.faults.end() ? 0 : found->counted;
}

scoped_file_pause::scoped_file_pause(file_operation operation, int nth,
                                     std::string_view name_part) {
    fault_list& list = faults();
    const std::lock_guard<std::mutex> hold(list.mutex);
    id_ = list.next_id++;
    list.pauses.push_back(file_pause{id_, operation, nth, std::string(name_part)});
    fault_injection_detail::set_faults.fetch_add(1, std::memory_order_relaxed);
}

scoped_file_pause::~scoped_file_pause() {
    fault_list& list = faults();
    {
        const std::lock_guard<std::mutex> hold(list.mutex);
        std::erase_if(list.pauses, [this](const file_pause& pause) { return pause.id == id_; });
        fault_injection_detail::set_faults.fetch_sub(1, std::memory_order_relaxed);
    }
    // Wakes a call still held by this pause; it finds the entry gone and continues.
    list.pause_changed.notify_all();
}

void scoped_file_pause::WaitUntilHeld() {
    fault_list& list = faults();
    std::unique_lock<std::mutex> hold(list.mutex);
    // Blocks for good if no call ever reaches the pause, or if Release came before the call did,
    // because such a call passes without setting held.
    list.pause_changed.wait(hold, [this, &list] {
        const file_pause* pause = find_pause(list, id_);
        return pause != nullptr && pause->held;
    });
}

void scoped_file_pause::Release() {
    fault_list& list = faults();
    {
        const std::lock_guard<std::mutex> hold(list.mutex);
        if (file_pause* pause = find_pause(list, id_))
            pause->released = true;
    }
    list.pause_changed.notify_all();
}

} // namespace platform
