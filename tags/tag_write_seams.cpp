// The write road's calls into parts built later (see tag_write_seams.h); each does the
// least its contract allows.
#include "tags/tag_write_seams.h"

#include "platform/text.h"
#include "tags/tags_runtime.h"

bool IsTaskRegisteredAs(int task, std::u16string_view name) {
    return IsTaskInUse(task) &&
           platform::equal_ignoring_case(TagsRuntime().m_taskSlots[task].name, name);
}

std::u16string TaskSlotName(int task) {
    return task >= 0 && task < task_slot_count ? TagsRuntime().m_taskSlots[task].name
                                               : std::u16string();
}

// GenerateTagsChangeEvent is the event settings' (alarms/tags_change_event.cpp).

// RunEventScriptsForTag is the script engine's (script/event_scripts.cpp).
