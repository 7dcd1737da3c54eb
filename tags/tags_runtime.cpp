// The tag subsystem's runtime object: its life cycle and the seams the foundation calls.
#include "tags/tags_runtime.h"

#include "foundation/core_library_binding.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "platform/text.h"

void CreateRoom(CTagsRuntime*& room) {
    room = new CTagsRuntime();
}

void ShutDownRoom(CTagsRuntime& room) {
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

CTagsRuntime& TagsRuntime() {
    return *GetVoxtaneApp().m_tags;
}

bool ReadTagDatabaseCounts(CTagDatabaseCounts& counts) {
    const CTagsRuntime& tags = TagsRuntime();
    counts = tags.m_counts;
    return tags.m_database != nullptr;
}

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

void CreateTaskQueues() {
    TagsRuntime().m_taskQueues.reset(new CTaskMsgList[task_queue_count]);
}

void SetDriverAndOpcBufferSize(int size) {
    TagsRuntime().m_driverAndOpcBufferSize = size;
}

void CreateCoreLibraryAdapters() {
    CTagsRuntime& tags = TagsRuntime();
    tags.m_securityCallBack = std::make_unique<CSecurityCallBack>();
    tags.m_translator = std::make_unique<VoxTaneInterfaces::CTranslator>();
    tags.m_tracer = std::make_unique<VoxTaneInterfaces::CTracer>();
    tags.m_tagAccess = std::make_unique<VoxTaneInterfaces::CTagAccess>();
    HandCallbacksToCoreLibrary(tags.m_securityCallBack.get(), tags.m_translator.get(),
                               tags.m_tracer.get());
}

void CloseSecurityContext() {
    CSingleLock hold(GetVoxtaneApp().SecurityContextLock);
    CTagsRuntime& tags = TagsRuntime();
    if (tags.m_securityContext == nullptr)
        return;
    CloseSecurityContextInCoreLibrary(tags.m_securityContext);
    tags.m_securityContext = nullptr;
}

void SetPreviousScreen(std::u16string_view screen) {
    TagsRuntime().m_previousScreen = screen;
}

void ForgetClockDate() {
    TagsRuntime().m_clockLastYear = -1;
}

// A plain reference "name", "name[index]", "name.member" or "name[index].member"; the
// full reference text form belongs to the reference parser.
uint32_t* FindTagValueStateFlags(std::u16string_view reference_text) {
    CVoxDatabase* database = TagsRuntime().m_database.get();
    if (database == nullptr)
        return nullptr;
    std::u16string_view name = reference_text;
    std::u16string_view member;
    const size_t dot = name.find(u'.');
    if (dot != std::u16string_view::npos) {
        member = name.substr(dot + 1);
        name = name.substr(0, dot);
    }
    int index = 0;
    const size_t open = name.find(u'[');
    if (open != std::u16string_view::npos) {
        if (name.back() != u']')
            return nullptr;
        index = platform::text_to_int(name.substr(open + 1, name.size() - open - 2));
        name = name.substr(0, open);
    }
    const int tag = database->FindTag(name);
    TAGBASE* header = database->Header(tag);
    if (header == nullptr)
        return nullptr;
    if (header->HasMembers()) {
        const int number = member.empty() ? 0 : database->FindMember(tag, member, false);
        header = number > 0 ? header->Member(number) : nullptr;
    } else if (!member.empty()) {
        return nullptr;
    }
    CTagValue* cell = header != nullptr ? header->Element(index) : nullptr;
    return cell != nullptr ? &cell->state_flags : nullptr;
}

// The tag integration library's loader is not built yet: no library, no interface.
CTagIntegrationInterface* GetTagIntegrationInstance() {
    return nullptr;
}

// No task registers yet: the task registry lists its in-use slots here.
std::vector<std::u16string> RunningTaskNames() {
    return {};
}

// The screen list holds no screens yet: it lists its entries here.
std::vector<std::u16string> OpenScreenNames() {
    return {};
}
