// The frame of an export's body: nothing is thrown across the library's interface, so
// an exception is traced once as "<export>: exception <what>" and the export gives its
// failure value. Every export runs its body through one of these; the exports that
// touch shared state hold RuntimeLock for their whole run (run_locked), the others
// take no lock of the frame's (run_guarded).
//
//   return run_locked(u"APGetInt", 0, [&] { return read_value(); });
#pragma once

#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"

#include <exception>

// Traces "<export>: exception <what>". Never throws: when even that line cannot be
// made (memory is short) it is dropped, so that the export still returns.
inline void trace_export_exception(const char16_t* export_name, const char* what) noexcept {
    try {
        RuntimeTrace(platform::Format(u"%s: exception %hs", export_name, what));
    } catch (...) {
    }
}

// Runs the body; an exception is traced and gives `failure`.
template <class Result, class Body>
Result run_guarded(const char16_t* export_name, Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        trace_export_exception(export_name, error.what());
    } catch (...) {
        trace_export_exception(export_name, "unknown");
    }
    return failure;
}

// For exports without a result.
template <class Body> void run_guarded_void(const char16_t* export_name, Body&& body) noexcept {
    run_guarded(export_name, 0, [&] {
        body();
        return 0;
    });
}

// As run_guarded, but an exception of type `Handled` is given to `handle` first, whose
// result the export returns without a trace; what `handle` throws is traced as usual.
// For an export whose caller expects one kind of exception (a process end requested
// by a test's exit hook) as a normal outcome.
template <class Handled, class Result, class Handle, class Body>
Result run_guarded_handling(const char16_t* export_name, Result failure, Handle&& handle,
                            Body&& body) noexcept {
    return run_guarded(export_name, failure, [&]() -> Result {
        try {
            return body();
        } catch (const Handled& handled) {
            return handle(handled);
        }
    });
}

// The same frame without the trace, for the export that writes the trace line itself
// (VXTrace): tracing its own failure would send a line down the very road that just
// failed, and again from there. Only for that case; every other export traces.
template <class Body> void run_untraced_void(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// The same with RuntimeLock held around the body; the frame's hold of the lock ends
// before an exception is traced.
template <class Result, class Body>
Result run_locked(const char16_t* export_name, Result failure, Body&& body) noexcept {
    return run_guarded(export_name, failure, [&]() -> Result {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        return body();
    });
}

// For exports without a result.
template <class Body> void run_locked_void(const char16_t* export_name, Body&& body) noexcept {
    run_locked(export_name, 0, [&] {
        body();
        return 0;
    });
}
