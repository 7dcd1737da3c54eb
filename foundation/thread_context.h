// CThreadContext: the runtime state that belongs to one thread (history query handles,
// the scratch alarm record, the thread's trace ring, the text-expansion buffers and the
// script bindings). Each thread gets its own context on first use; every context is
// listed in a registry so that none is lost, and is freed by VXFreeThreadData on its
// thread, when its thread ends, or when the library is unloaded.
//
//   if (CThreadContext* context = GetCallingThreadContext())
//       context->alarm_history_query = handle;
#pragma once

#include "foundation/task_trace_buffer.h"
#include "platform/module_table.h"
#include "platform/sync.h"
#include "platform/thread_local_slot.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CAlarmItem;
class CThreadContextRegistry;

// A thread's binding to the script-run library "PelScriptRun.dll": the library, the
// script-run instance it made, the last error and the six entry points (each null when
// the library or the name is missing). The script functions load and use it; the
// binding only owns what it holds.
class CScriptRunLibrary {
public:
    // The form of PSRDestroyScriptRunInternal: destroys one instance.
    using DestroyScriptRunEntry = void(uint32_t instance);

    CScriptRunLibrary() = default;
    CScriptRunLibrary(const CScriptRunLibrary&) = delete;
    CScriptRunLibrary& operator=(const CScriptRunLibrary&) = delete;
    // Destroys a live instance (when the destroy entry point is bound) and frees the
    // library when one is held.
    ~CScriptRunLibrary();

    // Destroys the instance when there is one and the destroy entry point is bound;
    // the instance is 0 afterwards either way.
    void DestroyInstance();

    platform::ModuleHandle library = 0;
    uint32_t instance = 0;
    int last_error_code = 0;
    int last_error_line = 0;
    std::u16string error_text;
    // The procedure that holds the line of the last error (the record's source); empty
    // when the line lies outside every procedure.
    std::u16string error_procedure;
    platform::EntryPoint PSRCreateScriptRunInternal = nullptr;
    platform::EntryPoint PSRStartScript = nullptr;
    platform::EntryPoint PSRDestroyScriptRunInternal = nullptr;
    platform::EntryPoint PSRSetCallbackOnError = nullptr;
    platform::EntryPoint PSRGetDispID = nullptr;
    platform::EntryPoint PSRInvoke = nullptr;
};

// The thread's script engine for event scripts: its script-run binding, whether it was
// started (and with which stamp of the global procedures), whether its start
// initialised COM on this thread, and the dispatch ids of the procedures it called,
// by upper-case name.
class CMyScriptProcedures {
public:
    CMyScriptProcedures() = default;
    CMyScriptProcedures(const CMyScriptProcedures&) = delete;
    CMyScriptProcedures& operator=(const CMyScriptProcedures&) = delete;
    virtual ~CMyScriptProcedures() = default;

    CScriptRunLibrary script_run;
    uint8_t started = 0;
    uint8_t initialised_com = 0;
    uint32_t start_stamp = 0;
    std::map<std::u16string, void*> procedures;
};

// The thread's binding to the script compiler library and its "PSCCompileScript"
// entry point; the library is freed with the binding.
class CScriptCompilerBinding {
public:
    CScriptCompilerBinding() = default;
    CScriptCompilerBinding(const CScriptCompilerBinding&) = delete;
    CScriptCompilerBinding& operator=(const CScriptCompilerBinding&) = delete;
    ~CScriptCompilerBinding();

    platform::ModuleHandle library = 0;
    platform::EntryPoint PSCCompileScript = nullptr;
};

class CThreadContext {
public:
    static constexpr size_t expression_buffer_size = 2048;

    // Makes an empty context with a new, cleared scratch alarm record (null when that
    // allocation fails).
    CThreadContext();
    CThreadContext(const CThreadContext&) = delete;
    CThreadContext& operator=(const CThreadContext&) = delete;
    // Cleanup, then the script bindings, the texts and the trace ring.
    ~CThreadContext();

    // Releases what the context holds: closes both query handles, deletes the scratch
    // alarm record, destroys a started script engine, empties the procedure map, drops
    // the COM mark and deletes the lines of the trace ring (keeping its sentinel). The
    // context stays usable.
    void Cleanup();

    // Table handles of the alarm- and event-history queries of this thread (closed
    // with HvADOClose).
    void* alarm_history_query = nullptr;
    void* event_history_query = nullptr;
    // Scratch record of the alarm record accessors, owned.
    CAlarmItem* scratch_alarm = nullptr;
    // The thread's trace ring: a null sentinel, then owned trace lines, newest first.
    CTaskTraceBuffer trace_list;
    // Global-procedure calls of the built-in functions: the flag of an asynchronous
    // run and the procedure running on this thread (its re-entry marker).
    int running_procedure = 0;
    std::u16string running_procedure_name;
    // Compiled expression and working texts of the "{expression}" text expansion.
    std::array<uint8_t, expression_buffer_size> expression_buffer{};
    std::u16string expansion_text;
    std::u16string expansion_work_text;
    // Set while an expansion of this thread works in the three buffers above; an
    // expansion nested in it (a field that writes a tag) uses buffers of its own.
    bool expansion_in_use = false;
    CScriptCompilerBinding script_compiler;
    CScriptRunLibrary script_run;
    CMyScriptProcedures script_procedures;

private:
    friend class CThreadContextRegistry;
    // The registry that lists this context (set when it is registered).
    CThreadContextRegistry* registry_ = nullptr;
};

// A thread-local slot with the list of every context it handed out. The process has one
// (ThreadContextRegistry); a test may make its own. A context is touched only by its
// own thread; the list is changed only under the registry's lock, a leaf lock.
class CThreadContextRegistry {
public:
    // Reserves the slot; without one, no thread gets a context.
    CThreadContextRegistry();
    CThreadContextRegistry(const CThreadContextRegistry&) = delete;
    CThreadContextRegistry& operator=(const CThreadContextRegistry&) = delete;
    // Frees the slot, then deletes every context still listed, those of threads that
    // still run included (they must no longer use it).
    ~CThreadContextRegistry();

    // The calling thread's context, made, listed and stored on the thread's first call;
    // null when no slot exists or memory is out (the next call tries again).
    CThreadContext* GetCallingThreadContext();
    // The calling thread's context when it has one; never makes one.
    CThreadContext* FindCallingThreadContext() const;
    // Takes the calling thread's context out of the list and the slot and deletes it;
    // nothing when the thread has none.
    void FreeCallingThreadContext();

    bool has_slot() const { return slot_.has_value() && slot_->valid(); }
    // Number of contexts listed now.
    size_t size() const;
    bool contains(const CThreadContext* context) const;

private:
    // Called with the context a thread left in the slot when that thread ends.
    static void free_at_thread_exit(void* value);
    void unlist(const CThreadContext* context);

    std::optional<platform::ThreadLocalSlot> slot_;
    mutable CCriticalSection lock_{"thread-context list lock", LockRank::leaf};
    std::vector<CThreadContext*> contexts_;
};

// The process's registry: made when the library is loaded, before the application
// object, and destroyed after it when the library is unloaded.
CThreadContextRegistry& ThreadContextRegistry();

// The calling thread's context in the process's registry (see the registry).
CThreadContext* GetCallingThreadContext();
// Frees the calling thread's context in the process's registry.
void FreeCallingThreadContext();
