// The expression executor (see expression_executor.h).
#include "script/expression_executor.h"

#include "alarms/event_seams.h"
#include "builtins/builtin_seams.h"
#include "foundation/record_pools.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/text.h"
#include "script/expression_tokens.h"
#include "script/math_conversions.h"
#include "script/script_runtime.h"
#include "tags/mneumonic_value.h"
#include "tags/screen_list.h"
#include "tags/tag_read.h"
#include "tags/tag_write_seams.h"
#include "tags/var_reference.h"
#include "tags/watch_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr uint16_t good_quality = 192;

// The values of one execution. Records come from the value pool; a record popped during
// the run is kept for the next push, and every record goes back to the pool when the
// execution ends, however it ends.
class CValueStack {
public:
    CValueStack() : pool_(RecordPools().math_value_pool) {}
    CValueStack(const CValueStack&) = delete;
    CValueStack& operator=(const CValueStack&) = delete;
    ~CValueStack() {
        for (int i = 0; i < count_; ++i)
            pool_.Free(values_[i]);
        for (int i = 0; i < spare_count_; ++i)
            pool_.Free(spare_[i]);
    }

    int count() const { return count_; }
    bool full() const { return count_ >= execution_stack_limit; }
    CMathValue* top() const { return values_[count_ - 1]; }
    CMathValue* at(int i) const { return values_[i]; }
    // The n values on top, deepest first.
    CMathValue** top_n(int n) { return values_ + (count_ - n); }

    // A fresh record: good quality, no FOR state; type and payload are the caller's.
    CMathValue* make() {
        CMathValue* value = spare_count_ > 0 ? spare_[--spare_count_] : pool_.Alloc();
        value->quality = good_quality;
        value->first_pass = 0;
        value->loop_ended = 0;
        value->loop_variable = CVar{};
        return value;
    }
    void push(CMathValue* value) { values_[count_++] = value; }
    // Drops the n values on top (kept for reuse).
    void drop(int n) {
        for (int i = 0; i < n; ++i)
            release(values_[--count_]);
    }
    void drop_all() { drop(count_); }
    // Drops every value but the bottom one.
    void keep_bottom() { drop(count_ - 1); }

private:
    void release(CMathValue* value) {
        if (spare_count_ < spare_limit)
            spare_[spare_count_++] = value;
        else
            pool_.Free(value);
    }

    // A call's result is made while its arguments are still on the stack.
    static constexpr int spare_limit = execution_stack_limit + 2;
    CMyBaseSharedObjects<CMathValue>& pool_;
    CMathValue* values_[execution_stack_limit];
    int count_ = 0;
    CMathValue* spare_[spare_limit];
    int spare_count_ = 0;
};

bool is_integer(const CMathValue& value) {
    return value.type == 1 || value.type == 0;
}

int32_t wrap(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// A real as "%f" writes it (six decimals) and wcstod reads it back.
double six_decimals(double value) {
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc())
        return value;
    double read = 0.0;
    const auto parsed = std::from_chars(text, written.ptr, read);
    return parsed.ec == std::errc() ? read : value;
}

