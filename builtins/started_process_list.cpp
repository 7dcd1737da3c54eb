// The started-process list (see started_process_list.h).
#include "builtins/started_process_list.h"

#include "platform/process_spawn.h"

#include <algorithm>

void CStartedProcessList::Add(int pid) {
    std::lock_guard<std::mutex> hold(mutex_);
    pids_.push_back(pid);
}

// The look and the removal are one step, so two callers cannot both reap one child.
CStartedProcessList::Look CStartedProcessList::Check(int pid, int& exit_code) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = std::find(pids_.begin(), pids_.end(), pid);
    if (found == pids_.end())
        return Look::not_listed;
    exit_code = 0;
    if (platform::poll_process(pid, exit_code) == platform::ProcessPoll::running)
        return Look::running;
    pids_.erase(found);
    return Look::ended;
}

CStartedProcessList& StartedProcesses() {
    static CStartedProcessList* const list = new CStartedProcessList();
    return *list;
}
