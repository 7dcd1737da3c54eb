// The statement level of the script engine: blocks, loops, calls and errors. Every
// expression that needs more than a constant or a variable is written out in the
// expression language with the script's variables as constants and handed to the
// CScriptExpressions.
#include "siblings/scriptrun/script_engine.h"

#include "platform/stop_request.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Walks a parsed script statement by statement: start runs the top-level code and invoke one
// procedure, both through run_block and run_statement. Values come from evaluate, which answers
// constants, variables and the script's own procedures itself and has emit write the rest as text
// for the CScriptExpressions. A failure is thrown as CScriptFailure and becomes a false return and
// an error report in start or invoke, while the Exit statements travel back as Flow values. Open
// frames and remaining statements are counted per thread, so nested calls and other instances on
// the same thread share the same limits.
[[noreturn]] void fail(int32_t code, std::u16string description, int line) {
    throw CScriptFailure(CScriptError{code, std::move(description), line, {}});
}

// Widens byte by byte, which is right only for ASCII; the callers here pass what snprintf wrote
// for a number.
std::u16string ascii_text(const char* text) {
    std::u16string out;
    for (; *text != 0; ++text)
        out += static_cast<char16_t>(*text);
    return out;
}

std::u16string number_text(long long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    return ascii_text(buffer);
}

// 17 significant digits are enough for a double to be read back as the same value, so 0.1 becomes
// 0.10000000000000001 rather than a rounded form.
std::u16string real_text(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return ascii_text(buffer);
}

// A whole number that a value holds (an integer, or a real without a fraction).
bool whole_number(const CScriptValue& value, int32_t& out) {
    if (value.kind == CScriptValue::Kind::integer) {
        out = value.integer;
        return true;
    }
    // The range is tested before the cast because converting a double outside int32_t is
    // undefined. 3.0 gives 3, while 2.5, an infinity and every text, even "3", give false and
    // leave `out` as it was.
    if (value.kind == CScriptValue::Kind::real && std::isfinite(value.real) &&
        value.real == std::trunc(value.real) && value.real >= INT_MIN && value.real <= INT_MAX) {
        out = static_cast<int32_t>(value.real);
        return true;
    }
    return false;
}

// Only `text` is folded to lower case, so `word` has to be given in lower case.
bool same_ascii_word(std::u16string_view text, const char* word) {
    size_t i = 0;
    for (; word[i] != 0; ++i) {
        if (i >= text.size())
            return false;
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(word[i]))
            return false;
    }
    // The word must cover the whole text: "TRUE" matches "true", but "truex" stops at 4 of 5
    // characters and does not.
    return i == text.size();
}

// Atomic because one budget serves the engines of all threads; what is left of it is counted per
// thread in CThreadRun.
std::atomic<uint64_t> budget_in_force{CScriptEngine::statement_budget};

// What the calls running on this thread share, in every instance: the procedure frames
// open, the calls from outside under way, and the statements left to the outermost of
// them. A call nested in another's tag write (an event script) is bounded together with
// the call below it.
struct CThreadRun {
    int depth = 0;
    int calls_from_outside = 0;
    // Set only when calls_from_outside goes from 0 to 1; a nested call finds the remainder and
    // goes on spending it.
    uint64_t statements_left = 0;
};
thread_local CThreadRun thread_run;

// One procedure frame on the thread's count, taken back however the frame ends: an error
// that unwinds through frames and is caught by a nested call from outside leaves the
// count of the frames still open below it.
class CCallDepth {
public:
    explicit CCallDepth(int line) {
        // The check comes before the increment: a constructor that throws has no destructor run,
        // so a refused frame must not have been counted. With 200 frames open, the next call fails
        // and the count stays at 200.
        if (thread_run.depth >= CScriptEngine::max_call_depth)
            fail(script_error_code::out_of_stack, u"Out of stack space", line);
        ++thread_run.depth;
    }
    ~CCallDepth() { --thread_run.depth; }
    CCallDepth(const CCallDepth&) = delete;
    CCallDepth& operator=(const CCallDepth&) = delete;
};