int compare_values(const CMathValue& left, const CMathValue& right) {
    if (left.type == 3 || right.type == 3) {
        char16_t a[math_text_capacity];
        char16_t b[math_text_capacity];
        const int a_length = MathText(left, a);
        const int b_length = MathText(right, b);
        const int order =
            platform::compare_ignoring_case(std::u16string_view(a, static_cast<size_t>(a_length)),
                                            std::u16string_view(b, static_cast<size_t>(b_length)));
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    if (is_integer(left) && is_integer(right)) {
        const int32_t a = left.payload.integer;
        const int32_t b = right.payload.integer;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const double a = six_decimals(MathReal(left));
    const double b = six_decimals(MathReal(right));
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    // Unordered (NaN) compares as neither less, greater nor equal.
    return a == b ? 0 : 2;
}

bool truth(const CMathValue& value, bool as_integer) {
    return as_integer ? MathInteger(value) != 0 : MathReal(value) != 0.0;
}

void add(CMathValue& result, const CMathValue& left, const CMathValue& right) {
    if (left.type == 3 || right.type == 3) {
        char16_t text[2 * math_text_capacity];
        const int left_length = MathText(left, text);
        const int right_length = MathText(right, text + left_length);
        SetMathText(result,
                    std::u16string_view(text, static_cast<size_t>(left_length + right_length)));
    } else if (is_integer(left) && is_integer(right)) {
        SetMathInteger(result, wrap(int64_t{left.payload.integer} + right.payload.integer));
    } else {
        SetMathReal(result, MathReal(left) + MathReal(right));
    }
}

void apply_operator(int operation, CMathValue& result, CMathValue** arguments, int count,
                    const CExecutionPlace& place) {
    const bool unary = operation == OpNegate || operation == OpNot || operation == OpComplement;
    if (count < (unary ? 1 : 2)) {
        SetMathNoValue(result);
        result.quality = 0;
        return;
    }
    const CMathValue& left = *arguments[0];
    const CMathValue& right = unary ? left : *arguments[1];
    const bool integers = is_integer(left) && is_integer(right);
    switch (operation) {
    case OpNegate:
        if (is_integer(left))
            SetMathInteger(result, wrap(-int64_t{left.payload.integer}));
        else
            SetMathReal(result, -MathReal(left));
        break;
    case OpNot:
        SetMathInteger(result,
                       is_integer(left) ? left.payload.integer == 0 : MathReal(left) == 0.0);
        break;
    case OpComplement:
        SetMathInteger(result, ~MathInteger(left));
        break;
    case OpAdd:
        add(result, left, right);
        break;
    case OpSubtract:
        if (integers)
            SetMathInteger(result, wrap(int64_t{left.payload.integer} - right.payload.integer));
        else
            SetMathReal(result, MathReal(left) - MathReal(right));
        break;
    case OpMultiply:
        if (integers)
            SetMathInteger(result, wrap(int64_t{left.payload.integer} * right.payload.integer));
        else
            SetMathReal(result, MathReal(left) * MathReal(right));
        break;
    case OpDivide: {
        const double divisor = MathReal(right);
        if (divisor == 0.0) {
            ReportDivisionByZero(place);
            SetMathReal(result, 0.0);
            result.quality = 0;
        } else {
            SetMathReal(result, MathReal(left) / divisor);
        }
        break;
    }
    case OpBitAnd:
        SetMathInteger(result, MathInteger(left) & MathInteger(right));
        break;
    case OpBitOr:
        SetMathInteger(result, MathInteger(left) | MathInteger(right));
        break;
    case OpBitXor:
        SetMathInteger(result, MathInteger(left) ^ MathInteger(right));
        break;
    case OpShiftRight:
        SetMathInteger(result, static_cast<int32_t>(static_cast<uint32_t>(MathInteger(left)) >>
                                                    (MathInteger(right) & 31)));
        break;
    case OpShiftLeft:
        SetMathInteger(result, static_cast<int32_t>(static_cast<uint32_t>(MathInteger(left))
                                                    << (MathInteger(right) & 31)));
        break;
    case OpAnd:
        SetMathInteger(result, truth(left, integers) && truth(right, integers));
        break;
    case OpOr:
        SetMathInteger(result, truth(left, integers) || truth(right, integers));
        break;
    case OpXor:
        SetMathInteger(result, truth(left, integers) != truth(right, integers));
        break;
    default: {
        const int order = compare_values(left, right);
        bool holds = false;
        switch (operation) {
        case OpEqual:
            holds = order == 0;
            break;
        case OpNotEqual:
            holds = order != 0;
            break;
        case OpLess:
            holds = order == -1;
            break;
        case OpGreater:
            holds = order == 1;
            break;
        case OpLessOrEqual:
            holds = order == -1 || order == 0;
            break;
        case OpGreaterOrEqual:
            holds = order == 1 || order == 0;
            break;
        default:
            break;
        }
        SetMathInteger(result, holds ? 1 : 0);
        break;
    }
    }
}

// The operation of an operator token, 0 for a code that is none.
int operation_of_token(int code) {
    switch (code) {
    case TokNegate:
        return OpNegate;
    case TokGreaterOrEqual:
        return OpGreaterOrEqual;
    case TokLessOrEqual:
        return OpLessOrEqual;
    case TokNotEqual:
        return OpNotEqual;
    case TokNot:
        return OpNot;
    case TokAnd:
        return OpAnd;
    case TokOr:
        return OpOr;
    case TokXor:
        return OpXor;
    case TokMultiply:
        return OpMultiply;
    case TokDivide:
        return OpDivide;
    case TokAdd:
        return OpAdd;
    case TokSubtract:
        return OpSubtract;
    case TokBitAnd:
        return OpBitAnd;
    case TokBitOr:
        return OpBitOr;
    case TokBitXor:
        return OpBitXor;
    case TokGreater:
        return OpGreater;
    case TokLess:
        return OpLess;
    case TokEqual:
        return OpEqual;
    case TokShiftRight:
        return OpShiftRight;
    case TokShiftLeft:
        return OpShiftLeft;
    case TokComplement:
        return OpComplement;
    default:
        return 0;
    }
}

void refuse_call(CMathValue& result, std::u16string_view function_name) {
    std::u16string message = platform::Format(
        u"Script error, invalid number of parameters specified for function: %s", function_name);
    if (message.size() > 128)
        message.resize(128);
    RuntimeTrace(message);
    SetMathText(result, u"");
    result.quality = 0;
}

// Reads one tag element into the value; RuntimeLock is held for the one step.
void read_tag(const CVar& var, CMathValue& value, CCriticalSection& runtime_lock) {
    uint16_t quality = 0;
    CSingleLock hold(runtime_lock);
    switch (ElementType(var)) {
    case 0:
    case 1:
        SetMathInteger(value, ReadIntValue(var, &quality, nullptr, read_normal));
        break;
    case 2:
        SetMathReal(value, ReadDoubleValue(var, &quality, nullptr, read_normal));
        break;
    default:
        value.type = 3;
        ReadStringValue(var, value.payload.text, math_text_capacity, &quality, nullptr,
                        read_normal);
        break;
    }
    value.quality = quality;
}

int changed_test(const CVar& var) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CVoxDatabase* database = OpenTagDatabase();
    return database != nullptr ? WatchChanged(var, *database) : 0;
}

bool find_mnemonic(const std::u16string& name, const char16_t* screen, CMneumonicValue& value) {
    if (screen == nullptr)
        return false;
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    return FindMneumonicValue(name, screen, value);
}

// One walk over the tokens of a block.
class CExpressionWalk {
public:
    CExpressionWalk(const uint8_t* block, int size, int available, CMathValue& result,
                    const CExecutionPlace& place)
        : reader_(block, std::min(size, std::max(available, expression_header_size))), size_(size),
          result_(result), place_(place), runtime_lock_(GetVoxtaneApp().RuntimeLock) {
        active_[0] = true;
    }

    void run() {
        walk();
        finish();
    }

private:
    void walk() {
        while (reader_.position() < size_) {
            if (stack_.full() || level_ >= execution_stack_limit)
                return;
            const int code_position = reader_.position();
            int16_t code = 0;
            if (!reader_.read_int16(code) || !step(code)) {
                invalid_token(code, code_position);
                return;
            }
            if (stopped_)
                return;
        }
    }

    // Handles one token; false when the stream is corrupt at it.
    bool step(int16_t code) {
        switch (code) {
        case TokTag:
            return tag_token();
        case TokInteger: {
            int32_t constant = 0;
            if (!reader_.read_int32(constant))
                return false;
            CMathValue* value = stack_.make();
            SetMathInteger(*value, constant);
            stack_.push(value);
            return true;
        }
        case TokReal: {
            double constant = 0.0;
            if (!reader_.read_double(constant))
                return false;
            CMathValue* value = stack_.make();
            SetMathReal(*value, constant);
            stack_.push(value);
            return true;
        }
        case TokText: {
            CMathValue* value = stack_.make();
            value->type = 3;
            stack_.push(value);
            return read_string_form_into(reader_, value->payload.text, math_text_max) >= 0;
        }
        case TokLabelledConstant:
            return labelled_constant();
        case TokMnemonic:
            return mnemonic_token();
        case TokTagWithMnemonicIndex:
            return tag_with_mnemonic_index();
        case TokFor:
            return true;
        case TokIfCondition: {
            if (stack_.count() < 1)
                return false;
            if (level_ + 1 >= execution_stack_limit) {
                stopped_ = true;
                return true;
            }
            const bool condition = MathReal(*stack_.top()) != 0.0;
            active_[level_ + 1] = condition && active_[level_];
            ++level_;
            return true;
        }
        case TokIfThen: {
            if (level_ == 0)
                return false;
            int16_t next = 0;
            if (reader_.peek_int16(next) && next == TokCallBase) {
                active_[level_] = true;
                --level_;
            } else {
                active_[level_] = !active_[level_] && active_[level_ - 1];
            }
            return true;
        }
        case TokIfElse:
            if (level_ == 0)
                return false;
            active_[level_] = false;
            --level_;
            return true;
        case TokForStep:
            return call(OpForStep);
        default:
            break;
        }
        if (code >= TokCallBase)
            return call(code - TokCallBase);
        const int operation = operation_of_token(code);
        if (operation == 0)
            return false;
        const int arity =
            operation == OpNegate || operation == OpNot || operation == OpComplement ? 1 : 2;
        return evaluate(operation, arity);
    }

    bool tag_token() {
        CVar var{};
        if (!reader_.read_var(var))
            return false;
        CMathValue* value = stack_.make();
        stack_.push(value);
        int16_t next = 0;
        if (reader_.peek_int16(next) && next == TokChanged) {
            reader_.skip(2);
            SetMathInteger(*value, changed_test(var));
        } else {
            read_tag(var, *value, runtime_lock_);
        }
        return true;
    }

    bool labelled_constant() {
        char16_t text[math_text_capacity];
        const int length = read_string_form_into(reader_, text, math_text_max);
        if (length < 0)
            return false;
        CMathValue* value = stack_.make();
        stack_.push(value);
        const std::u16string_view whole(text, static_cast<size_t>(length));
        const size_t colon = whole.find(u':');
        if (colon == std::u16string_view::npos) {
            SetMathReal(*value, 0.0);
            return true;
        }
        const size_t open = whole.find(u'"', colon + 1);
        const size_t close = open == std::u16string_view::npos ? open : whole.find(u'"', open + 1);
        if (close != std::u16string_view::npos)
            SetMathText(*value, whole.substr(open + 1, close - open - 1));
        else
            SetMathReal(*value, platform::text_to_double(whole.substr(colon + 1)));
        return true;
    }

    bool mnemonic_token() {
        std::u16string name;
        bool wide = true;
        int16_t kind = 0;
        if (!read_name_string(reader_, name, wide) || !reader_.read_int16(kind))
            return false;
        CMneumonicValue fallback;
        fallback.kind = kind;
        if (kind == CMneumonicValue::kind_tag) {
            if (!reader_.read_var(fallback.var))
                return false;
        } else if (kind == CMneumonicValue::kind_text) {
            int32_t count = 0;
            std::u16string text;
            if (!reader_.read_int32(count) || !read_counted_chars(reader_, count, wide, text))
                return false;
            fallback.text = text.c_str();
        } else {
            if (!reader_.read_double(fallback.number))
                return false;
        }
        CMathValue* value = stack_.make();
        stack_.push(value);
        CMneumonicValue found;
        const bool on_screen = find_mnemonic(name, place_.screen, found);
        const CMneumonicValue& mnemonic = on_screen ? found : fallback;
        switch (mnemonic.kind) {
        case CMneumonicValue::kind_tag: {
            CVar var = fallback.kind == CMneumonicValue::kind_tag ? fallback.var : CVar{};
            if (on_screen)
                ReplaceVarFromAnotherVar(var, mnemonic.var, mnemonic.array_flag != 0);
            read_tag(var, *value, runtime_lock_);
            break;
        }
        case CMneumonicValue::kind_text:
            SetMathText(*value,
                        std::u16string_view(mnemonic.text.GetString(),
                                            static_cast<size_t>(mnemonic.text.GetLength())));
            break;
        default:
            SetMathReal(*value, mnemonic.number);
            break;
        }
        return true;
    }

    bool tag_with_mnemonic_index() {
        CVar var{};
        std::u16string name;
        bool wide = true;
        if (!reader_.read_var(var) || !read_name_string(reader_, name, wide))
            return false;
        CMneumonicValue mnemonic;
        if (find_mnemonic(name, place_.screen, mnemonic)) {
            int32_t index = 0;
            if (mnemonic.kind == CMneumonicValue::kind_tag) {
                CSingleLock hold(GetVoxtaneApp().RuntimeLock);
                uint16_t quality = 0;
                index = ReadIntValue(mnemonic.var, &quality, nullptr, read_normal);
            } else if (mnemonic.kind == CMneumonicValue::kind_text) {
                index = platform::real_to_int32(platform::text_to_double(std::u16string_view(
                    mnemonic.text.GetString(), static_cast<size_t>(mnemonic.text.GetLength()))));
            } else {
                index = platform::real_to_int32(mnemonic.number);
            }
            // A literal index is stored negated; a negative one would read as the
            // number of an index tag, so it is taken as 0.
            var.index = static_cast<int16_t>(-std::clamp(index, 0, 32767));
        }
        CMathValue* value = stack_.make();
        stack_.push(value);
        read_tag(var, *value, runtime_lock_);
        return true;
    }

    // An operator on the `arity` values on top.
    bool evaluate(int operation, int arity) {
        if (stack_.count() < arity)
            return false;
        CMathValue** arguments = stack_.top_n(arity);
        CMathValue* result = stack_.make();
        result->type = -1;
        result->payload.integer = 0;
        EvaluateOperation(operation, *result, arguments, arity, !active_[level_], place_);
        for (int i = 0; i < arity; ++i)
            if (!IsGoodQuality(arguments[i]->quality))
                result->quality = 0;
        stack_.drop(arity);
        stack_.push(result);
        return true;
    }

    bool call(int operation) {
        int16_t count = 0;
        if (!reader_.read_int16(count) || count < 0 || count > stack_.count())
            return false;
        CMathValue** arguments = stack_.top_n(count);
        CMathValue* result = stack_.make();
        result->type = -1;
        result->payload.integer = 0;
        if (operation == OpForStep) {
            result->first_pass = result_.first_pass;
            result->loop_variable = result_.loop_variable;
        }
        EvaluateOperation(operation, *result, arguments, count, !active_[level_], place_);
        for (int i = 0; i < count; ++i)
            if (!IsGoodQuality(arguments[i]->quality))
                result->quality = 0;
        stack_.drop(count);
        stack_.push(result);
        return true;
    }

    // A token the executor does not know, or one whose operands do not fit the block:
    // nothing of the stack is kept and the walk ends one byte past the end.
    void invalid_token(int16_t code, int code_position) {
        RuntimeTrace(platform::Format(u"VOXAPI.DLL: Invalid token = %d, pos = %d", code,
                                      code_position + 2 - expression_header_size));
        stack_.drop_all();
        off_end_ = true;
    }

    void finish() {
        const int token_area = size_ - expression_header_size;
        const int position = off_end_ ? token_area + 1 : reader_.token_position();
        bool error = false;
        if (position != token_area) {
            RuntimeTrace(platform::Format(
                u"Execution error: pos = %d, nExpSize = %d, Group = %d, Item = %d, Task = %d.\n",
                position, token_area, place_.group, place_.item, place_.task));
            error = true;
        }
        if (stack_.count() == 0) {
            RuntimeTrace(u"Math::Execution error, stack has no elements");
            ClearMathValue(result_);
            return;
        }
        if (stack_.count() >= execution_stack_limit) {
            RuntimeTrace(platform::Format(u"Math::Execution error, stack has more than %d elements",
                                          execution_stack_limit));
            error = true;
        } else if (stack_.count() > 1) {
            RuntimeTrace(u"Math::Execution error, stack has more than 1 element");
            error = true;
        }
        stack_.keep_bottom();
        CopyMathValue(result_, *stack_.at(0));
        if (error)
            result_.quality = 0;
    }

    CExpressionReader reader_;
    int size_;
    CMathValue& result_;
    const CExecutionPlace& place_;
    CCriticalSection& runtime_lock_;
    CValueStack stack_;
    bool active_[execution_stack_limit] = {};
    int level_ = 0;
    bool stopped_ = false;
    bool off_end_ = false;
};

} // namespace

