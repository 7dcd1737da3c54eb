// CScriptEngine: one running script: the parsed module, its module variables (which
// live as long as the engine) and the calls into its procedures. Expressions and tag
// writes go through a CScriptExpressions, so the statement level does not depend on how
// expressions are carried out; the script-run library gives each instance the one that
// compiles and executes them with the runtime's expression language.
//
//   CScriptEngine engine(source, expressions, [](const CScriptError& e) { ... });
//   if (engine.start()) engine.invoke(engine.find_procedure(u"Main"), {}, result);
#pragma once

#include "siblings/scriptrun/script_syntax.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How expressions and tag writes are carried out. `evaluate` gets an expression of the
// runtime's expression language in which every variable of the script is already a
// constant; false with `error` set when it does not compile or gives no value.
class CScriptExpressions {
public:
    virtual ~CScriptExpressions() = default;
    virtual bool evaluate(std::u16string_view text, CScriptValue& value, std::u16string& error) = 0;
    // Writes the value to the tag named by `name` (the text after "$").
    virtual bool write_tag(std::u16string_view name, const CScriptValue& value,
                           std::u16string& error) = 0;
    // Whether the expression language has a function of this name; a script that calls
    // any other name does not compile. Without an answer of its own, every name passes.
    virtual bool is_function(std::u16string_view) { return true; }
};

class CScriptEngine {
public:
    using ErrorSink = std::function<void(const CScriptError&)>;

    // Parses the source; a compile error is kept and reported by start().
    CScriptEngine(std::u16string_view source, CScriptExpressions& expressions, ErrorSink on_error);

    // Runs the top-level code once. False, with the error reported, when the source did
    // not compile or the code failed.
    bool start();
    // The procedure's number by name (ignoring case); -1 when the script has none.
    int find_procedure(std::u16string_view name) const;
    int parameter_count(int procedure) const;
    // Calls a procedure with its arguments in parameter order. False without a report
    // when there is no such procedure or the count does not match; false with the error
    // reported when the call failed. A Sub gives an empty result.
    bool invoke(int procedure, std::vector<CScriptValue> arguments, CScriptValue& result);

    // The compile error of the source, when it had one.
    const std::optional<CScriptError>& compile_error() const { return compile_error_; }

    // How deep procedure calls may nest on one thread before the call fails ("Out of
    // stack space"). The count is the thread's, not the instance's: an event script's call
    // runs inside a tag write of another call, on the same stack, in this instance or in
    // another one.
    static constexpr int max_call_depth = 200;
    // How many statements (each turn of a For loop counting as one) a call from outside
    // (start or invoke) may run before it fails: no script runs without end, such as an
    // event script that holds RuntimeLock. Calls that begin while another call runs on
    // the same thread (an event script inside a tag write) spend from that call's budget.
    static constexpr uint64_t statement_budget = 10'000'000;
    // The budget in force for every instance; tests and fuzzing lower it (or raise it, so
    // that only a stop ends a run). Returns the budget it replaces.
    static uint64_t set_statement_budget_for_tests(uint64_t budget);

private:
    enum class Flow { normal, exit_sub, exit_function, exit_for };
    class CallFromOutside;
    struct Frame {
        const CScriptProcedure* procedure = nullptr;
        std::vector<CScriptValue> locals;
    };

    Flow run_block(const std::vector<CScriptStatement>& block, Frame& frame);
    Flow run_statement(const CScriptStatement& statement, Frame& frame);
    Flow run_if(const CScriptStatement& statement, Frame& frame);
    Flow run_for(const CScriptStatement& statement, Frame& frame);
    void run_raise(const CScriptStatement& statement, Frame& frame);
    CScriptValue call_procedure(const CScriptExpression& call, Frame& frame);
    CScriptValue run_procedure(int procedure, std::vector<CScriptValue> arguments, int line);

    CScriptValue evaluate(const CScriptExpression& expression, Frame& frame);
    // Writes the expression out in the expression language. An Empty value is written as
    // "" where `empty_as_text` (beside a text), else as 0.
    void emit(const CScriptExpression& expression, Frame& frame, bool empty_as_text,
              std::u16string& out);
    bool holds_text(const CScriptExpression& expression, Frame& frame);
    std::u16string tag_name(const CScriptExpression& tag, Frame& frame);
    CScriptValue& variable(CScriptNameKind kind, int slot, Frame& frame);
    // The variable's value to be read: a declared variable reads as Empty until it is
    // given a value, one that is only assigned cannot be read before that.
    const CScriptValue& read_variable(CScriptNameKind kind, int slot, std::u16string_view name,
                                      int line, Frame& frame);
    bool truth(const CScriptValue& value, int line) const;

    CScriptExpressions& expressions_;
    ErrorSink on_error_;
    CScriptModule module_;
    std::optional<CScriptError> compile_error_;
    std::vector<CScriptValue> module_values_;
};

// The text with which a value stands as a constant in an expression of the expression
// language, keeping its type: a real with a whole value is written as a division, since
// the expression language reads a whole number as an integer. Throws CScriptFailure for
// an empty value, a real that is not finite, and a text that holds a double quote or is
// longer than 1025 characters (a text constant cannot hold those); `what` names the value
// in the message.
std::u16string ScriptValueAsConstant(const CScriptValue& value, std::u16string_view what, int line);