// Before each statement: the thread's run stops when asked to, or when its budget is
// spent (and stays spent until the outermost call ends, so the calls below a nested one
// end too).
void spend_statement(int line) {
    if (platform::thread_stop_requested())
        fail(script_error_code::stopped, u"The procedure was stopped: the runtime is shutting down",
             line);
    // Tested before the decrement, so the unsigned count cannot wrap below 0. A budget of 3 lets
    // three statements run and fails at the fourth, and every later attempt under the same
    // outermost call fails as well.
    if (thread_run.statements_left == 0)
        fail(script_error_code::statement_budget_spent,
             u"The call ran " + number_text(static_cast<long long>(budget_in_force.load())) +
                 u" statements without ending",
             line);
    --thread_run.statements_left;
}

} // namespace

// A call from outside the engine; the outermost one on the thread starts the budget.
class CScriptEngine::CallFromOutside {
public:
    CallFromOutside() {
        // The old count decides: 0 means that no other call is under way on this thread, and only
        // then is the budget filled. Refilling it for a nested call would let scripts that trigger
        // each other run on without a bound.
        if (thread_run.calls_from_outside++ == 0)
            thread_run.statements_left = budget_in_force.load();
    }
    ~CallFromOutside() { --thread_run.calls_from_outside; }
    CallFromOutside(const CallFromOutside&) = delete;
    CallFromOutside& operator=(const CallFromOutside&) = delete;
};

// A call already under way keeps the count it started with; the new budget applies from the next
// outermost call on each thread.
uint64_t CScriptEngine::set_statement_budget_for_tests(uint64_t budget) {
    return budget_in_force.exchange(budget);
}

std::u16string ScriptValueAsConstant(const CScriptValue& value, std::u16string_view what,
                                     int line) {
    switch (value.kind) {
    case CScriptValue::Kind::empty:
        fail(script_error_code::variable_without_value,
             u"Variable is used before it is given a value: '" + std::u16string(what) + u"'", line);
    case CScriptValue::Kind::integer:
        // The smallest integer is written as a difference because its magnitude, 2147483648, is no
        // int32_t value. Other negative values are put in brackets, so that -5 stands as (-5) and
        // its sign cannot run into an operator in front of it.
        if (value.integer == INT_MIN)
            return u"(-2147483647 - 1)";
        if (value.integer < 0)
            return u"(-" + number_text(-static_cast<long long>(value.integer)) + u")";
        return number_text(value.integer);
    case CScriptValue::Kind::real: {
        if (!std::isfinite(value.real))
            fail(script_error_code::overflow,
                 u"Overflow: '" + std::u16string(what) + u"' is not a finite number", line);
        // The sign is taken off first and put back around the finished text, so -2.0 becomes (-(2
        // / 1)) and -2.5 becomes (-2.5). A negative zero loses its sign and is written as (0 / 1).
        const double magnitude = std::fabs(value.real);
        std::u16string text = magnitude == std::trunc(magnitude) && magnitude <= 2147483648.0
                                  ? u"(" + number_text(static_cast<long long>(magnitude)) + u" / 1)"
                                  : real_text(magnitude);
        return std::signbit(value.real) && magnitude != 0.0 ? u"(-" + text + u")" : text;
    }
    case CScriptValue::Kind::text:
        // The text is placed between double quotes without any escaping, so a quote inside it
        // would end the constant early.
        if (value.text.find(u'"') != std::u16string::npos)
            fail(script_error_code::invalid_call,
                 u"The text of '" + std::u16string(what) +
                     u"' holds a double quote, which an expression cannot take as a constant",
                 line);
        if (value.text.size() > 1025)
            fail(script_error_code::invalid_call,
                 u"The text of '" + std::u16string(what) + u"' is longer than 1025 characters",
                 line);
        return u"\"" + value.text + u"\"";
    }
    return {};
}