void ExecuteExpression(const uint8_t* block, int available, CMathValue& result,
                       const CExecutionPlace& place) {
    const int size = expression_block_size(block, available);
    if (block == nullptr || size == expression_header_size) {
        ClearMathValue(result);
        return;
    }
    CExpressionWalk walk(block, size, available, result, place);
    walk.run();
}

void EvaluateOperation(int operation, CMathValue& result, CMathValue** arguments, int count,
                       bool untaken, const CExecutionPlace& place) {
    if (untaken) {
        SetMathInteger(result, 0);
        return;
    }
    if (operation + 1 < 0) {
        result.quality = 0;
        return;
    }
    // The operators lie beyond every catalogue number: no look-up, no lock.
    if (operation >= OpNegate && operation <= OpComplement &&
        operation + 1 > builtin_handler_count) {
        apply_operator(operation, result, arguments, count, place);
        return;
    }
    BuiltinHandler handler = nullptr;
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        const FunctionCatalogue& catalogue = ScriptRuntime().m_catalogue;
        if (operation + 1 <= catalogue.count()) {
            if (operation == OpForStep) {
                if (count != 3) {
                    refuse_call(result, u"FOR");
                    return;
                }
            } else if (catalogue.name(operation).empty()) {
                RuntimeTrace(
                    platform::Format(u"Script error, invalid function number: %d", operation));
                SetMathNoValue(result);
                result.quality = 0;
                return;
            } else if (!catalogue.executor_admits(operation, count)) {
                refuse_call(result, catalogue.name(operation));
                return;
            }
            handler = BuiltinHandlerTable[operation + 1];
            if (handler == nullptr) {
                SetMathNoValue(result);
                result.quality = 0;
                return;
            }
        }
    }
    if (handler != nullptr) {
        handler(&result, count, arguments);
        return;
    }
    if (operation >= OpNegate && operation <= OpComplement) {
        apply_operator(operation, result, arguments, count, place);
        return;
    }
    // A number beyond the catalogue that is no operator: no value.
    SetMathNoValue(result);
    result.quality = 0;
}

