// The task and executable registry: 64 task slots (index = task number, the number of
// the task's queue and subscription groups) and 64 executable slots (programs reached
// through their main window), the well-known task numbers and the executable kind of
// each task. The slots live in CTagsRuntime; callers hold RuntimeLock.
//
//   int task = RegisterTask(u"Viewer", 0, 7, nullptr);
//   if (IsWellKnownTask(task, CWellKnownTask::viewer)) { ... }
#pragma once

#include "platform/window_table.h"
#include "tags/group_messages_manager.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int task_slot_count = 64;
inline constexpr int exe_slot_count = 64;
// Executables of this kind get field, quality and time-stamp changes like the server
// tasks.
inline constexpr int exe_kind_server_like = 4;

struct CTaskSlot {
    std::u16string name; // at most 15 characters
    uint16_t in_use = 0;
    int32_t task_identifier = 0;
    int32_t executable_id = 0;
    std::u16string host_name; // at most 17 characters
    int32_t current_group_id = 0;
    CGroupMessagesManager groups;
};

struct CExeSlot {
    std::u16string name; // at most 16 characters
    uint16_t in_use = 0;
    platform::WindowHandle window = 0;
    int32_t id = 0;
    int32_t kind = 0;
    std::u16string host_name;
    // Set when this registration's DBOpen succeeded: only then does VXExeEnd close.
    bool holds_database = false;
};

// The well-known tasks, in the order their names are tested.
enum class CWellKnownTask {
    viewer,
    recipe,
    report,
    sched,
    tcp_server,
    tcp_client,
    alarm,
    mobile_access,
    trend,
    count
};

// VXTaskInit2: the task number, or -1 when every slot is in use. A null host name
// stands for the local host name.
int RegisterTask(std::u16string_view name, int32_t identifier, int32_t executable_id,
                 const char16_t* host_name);
void EndTask(int task);
// The lowest in-use task slot with that name (ignoring case), or -1.
int FindTaskNumber(std::u16string_view name);
// The number of the well-known task, -1 while none is registered.
int WellKnownTaskNumber(CWellKnownTask task);
bool IsWellKnownTask(int task, CWellKnownTask which);
// What a task number is, as bits: one lookup for the rules that treat tasks apart.
inline constexpr uint32_t task_role_in_use = 1u << 0;
inline constexpr uint32_t task_role_viewer = 1u << 1;
inline constexpr uint32_t task_role_tcp_server = 1u << 2;
inline constexpr uint32_t task_role_tcp_client = 1u << 3;
inline constexpr uint32_t task_role_sched = 1u << 4;
inline constexpr uint32_t task_role_mobile_access = 1u << 5;
inline constexpr uint32_t task_role_trend = 1u << 6;
inline constexpr uint32_t task_role_server_like = 1u << 7;
// The tasks whose merging and fan-out look at the changed field.
inline constexpr uint32_t task_roles_field_aware = task_role_tcp_server | task_role_tcp_client |
                                                   task_role_sched | task_role_mobile_access |
                                                   task_role_trend;
class CTagsRuntime;
// 0 for a number outside 0..63.
uint32_t TaskRoles(const CTagsRuntime& tags, int task);

// True when task is 0..63 and its executable is of kind 4.
bool HasServerLikeExecutable(int task);
// True when task is 0..63 and its slot is in use.
bool IsTaskInUse(int task);

// VXExeInit2: 1 registered or updated, 0 when no slot is free or DBOpen failed.
int RegisterExecutable(std::u16string_view name, platform::WindowHandle window, int32_t id,
                       int32_t kind, int32_t flag, const char16_t* host_name);
// VXExeEnd: frees the first slot of that id and drops the database reference it holds.
void EndExecutable(int32_t id);
// The window of the first live in-use executable of that name (ignoring case), or 0.
platform::WindowHandle ExecutableWindow(std::u16string_view name);
// Posts to every live in-use executable of that name (all of them when the name is null).
void PostToExecutables(const char16_t* name, uint32_t message, uint16_t wparam, int32_t lparam);

// The computer's host name as registration stores it (an empty text on failure).
std::u16string LocalHostName();

// The waits of the viewer's close handshake, in milliseconds; tests shorten them.
struct CViewerCloseTimes {
    uint32_t probe_timeout = 1000;
    uint32_t close_request_interval = 2000;
    uint32_t exchange_limit = 10000;
    uint32_t give_up_after = 59999;
    uint32_t exchange_sleep = 100;
    uint32_t loop_sleep = 20;
};
CViewerCloseTimes& ViewerCloseTimes();
// The handshake that asks the viewer to close; true when no viewer window is left.
// Called without RuntimeLock.
bool RunViewerCloseHandshake();