// `expressions` is kept as a reference and has to outlive the engine. The parser asks it which
// names are functions, so an unknown name is already a compile error here.
CScriptEngine::CScriptEngine(std::u16string_view source, CScriptExpressions& expressions,
                             ErrorSink on_error)
    : expressions_(expressions), on_error_(std::move(on_error)) {
    try {
        module_ = ParseScript(source, [&expressions](std::u16string_view name) {
            return expressions.is_function(name);
        });
    } catch (const CScriptFailure& failure) {
        compile_error_ = failure.error();
        // An empty module after a compile error means that no procedure is found and invoke
        // returns false without running anything.
        module_ = CScriptModule{};
    }
    // The variables get their slots once and start Empty. The vector is not resized afterwards, so
    // references handed out by variable() stay valid while procedures run.
    module_values_.resize(module_.module_variables.size());
}

bool CScriptEngine::start() {
    if (compile_error_) {
        if (on_error_)
            on_error_(*compile_error_);
        return false;
    }
    try {
        const CallFromOutside call;
        // The top-level frame has no procedure and no locals, so the names in top-level statements
        // have to be resolved as module variables.
        Frame frame;
        run_block(module_.top_level, frame);
        return true;
    } catch (const CScriptFailure& failure) {
        if (on_error_)
            on_error_(failure.error());
        return false;
    }
}

int CScriptEngine::find_procedure(std::u16string_view name) const {
    return module_.find_procedure(name);
}

// The -1 for an unknown number can equal no argument count, which lets invoke reject a bad
// procedure and a wrong count with one comparison.
int CScriptEngine::parameter_count(int procedure) const {
    if (procedure < 0 || procedure >= static_cast<int>(module_.procedures.size()))
        return -1;
    return static_cast<int>(module_.procedures[static_cast<size_t>(procedure)].parameters.size());
}

bool CScriptEngine::invoke(int procedure, std::vector<CScriptValue> arguments,
                           CScriptValue& result) {
    // Cleared first, so a refused or failed call leaves an Empty result instead of the caller's
    // old value. Module variables are not rolled back: what the procedure assigned before it
    // failed stays assigned.
    result = CScriptValue{};
    if (parameter_count(procedure) != static_cast<int>(arguments.size()))
        return false;
    try {
        const CallFromOutside call;
        result = run_procedure(procedure, std::move(arguments),
                               module_.procedures[static_cast<size_t>(procedure)].line);
        return true;
    } catch (const CScriptFailure& failure) {
        if (on_error_)
            on_error_(failure.error());
        return false;
    }
}

// Runs one procedure in a new frame, for invoke and for calls within the script alike. `line` is
// where running out of stack is reported: the calling line within the script, or the procedure's
// own line for a call from outside. The Flow of the body is dropped, since Exit Sub and Exit
// Function have done their work once the body has ended.
CScriptValue CScriptEngine::run_procedure(int procedure, std::vector<CScriptValue> arguments,
                                          int line) {
    const CCallDepth frame_depth(line);
    const CScriptProcedure& target = module_.procedures[static_cast<size_t>(procedure)];
    Frame frame;
    frame.procedure = &target;
    frame.locals.resize(target.locals.size());
    // Parameters take the first local slots in order, and the remaining locals start Empty. There
    // must not be more arguments than locals, as the index is not checked here.
    for (size_t i = 0; i < arguments.size(); ++i)
        frame.locals[i] = std::move(arguments[i]);
    try {
        run_block(target.body, frame);
    } catch (CScriptFailure& failure) {
        // Caught by reference and rethrown with a plain `throw`, so the same error object goes on
        // up with the name added. Each procedure the error leaves does this, the innermost first.
        failure.name_procedure(target.name);
        throw;
    }
    if (target.result_slot >= 0)
        return std::move(frame.locals[static_cast<size_t>(target.result_slot)]);
    return {};
}

// Anything but normal ends the block at once and is handed to the enclosing block, until a For
// loop takes exit_for or the procedure's body ends.
CScriptEngine::Flow CScriptEngine::run_block(const std::vector<CScriptStatement>& block,
                                             Frame& frame) {
    for (const CScriptStatement& statement : block) {
        const Flow flow = run_statement(statement, frame);
        if (flow != Flow::normal)
            return flow;
    }
    return Flow::normal;
}