std::u16string DivisionByZeroMessage(const CExecutionPlace& place) {
    std::u16string task_name;
    if (place.task >= 0 && place.task < 64) {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        task_name = TaskSlotName(place.task);
    }
    if (task_name.empty())
        return u"Division by zero";
    if (place.screen != nullptr && place.screen[0] != 0) {
        const char16_t* screen = place.screen;
        switch (place.item) {
        case -1:
            return platform::Format(u"%s: %s (Division by zero)", task_name, screen);
        case -2:
            return platform::Format(u"%s: %s, Screen Logics - Open (Division by zero)", task_name,
                                    screen);
        case -3:
            return platform::Format(u"%s: %s, Screen Logics - While Open (Division by zero)",
                                    task_name, screen);
        case -4:
            return platform::Format(u"%s: %s, Screen Logics - Close (Division by zero)", task_name,
                                    screen);
        default:
            return platform::Format(u"%s: %s, Object (Division by zero)", task_name, screen);
        }
    }
    if (place.group < 0)
        return platform::Format(u"%s:(Division by zero)", task_name);
    if (place.item < 0)
        return platform::Format(u"%s: Group %d, Header (Division by zero)", task_name,
                                place.group + 1);
    return platform::Format(u"%s: Group %d, Line %d (Division by zero)", task_name, place.group + 1,
                            place.item + 1);
}

void ReportDivisionByZero(const CExecutionPlace& place) {
    const std::u16string message = DivisionByZeroMessage(place);
    if (EVIsEnabledEventLogger() != 0 && EVIsEnabledEventType(6) != 0)
        EVGenerateGeneralEvent(6, message);
    RuntimeTrace(message);
}
