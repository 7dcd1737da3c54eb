// The task and executable registry and the viewer's close handshake.
#include "tags/task_registry.h"

#include "foundation/voxtane_app.h"
#include "platform/text.h"
#include "tags/database_open.h"
#include "tags/tags_runtime.h"

#include <unistd.h>

namespace {

// Hands out slots in the tables of CTagsRuntime, where a task's number is the index of its slot
// and in_use marks a slot as taken. Registering a task also notes its number if the name is well
// known, and copies the kind of its executable into a table indexed by task number; EndTask sets
// both back to -1. The executable has to be registered before its tasks for that copy to find a
// kind. Taking a new executable slot opens the tag database, and ending that registration closes
// it. Functions that change slots assert that RuntimeLock is held.
struct CWellKnownName {
    const char16_t* name;
    bool ignore_case;
};
// The order must follow CWellKnownTask, because the place in this table is the index into
// m_wellKnownTasks. The assertion below checks the number of entries, not their order.
constexpr CWellKnownName well_known_names[] = {
    {u"Viewer", false}, {u"Recipe", false},       {u"Report", false},
    {u"Sched", false},  {u"TCPServer", false},    {u"TCPCl", true},
    {u"Alarm", true},   {u"Mobile Access", true}, {u"Trend", true}};
static_assert(std::size(well_known_names) == static_cast<size_t>(CWellKnownTask::count));

std::u16string host_or_local(const char16_t* host_name) {
    std::u16string host = host_name ? std::u16string(host_name) : LocalHostName();
    return host.substr(0, 17);
}

bool valid_task(int task) {
    return task >= 0 && task < task_slot_count;
}

void note_well_known(CTagsRuntime& tags, std::u16string_view name, int task) {
    for (size_t which = 0; which < std::size(well_known_names); ++which) {
        const CWellKnownName& known = well_known_names[which];
        // Case matters for some names only: "viewer" is not the Viewer task, while "trend" is
        // taken as Trend.
        if (known.ignore_case ? platform::equal_ignoring_case(name, known.name)
                              : name == known.name) {
            // A later registration under the same name replaces the number noted before.
            tags.m_wellKnownTasks[which] = task;
            return;
        }
    }
}

} // namespace

std::u16string LocalHostName() {
    char buffer[15] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    // The call is given one byte less than the buffer, and that byte ends the text even if a cut
    // name comes back without a terminator.
    buffer[sizeof buffer - 1] = 0;
    // Host names are ASCII; widening byte by byte is the ANSI page's result for them.
    std::u16string host;
    for (const char* c = buffer; *c; ++c)
        host.push_back(static_cast<unsigned char>(*c));
    return host;
}

int RegisterTask(std::u16string_view name, int32_t identifier, int32_t executable_id,
                 const char16_t* host_name) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    CTagsRuntime& tags = TagsRuntime();
    // The lowest free slot is taken and names are not checked for duplicates. Two tasks may share
    // a name, and FindTaskNumber then gives the lower number.
    for (int task = 0; task < task_slot_count; ++task) {
        CTaskSlot& slot = tags.m_taskSlots[task];
        if (slot.in_use)
            continue;
        slot.name = std::u16string(name.substr(0, 15));
        slot.in_use = 1;
        slot.task_identifier = identifier;
        slot.executable_id = executable_id;
        slot.host_name = host_or_local(host_name);
        note_well_known(tags, slot.name, task);
        for (const CExeSlot& exe : tags.m_exeSlots)
            if (exe.in_use && exe.id == executable_id) {
                // Copied once, at registration. With no matching executable the entry stays as it
                // was, which is -1 after EndTask.
                tags.m_executableKinds[task] = exe.kind;
                break;
            }
        return task;
    }
    return -1;
}

void EndTask(int task) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    if (!valid_task(task))
        return;
    CTagsRuntime& tags = TagsRuntime();
    CTaskSlot& slot = tags.m_taskSlots[task];
    slot.in_use = 0;
    slot.name.clear();
    slot.host_name.clear();
    tags.m_executableKinds[task] = -1;
    // The number can be given out again, and a stale entry would make the next task in this slot
    // pass for the well-known one.
    for (int& number : tags.m_wellKnownTasks)
        if (number == task)
            number = -1;
}

int FindTaskNumber(std::u16string_view name) {
    const CTagsRuntime& tags = TagsRuntime();
    for (int task = 0; task < task_slot_count; ++task) {
        const CTaskSlot& slot = tags.m_taskSlots[task];
        if (slot.in_use && platform::equal_ignoring_case(slot.name, name))
            return task;
    }
    return -1;
}