CScriptEngine::Flow CScriptEngine::run_statement(const CScriptStatement& statement, Frame& frame) {
    spend_statement(statement.line);
    switch (statement.kind) {
    case CScriptStatement::Kind::assign: {
        // The value is complete before the variable is looked up and written. In x = f(), where f
        // itself assigns x, the returned value is the one that remains.
        CScriptValue value = evaluate(*statement.value, frame);
        variable(statement.target->resolved, statement.target->slot, frame) = std::move(value);
        return Flow::normal;
    }
    case CScriptStatement::Kind::assign_tag: {
        // The value is worked out before the tag's name, so a procedure called in the value can
        // still change the variable that serves as the index.
        const CScriptValue value = evaluate(*statement.value, frame);
        const std::u16string name = tag_name(*statement.target, frame);
        if (value.empty())
            fail(script_error_code::variable_without_value,
                 u"The value written to '$" + name + u"' is empty", statement.line);
        std::u16string error;
        if (!expressions_.write_tag(name, value, error))
            fail(script_error_code::invalid_call, error, statement.line);
        return Flow::normal;
    }
    case CScriptStatement::Kind::call:
        if (statement.value->resolved == CScriptNameKind::procedure)
            call_procedure(*statement.value, frame);
        else
            evaluate(*statement.value, frame);
        return Flow::normal;
    case CScriptStatement::Kind::if_block:
        return run_if(statement, frame);
    case CScriptStatement::Kind::for_loop:
        return run_for(statement, frame);
    case CScriptStatement::Kind::exit_sub:
        return Flow::exit_sub;
    case CScriptStatement::Kind::exit_function:
        return Flow::exit_function;
    case CScriptStatement::Kind::exit_for:
        return Flow::exit_for;
    case CScriptStatement::Kind::raise:
        run_raise(statement, frame);
        return Flow::normal;
    }
    return Flow::normal;
}

// conditions[i] belongs to bodies[i]. Evaluation stops at the first true condition, so procedures
// called in later ElseIf conditions do not run.
CScriptEngine::Flow CScriptEngine::run_if(const CScriptStatement& statement, Frame& frame) {
    for (size_t i = 0; i < statement.conditions.size(); ++i)
        if (truth(evaluate(*statement.conditions[i], frame), statement.conditions[i]->line))
            return run_block(statement.bodies[i], frame);
    if (statement.has_else)
        return run_block(statement.else_body, frame);
    return Flow::normal;
}

