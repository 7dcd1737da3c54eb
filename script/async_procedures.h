// Asynchronous runs of global procedures: each run compiles
// "RunGlobalProcedureOnServer" followed by its call text and executes it on a thread of
// its own, so the procedure runs through that built-in function there. At most eight
// run at once. The list of runs, their ids and the checks of their threads are guarded
// by AsyncProcedureLock, which ranks after RuntimeLock: a thread holding RuntimeLock may
// start and query runs, and nothing takes RuntimeLock (or traces) while holding
// AsyncProcedureLock, so result texts are formed after it is released.
//
//   int id = StartGlobalProcedureAsync(u"(\"Fill\",3)");
//   CMathValue result;  if (TakeAsyncProcedureResult(id, result) == 0) { ... }
#pragma once

#include "platform/stop_request.h"
#include "platform/sync.h"
#include "script/math_value.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CAsyncProcedureRun {
public:
    explicit CAsyncProcedureRun(std::u16string call_text);
    CAsyncProcedureRun(const CAsyncProcedureRun&) = delete;
    CAsyncProcedureRun& operator=(const CAsyncProcedureRun&) = delete;
    // Joins the thread (it has ended when a run is destroyed, except at shut-down,
    // where the wait is for the procedure to end).
    ~CAsyncProcedureRun();

    // True once the thread has ended (a zero wait; nothing blocks).
    bool ended() const { return m_ended.load(std::memory_order_acquire); }

    std::u16string m_callText;
    CMathValue m_result{};
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    int32_t m_exitCode = 0;
    int32_t m_runId = 1;
    // The thread's stop request, raised by shut-down: the script engine ends the procedure
    // at its next statement.
    platform::CStopRequest m_stop;
};

// One listed run as the list operation hands it out: its id, its state as a value
// (GetAsyncProcedureState) and its call text.
struct CAsyncProcedureRow {
    int32_t run_id = 0;
    CMathValue state{};
    std::u16string call_text;
};

class CAsyncProcedureList {
public:
    static constexpr int max_running = 8;
    static constexpr int32_t max_run_id = 0x7FFFFFFE;

    CAsyncProcedureList() = default;
    CAsyncProcedureList(const CAsyncProcedureList&) = delete;
    CAsyncProcedureList& operator=(const CAsyncProcedureList&) = delete;
    ~CAsyncProcedureList() { JoinAll(); }

    // The run id, -3 while eight runs are running (or starting), -5 when no thread
    // could be started. The limit is checked and a place taken in one step.
    int Start(std::u16string call_text);
    // Rows of every listed run in start order; with `purge`, the runs seen ended in the
    // same step are destroyed afterwards (a run that ends meanwhile stays listed, so its
    // result is not lost).
    std::vector<CAsyncProcedureRow> List(bool purge);
    // The run's state into `result`; an ended run is destroyed. 0, or -2 for no such id.
    int Take(int32_t run_id, CMathValue& result);
    int CountRunning();
    int PurgeEnded();
    // Asks every run to stop at its next statement, waits for its thread to end and
    // destroys the runs, also those that starts still making their thread file late; new
    // starts are refused (-5) from then on. Shut-down calls it before the tag database
    // goes.
    void JoinAll();

    CCriticalSection AsyncProcedureLock{"AsyncProcedureLock", LockRank::async_procedures};

private:
    int count_running_held() const;
    // Moves the ended runs into `removed`, for the caller to destroy outside the lock.
    int purge_ended_held(std::vector<std::unique_ptr<CAsyncProcedureRun>>& removed);
    int32_t choose_id_held() const;
    // A start gives back its place (filed or failed): JoinAll may be waiting for it.
    void note_start_finished_held();

    std::vector<std::unique_ptr<CAsyncProcedureRun>> runs_;
    int starting_ = 0; // places taken by starts whose thread is being made
    bool closed_ = false;
    // Counts the starts that gave back their place. JoinAll reads it before it looks at
    // `starting_`, so a start that ends after that look moves it, and the wait for it
    // cannot be missed. A plain mutex of its own: nothing is taken inside it.
    std::mutex startsFinishedMutex_;
    std::condition_variable startsFinished_;
    uint64_t startsFinishedCount_ = 0;
};

// The state of a run into `result`: running, the integer 0 and 0; ended, the thread's
// exit code as an integer when not 0, else a copy of the run's result, and 1. The
// caller holds AsyncProcedureLock.
int GetAsyncProcedureState(const CAsyncProcedureRun& run, CMathValue& result);

// The operations on the application's list (ScriptRuntime().m_asyncProcedures).
int StartGlobalProcedureAsync(std::u16string call_text);
// Ids, result texts (MTGetString, formed after the lock is released) and call texts.
void ListAsyncProcedures(std::vector<int32_t>& ids, std::vector<std::u16string>& results,
                         std::vector<std::u16string>& call_texts, bool purge);
int TakeAsyncProcedureResult(int32_t run_id, CMathValue& result);
int CountRunningAsyncProcedures();
int PurgeEndedAsyncProcedures();

// The body of a run's thread: exits with -100 without a run, -4 when the call does not
// compile, else 0 after the call (its value in the run's result).
int32_t AsyncProcedureThread(CAsyncProcedureRun* run);
