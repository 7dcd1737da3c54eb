// The faults set by tests: a list under a mutex, consulted only while it is not empty.
#include "platform/fault_injection.h"

#include "platform/text.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {
namespace fault_injection_detail {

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

struct fault_list {
    std::mutex mutex;
    std::vector<file_fault> faults;
    int next_id = 1;
};

// Made on first use and never destroyed, so that a file call made while statics are
// torn down still finds it.
fault_list& faults() {
    static fault_list* const list = new fault_list;
    return *list;
}

bool names_match(const file_fault& fault, std::string_view name, std::string_view other_name) {
    if (fault.name_part.empty())
        return true;
    return name.find(fault.name_part) != std::string_view::npos ||
           (!other_name.empty() && other_name.find(fault.name_part) != std::string_view::npos);
}

} // namespace

namespace fault_injection_detail {

bool take_fault(file_operation operation, std::string_view name, std::string_view other_name) {
    int error = 0;
    {
        fault_list& list = faults();
        const std::lock_guard<std::mutex> hold(list.mutex);
        for (file_fault& fault : list.faults) {
            if (fault.operation != operation || !names_match(fault, name, other_name))
                continue;
            if (++fault.counted == fault.nth)
                error = fault.error;
        }
    }
    if (error == 0)
        return false;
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

} // namespace platform
