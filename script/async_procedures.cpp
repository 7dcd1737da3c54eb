// The asynchronous runs of global procedures and their list.
#include "script/async_procedures.h"

#include "script/script_runtime.h"

#include <system_error>

namespace {

void set_integer(CMathValue& value, int32_t integer) {
    value = CMathValue{};
    value.type = 1;
    value.payload.integer = integer;
    value.quality = 192;
}

} // namespace

CAsyncProcedureRun::CAsyncProcedureRun(std::u16string call_text)
    : m_callText(std::move(call_text)) {}

CAsyncProcedureRun::~CAsyncProcedureRun() {
    if (m_thread.joinable())
        m_thread.join();
}

int GetAsyncProcedureState(const CAsyncProcedureRun& run, CMathValue& result) {
    if (!run.ended()) {
        set_integer(result, 0);
        return 0;
    }
    if (run.m_exitCode != 0)
        set_integer(result, run.m_exitCode);
    else
        result = run.m_result;
    return 1;
}

int CAsyncProcedureList::count_running_held() const {
    VX_ASSERT_HELD(AsyncProcedureLock);
    int running = 0;
    for (const auto& run : runs_)
        if (!run->ended())
            ++running;
    return running;
}

int CAsyncProcedureList::purge_ended_held(
    std::vector<std::unique_ptr<CAsyncProcedureRun>>& removed) {
    VX_ASSERT_HELD(AsyncProcedureLock);
    std::vector<std::unique_ptr<CAsyncProcedureRun>> kept;
    for (auto& run : runs_)
        (run->ended() ? removed : kept).push_back(std::move(run));
    runs_ = std::move(kept);
    return static_cast<int>(removed.size());
}

int32_t CAsyncProcedureList::choose_id_held() const {
    VX_ASSERT_HELD(AsyncProcedureLock);
    int32_t id = runs_.empty() ? 1 : static_cast<int32_t>(runs_.size());
    for (;;) {
        bool taken = false;
        for (const auto& run : runs_)
            if (run->m_runId == id)
                taken = true;
        if (!taken)
            return id;
        id = id >= max_run_id ? 1 : id + 1;
    }
}

int CAsyncProcedureList::Start(std::u16string call_text) {
    // Purged runs are destroyed (their ended threads joined) after the lock is left.
    std::vector<std::unique_ptr<CAsyncProcedureRun>> purged;
    {
        CSingleLock hold(AsyncProcedureLock);
        if (closed_)
            return -5;
        if (count_running_held() + starting_ >= max_running)
            return -3;
        if (runs_.size() > static_cast<size_t>(max_running - 1))
            purge_ended_held(purged);
        ++starting_;
    }
    auto run = std::make_unique<CAsyncProcedureRun>(std::move(call_text));
    try {
        CAsyncProcedureRun* started = run.get();
        run->m_thread = std::thread([started] {
            const platform::CThreadStopScope stop(started->m_stop);
            started->m_exitCode = AsyncProcedureThread(started);
            started->m_ended.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        CSingleLock hold(AsyncProcedureLock);
        --starting_;
        note_start_finished_held();
        return -5;
    }
    // Filed even when shut-down closed the list meanwhile: JoinAll waits for the places
    // taken and joins what was filed late, so no run outlives the list.
    CSingleLock hold(AsyncProcedureLock);
    --starting_;
    run->m_runId = choose_id_held();
    const int32_t id = run->m_runId;
    runs_.push_back(std::move(run));
    note_start_finished_held();
    return closed_ ? -5 : id;
}

// Under AsyncProcedureLock, in the same hold that gave the place back: JoinAll cannot see
// the list done, and the list cannot go, before the waiters are told.
void CAsyncProcedureList::note_start_finished_held() {
    VX_ASSERT_HELD(AsyncProcedureLock);
    std::lock_guard<std::mutex> hold(startsFinishedMutex_);
    ++startsFinishedCount_;
    startsFinished_.notify_all();
}

std::vector<CAsyncProcedureRow> CAsyncProcedureList::List(bool purge) {
    std::vector<CAsyncProcedureRow> rows;
    std::vector<std::unique_ptr<CAsyncProcedureRun>> ended;
    {
        CSingleLock hold(AsyncProcedureLock);
        std::vector<std::unique_ptr<CAsyncProcedureRun>> kept;
        for (auto& run : runs_) {
            CAsyncProcedureRow row;
            row.run_id = run->m_runId;
            row.call_text = run->m_callText;
            const bool has_ended = GetAsyncProcedureState(*run, row.state) == 1;
            rows.push_back(std::move(row));
            if (purge && has_ended)
                ended.push_back(std::move(run));
            else
                kept.push_back(std::move(run));
        }
        runs_ = std::move(kept);
    }
    return rows;
}

int CAsyncProcedureList::Take(int32_t run_id, CMathValue& result) {
    std::unique_ptr<CAsyncProcedureRun> ended;
    CSingleLock hold(AsyncProcedureLock);
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
        if ((*it)->m_runId != run_id)
            continue;
        if (GetAsyncProcedureState(**it, result) == 1) {
            ended = std::move(*it);
            runs_.erase(it);
        }
        return 0;
    }
    return -2;
}

int CAsyncProcedureList::CountRunning() {
    CSingleLock hold(AsyncProcedureLock);
    return count_running_held();
}

int CAsyncProcedureList::PurgeEnded() {
    std::vector<std::unique_ptr<CAsyncProcedureRun>> purged;
    CSingleLock hold(AsyncProcedureLock);
    return purge_ended_held(purged);
}

void CAsyncProcedureList::JoinAll() {
    for (;;) {
        uint64_t finished_before = 0;
        {
            std::lock_guard<std::mutex> hold(startsFinishedMutex_);
            finished_before = startsFinishedCount_;
        }
        std::vector<std::unique_ptr<CAsyncProcedureRun>> runs;
        int starting = 0;
        {
            CSingleLock hold(AsyncProcedureLock);
            closed_ = true;
            runs = std::move(runs_);
            runs_.clear();
            starting = starting_;
        }
        if (runs.empty() && starting == 0)
            return;
        // All are asked first, so that they end together; the runs' destructors wait for
        // their threads, outside the lock: a procedure may still need RuntimeLock and the
        // list to end.
        for (const auto& run : runs)
            run->m_stop.raise();
        runs.clear();
        // A start that took its place before the list closed files its run late: wait
        // until one gives its place back, then look again.
        if (starting != 0) {
            std::unique_lock<std::mutex> hold(startsFinishedMutex_);
            startsFinished_.wait(hold, [&] { return startsFinishedCount_ != finished_before; });
        }
    }
}

int StartGlobalProcedureAsync(std::u16string call_text) {
    return ScriptRuntime().m_asyncProcedures.Start(std::move(call_text));
}

int TakeAsyncProcedureResult(int32_t run_id, CMathValue& result) {
    return ScriptRuntime().m_asyncProcedures.Take(run_id, result);
}

int CountRunningAsyncProcedures() {
    return ScriptRuntime().m_asyncProcedures.CountRunning();
}

int PurgeEndedAsyncProcedures() {
    return ScriptRuntime().m_asyncProcedures.PurgeEnded();
}
