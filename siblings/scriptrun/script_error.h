// The errors of the script engine: a code, a description, the script line (1 for the
// first line of the text the instance was made with) and the procedure that holds that
// line. Compile errors stop the compile at the first one; run-time errors end the running
// call and reach the error callback.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace script_error_code {
inline constexpr int32_t invalid_call = 5;
inline constexpr int32_t overflow = 6;
inline constexpr int32_t type_mismatch = 13;
inline constexpr int32_t out_of_stack = 28;
inline constexpr int32_t undefined_procedure = 35;
inline constexpr int32_t wrong_argument_count = 450;
inline constexpr int32_t variable_without_value = 500;
inline constexpr int32_t expression_failed = 1001;
inline constexpr int32_t syntax_error = 1002;
inline constexpr int32_t block_mismatch = 1003;
inline constexpr int32_t not_supported = 1004;
inline constexpr int32_t undefined_name = 1005;
inline constexpr int32_t statement_budget_spent = 1006;
inline constexpr int32_t stopped = 1007;
} // namespace script_error_code

struct CScriptError {
    int32_t code = 0;
    std::u16string description;
    int32_t line = 0;
    // The Sub or Function whose text holds the line; empty for the top level.
    std::u16string procedure;
};

// Thrown inside the engine only; the entry points catch it.
class CScriptFailure : public std::exception {
public:
    explicit CScriptFailure(CScriptError error) : error_(std::move(error)) {}
    const char* what() const noexcept override { return "script error"; }
    const CScriptError& error() const { return error_; }
    // Names the procedure that holds the line, unless a procedure inside it (where the
    // error arose) was named first.
    void name_procedure(std::u16string_view name) {
        if (error_.procedure.empty())
            error_.procedure.assign(name);
    }

private:
    CScriptError error_;
};
