// WINEXEC and WINEXECISRUNNING: programs started from a command line, never through a
// shell, and the children handed to tags watched until they end. Every child is reaped:
// waited for, looked at by WINEXECISRUNNING through the started-process list, or handed
// to the platform's reaper when nobody can ask about it.
#include "builtins/builtin_helpers.h"
#include "builtins/started_process_list.h"
#include "builtins/system_functions.h"
#include "exports/vx.h"
#include "platform/process_spawn.h"

namespace {

// The show state is only checked: this system's programs have no window to show.
bool valid_show_state(int32_t state) {
    return static_cast<uint32_t>(state) <= 9;
}

} // namespace

void BuiltinWinExec(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (argument_count < 1 || argument_count > 4 || arguments == nullptr ||
        !is_text(*arguments[0]) || (argument_count == 4 && !is_text(*arguments[3]))) {
        result->quality = 0;
        return;
    }
    char16_t command[1026] = {};
    MTGetString(command, arguments[0]);
    if (argument_count >= 2 && !valid_show_state(MTGetInteger(arguments[1])))
        return;
    const int pid = platform::spawn_command_line(command);
    if (pid <= 0)
        return;
    const bool waiting = argument_count >= 3 && MTGetInteger(arguments[2]) != 0;
    CVar tag{};
    const bool tag_resolves = argument_count == 4 && resolve_tag_name(*arguments[3], tag);
    if (waiting) {
        int exit_code = 0;
        platform::wait_for_process(pid, exit_code);
        if (argument_count == 4 && !tag_resolves)
            return set_integer_result(result, 2);
        if (tag_resolves)
            VXWriteInt(&tag, exit_code, no_sender_task);
        return set_integer_result(result, 1);
    }
    if (!tag_resolves) {
        platform::reap_process_when_it_ends(pid);
        return set_integer_result(result, argument_count == 4 ? 2 : 1);
    }
    // Listed before the tag shows the id, so a reader of the tag always finds it.
    StartedProcesses().Add(pid);
    VXWriteInt(&tag, pid, no_sender_task);
    set_integer_result(result, 1);
}

void BuiltinWinexecIsRunning(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, -1);
    if (arguments == nullptr || argument_count < 1 || argument_count > 2 ||
        (argument_count == 2 && !is_text(*arguments[1])))
        return;
    int exit_code = 0;
    switch (StartedProcesses().Check(MTGetInteger(arguments[0]), exit_code)) {
    case CStartedProcessList::Look::not_listed:
        return set_integer_result(result, -2);
    case CStartedProcessList::Look::running:
        return set_integer_result(result, 1);
    case CStartedProcessList::Look::ended:
        break;
    }
    set_integer_result(result, 0);
    if (argument_count == 2) {
        CVar tag{};
        if (!resolve_tag_name(*arguments[1], tag))
            return set_integer_result(result, -3);
        VXWriteInt(&tag, exit_code, no_sender_task);
    }
}