// Start, end and step are worked out once, before the loop variable is written, so assigning to
// variables used in the bounds does not move them during the loop. An Empty bound counts as 0 and
// a missing step as 1.
CScriptEngine::Flow CScriptEngine::run_for(const CScriptStatement& statement, Frame& frame) {
    const int line = statement.line;
    auto number = [&](const CScriptValue& value, const char16_t* what) {
        if (value.empty())
            return CScriptValue::from_integer(0);
        if (value.kind != CScriptValue::Kind::integer && value.kind != CScriptValue::Kind::real)
            fail(script_error_code::type_mismatch,
                 std::u16string(u"Type mismatch: the ") + what + u" of 'For' is not a number",
                 line);
        return value;
    };
    const CScriptValue start = number(evaluate(*statement.start, frame), u"start");
    const CScriptValue end = number(evaluate(*statement.end, frame), u"end");
    const CScriptValue step = statement.step ? number(evaluate(*statement.step, frame), u"step")
                                             : CScriptValue::from_integer(1);
    // Counting stays in integers only if all three are integers. With a step of 0.5 the counter
    // becomes a real from the second turn on.
    const bool whole = start.kind == CScriptValue::Kind::integer &&
                       end.kind == CScriptValue::Kind::integer &&
                       step.kind == CScriptValue::Kind::integer;
    auto as_real = [](const CScriptValue& value) {
        return value.kind == CScriptValue::Kind::integer ? static_cast<double>(value.integer)
                                                         : value.real;
    };
    const double end_value = as_real(end);
    const double step_value = as_real(step);
    CScriptValue& counter = variable(statement.target->resolved, statement.target->slot, frame);
    counter = start;
    for (;;) {
        // Each test of the bound costs a statement, so even a loop with an empty body or a step of
        // 0 comes to an end. For i = 1 To 3 with one simple statement inside spends 8: one for the
        // For itself, four tests (1, 2, 3 and the 4 that ends it) and three for the body.
        spend_statement(line);
        // The body may assign to the loop variable, so its kind and value are examined anew on
        // each turn.
        CScriptValue& current = variable(statement.target->resolved, statement.target->slot, frame);
        if (current.kind != CScriptValue::Kind::integer && current.kind != CScriptValue::Kind::real)
            fail(script_error_code::type_mismatch,
                 u"Type mismatch: the loop variable '" + statement.target->name +
                     u"' is not a number",
                 line);
        const double value = as_real(current);
        // The sign of the step picks the direction, and a step of 0 counts as upward. A start
        // already past the end runs no turn, and a loop that ends here leaves the variable past
        // the end: 4 after 1 To 3.
        if (step_value >= 0 ? value > end_value : value < end_value)
            return Flow::normal;
        const Flow flow = run_block(statement.body, frame);
        if (flow == Flow::exit_for)
            return Flow::normal;
        if (flow != Flow::normal)
            return flow;
        CScriptValue& next = variable(statement.target->resolved, statement.target->slot, frame);
        if (whole && next.kind == CScriptValue::Kind::integer) {
            // Added in 64 bits, where two int32_t values cannot overflow, so leaving the 32-bit
            // range is found and reported instead of wrapping round.
            const long long sum = static_cast<long long>(next.integer) + step.integer;
            if (sum > INT_MAX || sum < INT_MIN)
                fail(script_error_code::overflow,
                     u"Overflow in the loop variable '" + statement.target->name + u"'", line);
            next = CScriptValue::from_integer(static_cast<int32_t>(sum));
        } else if (next.kind == CScriptValue::Kind::integer ||
                   next.kind == CScriptValue::Kind::real) {
            next = CScriptValue::from_real(as_real(next) + step_value);
        } else {
            fail(script_error_code::type_mismatch,
                 u"Type mismatch: the loop variable '" + statement.target->name +
                     u"' is not a number",
                 line);
        }
    }
}

// Evaluates all the arguments and then throws in every case, so control does not return to
// run_statement. The first value is the error number, which must be whole and not 0, and the third
// the description; the second is evaluated but not used.
void CScriptEngine::run_raise(const CScriptStatement& statement, Frame& frame) {
    std::vector<CScriptValue> values;
    for (const auto& argument : statement.arguments)
        values.push_back(evaluate(*argument, frame));
    int32_t number = 0;
    if (!whole_number(values[0], number) || number == 0)
        fail(script_error_code::invalid_call, u"Invalid procedure call or argument: 'Err.Raise'",
             statement.line);
    std::u16string description = u"Unknown runtime error";
    if (values.size() > 2) {
        if (values[2].kind != CScriptValue::Kind::text)
            fail(script_error_code::type_mismatch,
                 u"Type mismatch: the description of 'Err.Raise' is not a text", statement.line);
        description = values[2].text;
    }
    fail(number, description, statement.line);
}

CScriptValue CScriptEngine::call_procedure(const CScriptExpression& call, Frame& frame) {
    std::vector<CScriptValue> arguments;
    // Arguments are evaluated from left to right in the caller's frame, before the new frame is
    // counted. In f(f(1)) the inner call has therefore ended before the outer one opens, and the
    // two do not add to the depth.
    for (const auto& operand : call.operands)
        arguments.push_back(evaluate(*operand, frame));
    return run_procedure(call.slot, std::move(arguments), call.line);
}

