// The tag subsystem's runtime object: its life cycle and the seams the foundation calls.
#include "tags/tags_runtime.h"

#include "foundation/core_library_binding.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "tags/var_reference.h"

void CreateRoom(CTagsRuntime*& room) {
    room = new CTagsRuntime();
}

// The order matters: the security context is closed while its adapters still exist, and the
// database is saved and cleared before it is freed. Everything released here is left null, so the
// later delete of the room finds nothing more to free in those members.
void ShutDownRoom(CTagsRuntime& room) {
    // A context still open would keep the adapters deleted below.
    {
        CSingleLock hold(GetVoxtaneApp().SecurityContextLock);
        if (room.m_securityContext != nullptr)
            CloseSecurityContextInCoreLibrary(room.m_securityContext);
        // Cleared under the same lock, so a later CloseSecurityContext sees null and does not
        // close the handle twice.
        room.m_securityContext = nullptr;
    }
    room.m_taskQueues.reset();
    if (room.m_database) {
        room.m_database->SaveAndClear();
        room.m_database.reset();
    }
    room.m_databaseReferences = 0;
    DestroyKTRTable(room.m_ktrTable.get());
    DestroyKTRSideTable(room.m_ktrSideTable.get());
    room.m_ktrTable.reset();
    room.m_ktrSideTable.reset();
    room.m_screens.DeleteAllNodes();
    room.m_tagAccess.reset();
    room.m_securityCallBack.reset();
    room.m_tracer.reset();
    room.m_translator.reset();
}

void DeleteRoom(CTagsRuntime* room) noexcept {
    delete room;
}

// Dereferences m_tags unchecked, so it may be called only between CreateRoom and DeleteRoom.
CTagsRuntime& TagsRuntime() {
    return *GetVoxtaneApp().m_tags;
}

// The counts are filled in even when the result is false; the result only tells whether a database
// is open.
bool ReadTagDatabaseCounts(CTagDatabaseCounts& counts) {
    const CTagsRuntime& tags = TagsRuntime();
    counts = tags.m_counts;
    return tags.m_database != nullptr;
}

// The switch is kept among the counts, so ReadTagDatabaseCounts hands it out with them.
void SetBaseTagsEnabled(int enabled) {
    TagsRuntime().m_counts.base_tags_enabled = enabled;
}

void SetKTRDatabaseEnabled(int enabled) {
    TagsRuntime().m_ktrEnabled = enabled;
}

void SetBlinkPeriods(int slow_milliseconds, int fast_milliseconds) {
    TagsRuntime().m_blinkSlowPeriod = slow_milliseconds;
    TagsRuntime().m_blinkFastPeriod = fast_milliseconds;
}

// A repeated call frees the earlier array with its queues, so no pointer into it may be kept
// across the call.
void CreateTaskQueues() {
    TagsRuntime().m_taskQueues.reset(new CTaskMsgList[task_queue_count]);
}

void SetDriverAndOpcBufferSize(int size) {
    TagsRuntime().m_driverAndOpcBufferSize = size;
}

// The core library gets raw pointers while the runtime keeps ownership, so calling this again
// deletes the adapters handed over before. The tag access object is made here but not handed over.
void CreateCoreLibraryAdapters() {
    CTagsRuntime& tags = TagsRuntime();
    tags.m_securityCallBack = std::make_unique<CSecurityCallBack>();
    tags.m_translator = std::make_unique<VoxTaneInterfaces::CTranslator>();
    tags.m_tracer = std::make_unique<VoxTaneInterfaces::CTracer>();
    tags.m_tagAccess = std::make_unique<VoxTaneInterfaces::CTagAccess>();
    HandCallbacksToCoreLibrary(tags.m_securityCallBack.get(), tags.m_translator.get(),
                               tags.m_tracer.get());
}

// One lock covers the test, the close and the clearing, so two threads cannot both close the same
// handle.
void CloseSecurityContext() {
    CSingleLock hold(GetVoxtaneApp().SecurityContextLock);
    CTagsRuntime& tags = TagsRuntime();
    if (tags.m_securityContext == nullptr)
        return;
    CloseSecurityContextInCoreLibrary(tags.m_securityContext);
    tags.m_securityContext = nullptr;
}

// Stores the text as given; any "?" arguments must already be cut off by the caller.
void SetPreviousScreen(std::u16string_view screen) {
    TagsRuntime().m_previousScreen = screen;
}

void ForgetClockDate() {
    TagsRuntime().m_clockLastYear = -1;
}

// The result points into the live cell, so a flag set through it takes effect at once: OR-ing in 1
// << 4 makes notify_write trace the element's next change. It must not be kept after the database
// closes.
uint32_t* FindTagValueStateFlags(std::u16string_view reference_text) {
    CVar var;
    TAGBASE* header = nullptr;
    CTagValue* cell = nullptr;
    if (!ParseVarText(var, reference_text, nullptr) || !FindVar(var, false, &header, &cell))
        return nullptr;
    return &cell->state_flags;
}

int RegisteredTaskNumber(std::u16string_view name) {
    return FindTaskNumber(name);
}

std::vector<std::u16string> RunningTaskNames() {
    std::vector<std::u16string> names;
    for (const CTaskSlot& slot : TagsRuntime().m_taskSlots)
        if (slot.in_use)
            names.push_back(slot.name);
    return names;
}

std::vector<std::u16string> OpenScreenNames() {
    return TagsRuntime().m_screens.Names();
}
