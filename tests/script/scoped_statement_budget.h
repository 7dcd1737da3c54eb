// The script engine's statement budget set for the life of an object, for tests and
// fuzzing that must not wait for ten million statements (or that raise it, so that only a
// stop can end a run).
//
//   const ScopedStatementBudget budget(1000);
#pragma once

#include "siblings/scriptrun/script_engine.h"

#include <cstdint>

class ScopedStatementBudget {
public:
    explicit ScopedStatementBudget(uint64_t budget)
        : previous_(CScriptEngine::set_statement_budget_for_tests(budget)) {}
    ~ScopedStatementBudget() { CScriptEngine::set_statement_budget_for_tests(previous_); }
    ScopedStatementBudget(const ScopedStatementBudget&) = delete;
    ScopedStatementBudget& operator=(const ScopedStatementBudget&) = delete;

private:
    uint64_t previous_;
};