int WellKnownTaskNumber(CWellKnownTask task) {
    return TagsRuntime().m_wellKnownTasks[static_cast<size_t>(task)];
}

bool IsWellKnownTask(int task, CWellKnownTask which) {
    // The range check comes first because an unregistered well-known task is stored as -1, which
    // would otherwise equal a task of -1.
    return valid_task(task) && WellKnownTaskNumber(which) == task;
}

uint32_t TaskRoles(const CTagsRuntime& tags, int task) {
    if (!valid_task(task))
        return 0;
    // Recipe, report and alarm have no role bit and add nothing to the result.
    static constexpr std::pair<CWellKnownTask, uint32_t> roles[] = {
        {CWellKnownTask::viewer, task_role_viewer},
        {CWellKnownTask::tcp_server, task_role_tcp_server},
        {CWellKnownTask::tcp_client, task_role_tcp_client},
        {CWellKnownTask::sched, task_role_sched},
        {CWellKnownTask::mobile_access, task_role_mobile_access},
        {CWellKnownTask::trend, task_role_trend}};
    // An in-use task noted as sched gives 1 + 16 = 17; if its executable is of kind 4, 128 is
    // added and the result is 145.
    uint32_t result = tags.m_taskSlots[task].in_use ? task_role_in_use : 0;
    for (const auto& [which, role] : roles)
        if (tags.m_wellKnownTasks[static_cast<size_t>(which)] == task)
            result |= role;
    if (tags.m_executableKinds[task] == exe_kind_server_like)
        result |= task_role_server_like;
    return result;
}

bool HasServerLikeExecutable(int task) {
    return valid_task(task) && TagsRuntime().m_executableKinds[task] == exe_kind_server_like;
}

bool IsTaskInUse(int task) {
    return valid_task(task) && TagsRuntime().m_taskSlots[task].in_use != 0;
}

int RegisterExecutable(std::u16string_view name, platform::WindowHandle window, int32_t id,
                       int32_t kind, int32_t flag, const char16_t* host_name) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    CTagsRuntime& tags = TagsRuntime();
    // With flag 0 a repeated name updates its slot in place. The kind and the database reference
    // stay as they are, so the database is not opened a second time. Any other flag goes on to a
    // new slot.
    if (flag == 0) {
        for (CExeSlot& slot : tags.m_exeSlots)
            if (slot.in_use && platform::equal_ignoring_case(slot.name, name)) {
                slot.window = window;
                slot.id = id;
                slot.host_name = host_or_local(host_name);
                return 1;
            }
    }
    for (CExeSlot& slot : tags.m_exeSlots) {
        if (slot.in_use)
            continue;
        slot.in_use = 1;
        slot.name = std::u16string(name.substr(0, 16));
        slot.window = window;
        slot.id = id;
        slot.kind = kind;
        slot.host_name = host_or_local(host_name);
        // The slot is filled before the open and stays in use if the open fails; the caller then
        // gets 0.
        slot.holds_database = OpenTagDatabase(tags) == 1;
        return slot.holds_database ? 1 : 0;
    }
    return 0;
}

void EndExecutable(int32_t id) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    CTagsRuntime& tags = TagsRuntime();
    for (CExeSlot& slot : tags.m_exeSlots) {
        // Ids may repeat among slots, and one call ends one registration.
        if (!slot.in_use || slot.id != id)
            continue;
        slot.in_use = 0;
        slot.name.clear();
        slot.host_name.clear();
        // A registration whose open failed holds no reference to give back.
        if (slot.holds_database)
            CloseTagDatabase(tags, 1);
        slot.holds_database = false;
        return;
    }
}

platform::WindowHandle ExecutableWindow(std::u16string_view name) {
    // A slot whose window is gone is passed over but not ended, so a later slot of the same name
    // can still answer.
    for (const CExeSlot& slot : TagsRuntime().m_exeSlots)
        if (slot.in_use && platform::equal_ignoring_case(slot.name, name) &&
            platform::is_window(slot.window))
            return slot.window;
    return 0;
}

void PostToExecutables(const char16_t* name, uint32_t message, uint16_t wparam, int32_t lparam) {
    // Every match gets the message, not just the first. An empty name is compared like any other;
    // only null selects all.
    for (const CExeSlot& slot : TagsRuntime().m_exeSlots)
        if (slot.in_use && (name == nullptr || platform::equal_ignoring_case(slot.name, name)) &&
            platform::is_window(slot.window))
            platform::post_message(slot.window, message, wparam, lparam);
}
