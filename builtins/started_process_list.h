// The programs WINEXEC started without waiting and handed to a tag, by process id, for
// WINEXECISRUNNING to look at. One list for the process, under a plain mutex of its own
// (a leaf: nothing is taken or traced inside it). A child leaves the list when it is
// seen ended, which also reaps it; children left in the list at unload are neither
// killed nor waited for.
//
//   StartedProcesses().Add(pid);
//   int exit_code = 0;
//   CStartedProcessList::Look look = StartedProcesses().Look(pid, exit_code);
#pragma once

#include <mutex>
#include <vector>

class CStartedProcessList {
public:
    enum class Look { not_listed, running, ended };

    void Add(int pid);
    // Whether the listed child still runs; an ended one is reaped and removed, with its
    // exit code (0 when it could not be read). Never waits.
    Look Check(int pid, int& exit_code);

private:
    std::mutex mutex_;
    std::vector<int> pids_;
};

// The process's list; it lives until the process ends.
CStartedProcessList& StartedProcesses();
