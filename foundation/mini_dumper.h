// CMiniDumper: the process's crash filter. The application object installs it once per
// process when it is constructed, keeping the handlers that were in force before, and
// gives those back when it is destroyed.
//
// The crash filter is a set of signal handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) on an alternate signal stack, plus a std::terminate handler. On the first
// crash of the process the filter writes a small dump to "<dump folder>WinDump.dmp"
// and shows the crash message (caption CrashMessageCaption, text CrashMessageText)
// through the message-box sink; then the handler in force before runs (a sanitizer or
// a host adds its own report) and the process ends by the signal's default action.
// Paths and texts the handler needs are prepared beforehand (PrepareCrashFilter).
//
//   CMiniDumper dumper;
//   dumper.Install();   // ... later dumper.Restore();
#pragma once

#include "foundation/dump_writer.h"

#include <csignal>
#include <exception>
#include <string>

class CMiniDumper {
public:
    CMiniDumper() = default;
    CMiniDumper(const CMiniDumper&) = delete;
    CMiniDumper& operator=(const CMiniDumper&) = delete;
    // Gives the previous handlers back when they were saved.
    virtual ~CMiniDumper();

    // Installs the crash filter, saving the handlers in force; a second call does
    // nothing. The alternate signal stack is set up for the calling thread when it has
    // none (other threads' handlers run on their own stacks).
    void Install();
    // Gives the saved handlers back, each only where ours is still the one in force.
    void Restore();
    // Whether our handler is the one in force for SIGSEGV.
    bool IsInstalled() const;

    // The handler that was in force for one of the crash signals before Install; null
    // for other signals or before Install.
    const struct sigaction* previous_action(int signal_number) const;
    std::terminate_handler previous_terminate() const { return previous_terminate_; }

    static constexpr int signal_count = 5;
    static const int crash_signals[signal_count];

private:
    void install_alternate_stack();
    void restore_alternate_stack();

    bool installed_ = false;
    struct sigaction previous_actions_[signal_count] = {};
    std::terminate_handler previous_terminate_ = nullptr;
    void* alternate_stack_ = nullptr;
};

// The unhandled-exception filter: 1 (handled, the process ends) or 0 (continue the
// search: the dump could not be written). On its first call in the process it writes a
// small dump to the dump folder's "WinDump.dmp" (replacing an earlier one) and shows the
// crash message; every later call answers 1 at once and writes nothing. Runs without a
// lock; safe in a signal handler but for the message-box sink, which comes last.
int CrashExceptionFilter(const CrashExceptionPointers* pointers);

// Copies the dump folder and the crash message's texts into the buffers the filter
// reads. Called at Install, by start-up once the dump folder and the caption are set,
// and by the periodic dumps; does nothing when nothing changed.
void PrepareCrashFilter();

// Process-wide texts of the crash message: its caption ("Halvet" at load; start-up sets
// it to [OEM] ProductName) and its text.
std::u16string& CrashMessageCaption();
std::u16string& CrashMessageText();
