// What the foundation may call in the tag subsystem: the life cycle of its runtime
// object, the start-up steps that fill it, and the values that the foundation's
// exports and logs report. Nothing else of tags/ is visible to earlier code.
//
//   CTagDatabaseCounts counts;
//   bool open = ReadTagDatabaseCounts(counts);   // sizes always, database counts when open
#pragma once

#include "platform/tag_integration_api.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CTagsRuntime;
void CreateRoom(CTagsRuntime*& room);
// Closes a security context still open, deletes the task queues, saves and deletes the
// tag database, frees the KTR tables, deletes every screen and the objects handed to the
// core library.
void ShutDownRoom(CTagsRuntime& room);
void DeleteRoom(CTagsRuntime* room) noexcept;

// Counts and sizes of the tag database that the settings getters report.
struct CTagDatabaseCounts {
    // Tags of the open database by origin, and its version.
    int total = 0;
    int application = 0;
    int internal = 0;
    int soft_plc = 0;
    int base_project = 0;
    int version = 0;
    // Value cells of each group of tags, counted while its tags are loaded.
    int internal_cells = 0;
    int soft_plc_cells = 0;
    int base_cells = 0;
    int application_cells = 0;
    // Alarm configurations and alarm-type record blocks made by the tag list loads;
    // counted up at every load and never reset.
    int alarm_info_count = 0;
    int alarm_type_count = 0;
    // Attribute records read, and lines skipped or ignored (each traced), by the last
    // load of the tag lists; DBOpen sets both to 0 before it reads the lists.
    int tag_list_records = 0;
    int tag_list_ignored_lines = 0;
    int soft_plc_enabled = 0;  // nothing sets it
    int base_tags_enabled = 0; // [BaseTags] Enable of the program INI
    int max_array = 16384;
    int max_class_count = 16384;
};

// Copies the counts; true when a tag database is open (the per-origin counts and the
// version are meaningful only then). The caller holds RuntimeLock.
bool ReadTagDatabaseCounts(CTagDatabaseCounts& counts);

// Start-up steps, in the order start-up calls them.
void SetBaseTagsEnabled(int enabled);
void SetKTRDatabaseEnabled(int enabled);
void SetBlinkPeriods(int slow_milliseconds, int fast_milliseconds);
void CreateTaskQueues();
void SetDriverAndOpcBufferSize(int size);
// Creates the security callback, translator, tracer and tag access and hands the first
// three to the core library.
void CreateCoreLibraryAdapters();

// Closes the security context opened by DBOpen, if any (takes SecurityContextLock).
void CloseSecurityContext();

// The screen named by VXSetPreviousScreen, without its "?" arguments.
void SetPreviousScreen(std::u16string_view screen);
// A change of the date format: the next clock tick rewrites the date tags.
void ForgetClockDate();

// Bit 4 of a value cell's state flags: every successful write of the element is traced.
inline constexpr uint32_t tag_value_trace_writes = 1u << 4;
// The state flags of the value cell that a tag reference text names, resolved as
// DBGetVarExt and VXFindVar do; null when it does not resolve (always while no tag
// database is loaded). The caller holds RuntimeLock.
uint32_t* FindTagValueStateFlags(std::u16string_view reference_text);

// The tag integration interface: "TagIntegrationAPI.dll" is loaded on the first call
// and its "TagIntegrationGetInstance" looked up once (a failure is not tried again);
// each call returns what that entry point returns. Null without the library or entry.
CTagIntegrationInterface* GetTagIntegrationInstance();

// The lowest number of a registered task of that name (ignoring case), -1 when none is
// registered; the trace rings of the tracing tasks are reached by it. The caller holds
// RuntimeLock.
int RegisteredTaskNumber(std::u16string_view name);

// Names of the registered tasks and of the open screens, for the diagnostic log.
std::vector<std::u16string> RunningTaskNames();
std::vector<std::u16string> OpenScreenNames();
