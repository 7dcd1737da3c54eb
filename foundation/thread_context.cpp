// The per-thread contexts and their registry (VXFreeThreadData is in
// thread_context_exports.cpp).
//
// The process's registry is a static object constructed ahead of the ordinary static
// objects (among them the application object), so it exists before any export can run
// and is destroyed only after the application object: shut-down may still ask for the
// calling thread's context. A context is freed on its own thread (VXFreeThreadData or
// the thread's end, through the slot's exit callback) or, at unload, by the unloading
// thread for every thread that still has one.
#include "foundation/thread_context.h"

#include "alarms/alarm_item.h"
#include "history/history_seams.h"
#include "platform/ole_automation.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Constructed before the ordinary static objects of the library and destroyed after
// them (GCC and Clang order prioritised initialisation ahead of the rest).
__attribute__((init_priority(200))) CThreadContextRegistry process_registry;

} // namespace

CScriptRunLibrary::~CScriptRunLibrary() {
    DestroyInstance();
    if (library != 0)
        platform::free_module(library);
}

void CScriptRunLibrary::DestroyInstance() {
    if (instance != 0 && PSRDestroyScriptRunInternal != nullptr)
        platform::from_entry_point<DestroyScriptRunEntry>(PSRDestroyScriptRunInternal)(instance);
    instance = 0;
}

CScriptCompilerBinding::~CScriptCompilerBinding() {
    if (library != 0)
        platform::free_module(library);
}

CThreadContext::CThreadContext() : scratch_alarm(new (std::nothrow) CAlarmItem()) {}

CThreadContext::~CThreadContext() {
    Cleanup();
}

void CThreadContext::Cleanup() {
    CloseDatabaseHandle(alarm_history_query);
    CloseDatabaseHandle(event_history_query);
    delete scratch_alarm;
    scratch_alarm = nullptr;

    CMyScriptProcedures& engine = script_procedures;
    if (engine.started != 0)
        engine.script_run.DestroyInstance();
    engine.started = 0;
    engine.start_stamp = 0;
    engine.procedures.clear();
    if (engine.initialised_com != 0)
        platform::uninitialize_com();
    engine.initialised_com = 0;

    if (trace_list.GetLineCount() > 0)
        trace_list.DeleteAllLines();
}

CThreadContextRegistry::CThreadContextRegistry() {
    slot_.emplace(&CThreadContextRegistry::free_at_thread_exit);
}

CThreadContextRegistry::~CThreadContextRegistry() {
    // No thread end calls back once the slot is gone; the list is taken out under the
    // lock and its contexts are deleted outside it (their clean-up closes handles).
    slot_.reset();
    std::vector<CThreadContext*> remaining;
    {
        CSingleLock hold(lock_);
        remaining.swap(contexts_);
    }
    for (CThreadContext* context : remaining)
        delete context;
}

CThreadContext* CThreadContextRegistry::GetCallingThreadContext() {
    if (!has_slot())
        return nullptr;
    if (auto* existing = static_cast<CThreadContext*>(slot_->get()))
        return existing;
    std::unique_ptr<CThreadContext> context;
    try {
        context.reset(new CThreadContext());
        context->registry_ = this;
        CSingleLock hold(lock_);
        contexts_.push_back(context.get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!slot_->set(context.get())) {
        unlist(context.get());
        return nullptr;
    }
    return context.release();
}

CThreadContext* CThreadContextRegistry::FindCallingThreadContext() const {
    if (!has_slot())
        return nullptr;
    return static_cast<CThreadContext*>(slot_->get());
}

void CThreadContextRegistry::FreeCallingThreadContext() {
    CThreadContext* context = FindCallingThreadContext();
    if (context == nullptr)
        return;
    unlist(context);
    slot_->set(nullptr);
    delete context;
}

size_t CThreadContextRegistry::size() const {
    CSingleLock hold(lock_);
    return contexts_.size();
}

bool CThreadContextRegistry::contains(const CThreadContext* context) const {
    CSingleLock hold(lock_);
    return std::find(contexts_.begin(), contexts_.end(), context) != contexts_.end();
}

void CThreadContextRegistry::unlist(const CThreadContext* context) {
    CSingleLock hold(lock_);
    contexts_.erase(std::remove(contexts_.begin(), contexts_.end(), context), contexts_.end());
}

// The system has already cleared the slot of the ending thread. A clean-up that asks
// for a context again leaves a new one in the slot, which the system hands back here
// in a further round.
void CThreadContextRegistry::free_at_thread_exit(void* value) {
    auto* context = static_cast<CThreadContext*>(value);
    if (context == nullptr)
        return;
    if (context->registry_ != nullptr)
        context->registry_->unlist(context);
    delete context;
}

CThreadContextRegistry& ThreadContextRegistry() {
    return process_registry;
}

CThreadContext* GetCallingThreadContext() {
    return process_registry.GetCallingThreadContext();
}

void FreeCallingThreadContext() {
    process_registry.FreeCallingThreadContext();
}