// Every kind other than local is taken as a module variable, and the slot is not checked, so
// callers must pass a name the parser has resolved.
CScriptValue& CScriptEngine::variable(CScriptNameKind kind, int slot, Frame& frame) {
    if (kind == CScriptNameKind::local)
        return frame.locals[static_cast<size_t>(slot)];
    return module_values_[static_cast<size_t>(slot)];
}

const CScriptValue& CScriptEngine::read_variable(CScriptNameKind kind, int slot,
                                                 std::u16string_view name, int line, Frame& frame) {
    const CScriptValue& value = variable(kind, slot, frame);
    if (!value.empty())
        return value;
    // Declared variables hold the lower slots. If first_undeclared_local is 3, slots 0 to 2 may be
    // read as Empty, while slot 3 fails until it has been assigned.
    const bool declared = kind == CScriptNameKind::local
                              ? slot < frame.procedure->first_undeclared_local
                              : slot < module_.first_undeclared_module_variable;
    if (!declared)
        fail(script_error_code::variable_without_value,
             u"Variable is used before it is given a value: '" + std::u16string(name) + u"'", line);
    return value;
}

bool CScriptEngine::truth(const CScriptValue& value, int line) const {
    switch (value.kind) {
    case CScriptValue::Kind::empty:
        return false;
    case CScriptValue::Kind::integer:
        return value.integer != 0;
    case CScriptValue::Kind::real:
        return value.real != 0.0;
    case CScriptValue::Kind::text: {
        if (same_ascii_word(value.text, "true"))
            return true;
        if (same_ascii_word(value.text, "false"))
            return false;
        std::string ascii;
        // Copying stops at the first character that is not ASCII; the copy is then shorter than
        // the text, and the size comparison below rejects it.
        for (char16_t c : value.text) {
            if (c > 127)
                break;
            ascii += static_cast<char>(c);
        }
        char* end = nullptr;
        const double number = std::strtod(ascii.c_str(), &end);
        // The number must take up the whole text: "0.0" is false and "2" is true, while "2x" and
        // an empty text are type mismatches.
        if (!ascii.empty() && ascii.size() == value.text.size() && end != nullptr && *end == 0)
            return number != 0.0;
        fail(script_error_code::type_mismatch,
             u"Type mismatch: the text \"" + value.text + u"\" is no truth value", line);
    }
    }
    return false;
}

// Constants, variables and script procedures are answered directly, which saves a trip through the
// expression language and also keeps values it cannot take: a text holding a double quote can be
// assigned from one variable to another, and an Empty stays Empty. The rest is written out by emit
// and evaluated as one text.
CScriptValue CScriptEngine::evaluate(const CScriptExpression& expression, Frame& frame) {
    switch (expression.kind) {
    case CScriptExpression::Kind::literal:
        return expression.literal;
    case CScriptExpression::Kind::name:
        return read_variable(expression.resolved, expression.slot, expression.name, expression.line,
                             frame);
    case CScriptExpression::Kind::call:
        if (expression.resolved == CScriptNameKind::procedure)
            return call_procedure(expression, frame);
        break;
    default:
        break;
    }
    std::u16string text;
    emit(expression, frame, false, text);
    CScriptValue value;
    std::u16string error;
    if (!expressions_.evaluate(text, value, error))
        fail(script_error_code::expression_failed, error, expression.line);
    return value;
}

std::u16string CScriptEngine::tag_name(const CScriptExpression& tag, Frame& frame) {
    if (!tag.tag_has_index)
        return tag.tag_head;
    std::u16string index = tag.tag_index;
    if (tag.index_kind != CScriptNameKind::unresolved) {
        const CScriptValue& value =
            read_variable(tag.index_kind, tag.index_slot, tag.tag_index, tag.line, frame);
        int32_t number = 0;
        // An Empty index leaves `number` at 0. A real such as 3.0 is accepted, so head A, index
        // 3.0 and tail .B give A[3].B. No range is checked here.
        if (!value.empty() && !whole_number(value, number))
            fail(script_error_code::type_mismatch,
                 u"The index '" + tag.tag_index + u"' of '$" + tag.tag_head +
                     u"' is not a whole number",
                 tag.line);
        index = number_text(number);
    }
    return tag.tag_head + u"[" + index + u"]" + tag.tag_tail;
}

