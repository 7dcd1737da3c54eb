// The frame of an export's body: nothing is thrown across the library's interface, so
// an exception is traced with the export's name and the export gives its failure value.
// Most exports that touch shared state also hold RuntimeLock for their whole run.
//
//   return run_locked(u"APGetInt", 0, [&] { return read_value(); });
#pragma once

#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"

#include <exception>

// Runs the body; an exception is traced as "<export>: exception <what>" and gives
// `failure`.
template <class Result, class Body>
Result run_guarded(const char16_t* export_name, Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        RuntimeTrace(platform::Format(u"%s: exception %hs", export_name, error.what()));
    } catch (...) {
        RuntimeTrace(platform::Format(u"%s: exception unknown", export_name));
    }
    return failure;
}

// The same with RuntimeLock held around the body.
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
