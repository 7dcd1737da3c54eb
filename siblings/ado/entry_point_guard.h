// The frame of our database library's entry points: nothing is thrown across an entry
// point, and what fails goes to the library trace ("HalvetADO: <operation>: <error>").
//
//   return guarded("HvADOOpen", nullptr, [&] { return open_table(...); });
#pragma once

#include "platform/library_trace.h"
#include "platform/text.h"

#include <exception>
#include <string>

namespace hvado_entry {

// Traces the error of the operation; nothing for an empty error.
inline void trace_failure(const char* operation, const std::string& error) {
    if (!error.empty())
        platform::library_trace(
            platform::utf8_to_utf16("HalvetADO: " + std::string(operation) + ": " + error));
}

// Runs `body`; a thrown error is traced and `failure` returned.
template <class Result, class Body>
Result guarded(const char* operation, Result failure, Body&& body) {
    try {
        return body();
    } catch (const std::exception& thrown) {
        trace_failure(operation, thrown.what());
    } catch (...) {
        trace_failure(operation, "unknown exception");
    }
    return failure;
}

// Runs `body`, which may set `error`; a thrown error is traced as well, and `failure`
// returned.
template <class Result, class Body>
Result traced(const char* operation, Result failure, Body&& body) {
    std::string error;
    Result result = failure;
    try {
        result = body(error);
    } catch (const std::exception& thrown) {
        error = thrown.what();
    } catch (...) {
        error = "unknown exception";
    }
    trace_failure(operation, error);
    return result;
}

} // namespace hvado_entry