// Whether the expression is a text as it stands: a text constant or a variable that
// holds a text (what an Empty beside it is compared with or added to).
bool CScriptEngine::holds_text(const CScriptExpression& expression, Frame& frame) {
    if (expression.kind == CScriptExpression::Kind::literal)
        return expression.literal.kind == CScriptValue::Kind::text;
    // Looks at the variable directly rather than through read_variable, so a variable without a
    // value does not fail at this point; it does when emit writes it.
    return expression.kind == CScriptExpression::Kind::name &&
           variable(expression.resolved, expression.slot, frame).kind == CScriptValue::Kind::text;
}

// Appends to `out` while walking the tree. Script procedures run during this walk, at the place
// where their result is written, so by the time the text is evaluated it holds only their values.
// `empty_as_text` affects a name or a procedure call directly; nested operators decide it anew for
// their own operands.
void CScriptEngine::emit(const CScriptExpression& expression, Frame& frame, bool empty_as_text,
                         std::u16string& out) {
    auto value_constant = [&](const CScriptValue& value, std::u16string_view what) {
        if (value.empty())
            out += empty_as_text ? u"\"\"" : u"0";
        else
            out += ScriptValueAsConstant(value, what, expression.line);
    };
    switch (expression.kind) {
    case CScriptExpression::Kind::literal:
        out += ScriptValueAsConstant(expression.literal, u"constant", expression.line);
        return;
    case CScriptExpression::Kind::name:
        value_constant(read_variable(expression.resolved, expression.slot, expression.name,
                                     expression.line, frame),
                       expression.name);
        return;
    case CScriptExpression::Kind::tag:
        out += u"$" + tag_name(expression, frame);
        return;
    case CScriptExpression::Kind::call:
        if (expression.resolved == CScriptNameKind::procedure) {
            value_constant(call_procedure(expression, frame), expression.name);
            return;
        }
        out += expression.name + u"(";
        for (size_t i = 0; i < expression.operands.size(); ++i) {
            if (i > 0)
                out += u", ";
            emit(*expression.operands[i], frame, false, out);
        }
        out += u")";
        return;
    case CScriptExpression::Kind::unary:
        // The brackets around each operator carry the tree's grouping into the text, so the result
        // does not depend on the precedence rules of the expression language.
        out += expression.op == u"NOT" ? u"(NOT " : u"(-";
        emit(*expression.operands[0], frame, false, out);
        out += u")";
        return;
    case CScriptExpression::Kind::binary: {
        // "&" joins texts; "+" of the expression language joins as soon as one side is
        // a text, so an empty text in front makes both sides text. An Empty is "" where
        // it is joined, or added to or compared with a text, and 0 elsewhere.
        const std::u16string& op = expression.op;
        const bool joins = op == u"&";
        const bool beside_text = op == u"+" || op == u"=" || op == u"<>" || op == u"<" ||
                                 op == u">" || op == u"<=" || op == u">=";
        const CScriptExpression& left = *expression.operands[0];
        const CScriptExpression& right = *expression.operands[1];
        // Each side is decided by the other one. With x Empty, x = "on" is written as ("" = "on"),
        // but x = 5 as (0 = 5).
        const bool left_as_text = joins || (beside_text && holds_text(right, frame));
        const bool right_as_text = joins || (beside_text && holds_text(left, frame));
        // With a = 1 and b = 2, a & b becomes ("" + 1 + 2): the leading empty text turns the first
        // + into a join, and its text result does the same for the second, giving 12 and not 3.
        out += joins ? u"(\"\" + " : u"(";
        emit(left, frame, left_as_text, out);
        out += joins ? u" + " : u" " + op + u" ";
        emit(right, frame, right_as_text, out);
        out += u")";
        return;
    }
    }
}
