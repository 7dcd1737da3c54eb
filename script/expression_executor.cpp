// The expression executor (see expression_executor.h).
#include "script/expression_executor.h"

#include "alarms/event_seams.h"
#include "builtins/builtin_seams.h"
#include "foundation/record_pools.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/text.h"
#include "script/expression_plans.h"
#include "script/expression_tokens.h"
#include "script/math_conversions.h"
#include "script/mnemonic_token.h"
#include "script/number_operators.h"
#include "script/script_runtime.h"
#include "tags/element_reader.h"
#include "tags/mneumonic_value.h"
#include "tags/screen_list.h"
#include "tags/tag_read.h"
#include "tags/tag_write_seams.h"
#include "tags/var_reference.h"
#include "tags/watch_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// The records of one execution: texts and calls need whole CMathValue records, which come
// from the value pool the first time. A record dropped during the run is kept for the next
// one, and every record goes back to the pool when the execution ends, however it ends.
class CRecordStash {
public:
    CRecordStash() = default;
    // A copy would hold the same record pointers and give each record back to the pool twice.
    CRecordStash(const CRecordStash&) = delete;
    CRecordStash& operator=(const CRecordStash&) = delete;
    // Frees the spares only. Records still in use must have been released into the stash before
    // this runs, which the destructor of CValueStack does.
    ~CRecordStash() {
        for (int i = 0; i < spare_count_; ++i)
            RecordPools().math_value_pool.Free(spare_[i]);
    }

    // A fresh record: good quality, no FOR state; type and payload are the caller's.
    CMathValue* make() {
        // The record released last is used first; the pool is asked only when no spare is left.
        CMathValue* value =
            spare_count_ > 0 ? spare_[--spare_count_] : RecordPools().math_value_pool.Alloc();
        // A reused record still carries the state of its former value, so quality and FOR state
        // are reset here. Type and payload stay stale until the caller sets them.
        value->quality = good_quality;
        value->first_pass = 0;
        value->loop_ended = 0;
        value->loop_variable = CVar{};
        return value;
    }
    // A full stash sends the record straight to the pool, so nothing released is lost. The pointer
    // must not be used by the caller afterwards.
    void release(CMathValue* value) {
        if (spare_count_ < spare_limit)
            spare_[spare_count_++] = value;
        else
            RecordPools().math_value_pool.Free(value);
    }

private:
    // A call's result is made while its arguments are still on the stack.
    static constexpr int spare_limit = execution_stack_limit + 2;
    // Not initialised: only the first spare_count_ entries are valid pointers.
    CMathValue* spare_[spare_limit];
    int spare_count_ = 0;
};

// One value of the stack. Numbers stand in the slot itself (no FOR state); a text or a
// call's result lives in a record, which then holds the whole value.
struct CSlot : CNumberSlot {
    // Null while the number in the base fields is the value. Once set, the record alone counts:
    // the base fields are then zeros or an old copy of the number, so readers must test this
    // pointer first.
    CMathValue* record;
};

// The values of one execution. The slots own their records: whatever is left on the
// stack goes back with the stash when the execution ends.
class CValueStack {
public:
    CValueStack() = default;
    CValueStack(const CValueStack&) = delete;
    CValueStack& operator=(const CValueStack&) = delete;
    // This body runs before the member records_ is destroyed, so the records left in the slots
    // reach the stash first and the stash then gives its spares to the pool.
    ~CValueStack() {
        for (int i = 0; i < count_; ++i)
            if (slots_[i].record != nullptr)
                records_.release(slots_[i].record);
    }

    int count() const { return count_; }
    // The walk asks this before each token. A token adds at most one value to the stack, so the
    // push methods can do without a bound check of their own.
    bool full() const { return count_ >= execution_stack_limit; }
    // Needs at least one value on the stack; the callers check the count beforehand.
    CSlot& top() { return slots_[count_ - 1]; }
    CSlot& at(int i) { return slots_[i]; }
    // The n values on top, deepest first.
    CSlot* top_n(int n) { return slots_ + (count_ - n); }

    // Fills both views of the number: 4 is stored as type 1, integer 4 and real 4.0. The division
    // shortcut relies on this when it tests the real field of an integer divisor.
    void push_integer(int32_t value, uint16_t quality = good_quality) {
        slots_[count_++] = CSlot{{1, quality, value, static_cast<double>(value)}, nullptr};
    }
    void push_real(double value, uint16_t quality = good_quality) {
        slots_[count_++] = CSlot{{2, quality, 0, value}, nullptr};
    }
    // Pushes a fresh record (see CRecordStash::make) and returns it.
    CMathValue* push_record() {
        // The record is made before the slot is taken, so a failed allocation leaves the count and
        // the slots as they were.
        CMathValue* value = records_.make();
        slots_[count_++] = CSlot{{0, 0, 0, 0.0}, value};
        return value;
    }
    // The slot becomes the owner of an already filled record, which the caller must not release
    // itself.
    void push_record(CMathValue* value) { slots_[count_++] = CSlot{{0, 0, 0, 0.0}, value}; }
    // Drops the n values on top, which have no record.
    void drop_numbers(int n) { count_ -= n; }

    // The record of a slot, made from its number when it has none.
    CMathValue* record_of(CSlot& slot) {
        // The number is converted once; later calls give the same record. The slot owns it from
        // then on, and drop() releases it with the value.
        if (slot.record == nullptr) {
            CMathValue* value = records_.make();
            value->type = slot.type;
            if (slot.type == 2)
                value->payload.real = slot.real;
            else
                value->payload.integer = slot.integer;
            value->quality = slot.quality;
            slot.record = value;
        }
        return slot.record;
    }
    // Makes a record that no slot owns yet. The arguments still occupy their slots while a result
    // is computed, so it is pushed only after they have been dropped.
    CMathValue* make_record() { return records_.make(); }

    // Drops the n values on top (their records kept for reuse).
    void drop(int n) {
        for (int i = 0; i < n; ++i) {
            // Goes from the top down, lowering the count before the slot is handled, so that the
            // stack never counts a slot whose record has been released.
            CSlot& slot = slots_[--count_];
            if (slot.record != nullptr)
                records_.release(slot.record);
        }
    }
    void drop_all() { drop(count_); }
    // Drops every value but the bottom one.
    void keep_bottom() { drop(count_ - 1); }

private:
    CRecordStash records_;
    // Left uninitialised to keep the start of an execution cheap; only the entries below count_
    // hold values.
    CSlot slots_[execution_stack_limit];
    int count_ = 0;
};

[[gnu::always_inline]] inline uint16_t quality_of(const CSlot& slot) {
    // The quality field of the slot itself is 0 for a pushed record, so it must not be read while
    // a record is there.
    return slot.record != nullptr ? slot.record->quality : slot.quality;
}

[[gnu::always_inline]] inline bool is_text(const CSlot& slot) {
    return slot.record != nullptr && slot.record->type == 3;
}

// The numeric view of a slot (see number_of of a CNumberSlot).
[[gnu::always_inline]] inline CNumber number_of(const CSlot& slot) {
    if (slot.record == nullptr)
        return CNumber{slot.type, slot.integer, slot.real};
    // Type 0 is read as an integer like type 1. A record's integer comes with real 0.0, so the
    // receiver has to go by the type and not by the real field. Texts and other types give a zero
    // of type 0.
    const CMathValue& value = *slot.record;
    switch (value.type) {
    case 0:
    case 1:
        return CNumber{1, value.payload.integer, 0.0};
    case 2:
        return CNumber{2, 0, value.payload.real};
    default:
        return CNumber{0, 0, 0.0};
    }
}

bool is_integer(const CMathValue& value) {
    return value.type == 1 || value.type == 0;
}

// Gives -1, 0 or 1, and 2 when the two cannot be ordered. One text operand is enough to turn the
// whole comparison into one of texts, in which "ABC" and "abc" are equal.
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
    // Two integers are compared exactly, without the detour over six_decimals that the other
    // numbers take.
    if (is_integer(left) && is_integer(right)) {
        const int32_t a = left.payload.integer;
        const int32_t b = right.payload.integer;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // Reached when at least one side is no integer. Both sides pass through six_decimals, so the
    // order is not that of the raw doubles.
    const double a = six_decimals(MathReal(left));
    const double b = six_decimals(MathReal(right));
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    // Unordered (NaN) compares as neither less, greater nor equal.
    return a == b ? 0 : 2;
}

// as_integer is chosen for the pair of operands, not for each alone: it is set only when both are
// integers. Otherwise both are tested as reals, so that 0.5 counts as true.
bool truth(const CMathValue& value, bool as_integer) {
    return as_integer ? MathInteger(value) != 0 : MathReal(value) != 0.0;
}

void add(CMathValue& result, const CMathValue& left, const CMathValue& right) {
    if (left.type == 3 || right.type == 3) {
        // Room for two full texts. The second is written from the end of the first, over its
        // terminator: for "AB" and "CD" it starts at position 2 and the joined length is 4.
        char16_t text[2 * math_text_capacity];
        const int left_length = MathText(left, text);
        const int right_length = MathText(right, text + left_length);
        SetMathText(result,
                    std::u16string_view(text, static_cast<size_t>(left_length + right_length)));
    } else if (is_integer(left) && is_integer(right)) {
        // The sum is formed in 64 bits, as signed 32-bit overflow is undefined: 2147483647 + 1 is
        // 2147483648 there, and wrap brings it back to 32 bits.
        SetMathInteger(result, wrap(int64_t{left.payload.integer} + right.payload.integer));
    } else {
        SetMathReal(result, MathReal(left) + MathReal(right));
    }
}

void apply_operator(int operation, CMathValue& result, CMathValue** arguments, int count,
                    const CExecutionPlace& place) {
    const bool unary = operation == OpNegate || operation == OpNot || operation == OpComplement;
    // A call from outside the walk can bring too few operands; it gets no value and quality 0
    // before any argument is touched. Surplus arguments are ignored.
    if (count < (unary ? 1 : 2)) {
        SetMathNoValue(result);
        result.quality = 0;
        return;
    }
    const CMathValue& left = *arguments[0];
    // For the unary operators this names the left operand again, so that no second argument is
    // read where there may be none.
    const CMathValue& right = unary ? left : *arguments[1];
    const bool integers = is_integer(left) && is_integer(right);
    switch (operation) {
    case OpNegate:
        // Negated in 64 bits because the lowest 32-bit integer, -2147483648, has no positive
        // counterpart in 32 bits.
        if (is_integer(left))
            SetMathInteger(result, wrap(-int64_t{left.payload.integer}));
        else
            SetMathReal(result, -MathReal(left));
        break;
    case OpNot:
        // Gives 1 for a zero and 0 for anything else, always as an integer: NOT 5 is 0, NOT 0.0 is
        // 1.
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
        // The product of two 32-bit integers always fits in 64 bits; 65536 * 65536 gives
        // 4294967296 there before wrap cuts it down.
        if (integers)
            SetMathInteger(result, wrap(int64_t{left.payload.integer} * right.payload.integer));
        else
            SetMathReal(result, MathReal(left) * MathReal(right));
        break;
    case OpDivide: {
        // Division is done in reals even for two integers, so 7 / 2 gives 3.5 and not 3.
        const double divisor = MathReal(right);
        // A zero divisor is reported and gives 0.0 with quality 0; the expression itself goes on.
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
        // The shift is unsigned, so zeros come in from the left: -1 shifted right by 28 gives 15.
        // Only the low five bits of the count are used, which keeps it below 32; a count of 33
        // shifts by 1.
        SetMathInteger(result, static_cast<int32_t>(static_cast<uint32_t>(MathInteger(left)) >>
                                                    (MathInteger(right) & 31)));
        break;
    case OpShiftLeft:
        // Shifted as unsigned, so that bits may pass into or beyond the sign position. The count
        // is masked as above: 3 shifted by 33 gives 6.
        SetMathInteger(result, static_cast<int32_t>(static_cast<uint32_t>(MathInteger(left))
                                                    << (MathInteger(right) & 31)));
        break;
    case OpAnd:
        // Both operands were already computed before the operator is reached, so the short circuit
        // here saves only a conversion.
        SetMathInteger(result, truth(left, integers) && truth(right, integers));
        break;
    case OpOr:
        SetMathInteger(result, truth(left, integers) || truth(right, integers));
        break;
    case OpXor:
        SetMathInteger(result, truth(left, integers) != truth(right, integers));
        break;
    default: {
        // Whatever is not named above is taken as a comparison. The order may be 2 for a NaN, a
        // case comparison_holds has to decide for each operator.
        const int order = compare_values(left, right);
        SetMathInteger(result, comparison_holds(operation, order) ? 1 : 0);
        break;
    }
    }
}

// What the walk does with each token code below 256.
enum TokenKind : uint8_t {
    // Has to stay the zero value: the table below starts out zeroed, and a code without an entry
    // must fall through to the switch in step().
    kind_other,
    kind_tag,
    kind_integer,
    kind_real,
    kind_add,
    kind_subtract,
    kind_multiply,
    kind_divide,
    kind_operator,
};

struct CTokenKinds {
    TokenKind kind[256] = {};
    constexpr CTokenKinds() {
        // The order matters. This pass marks all operators alike, and the assignments after it
        // give the four arithmetic ones their own kinds; the other way round, they would lose
        // their shortcut.
        for (int code = 0; code < 256; ++code)
            if (operator_table.operation[code] != 0)
                kind[code] = kind_operator;
        // The table is built at compile time, so a token code outside 0 to 255 in these lines
        // would stop the build.
        kind[TokTag] = kind_tag;
        kind[TokInteger] = kind_integer;
        kind[TokReal] = kind_real;
        kind[TokAdd] = kind_add;
        kind[TokSubtract] = kind_subtract;
        kind[TokMultiply] = kind_multiply;
        kind[TokDivide] = kind_divide;
    }
};
constexpr CTokenKinds token_kinds;

void refuse_call(CMathValue& result, std::u16string_view function_name) {
    std::u16string message = platform::Format(
        u"Script error, invalid number of parameters specified for function: %s", function_name);
    // Limits the traced message to 128 characters, however long the function name is.
    if (message.size() > 128)
        message.resize(128);
    RuntimeTrace(message);
    // A refused call still leaves a value, an empty text of quality 0, so the walk can go on with
    // a full stack.
    SetMathText(result, u"");
    result.quality = 0;
}

int changed_test(const CVar& var) {
    // The walk already holds RuntimeLock when it comes here, so this is a nested hold. Without an
    // open database the tag counts as unchanged.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CVoxDatabase* database = OpenTagDatabase();
    return database != nullptr ? WatchChanged(var, *database) : 0;
}

bool find_mnemonic(const std::u16string& name, const char16_t* screen, CMneumonicValue& value) {
    // Without a screen there is nothing to search; the caller then keeps what the compiled block
    // carries.
    if (screen == nullptr)
        return false;
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    return FindMneumonicValue(name, screen, value);
}

// One walk over the tokens of a block.
//
// RuntimeLock: a run of tag reads, constants, branch marks and operators on numbers
// holds it once instead of once per read, as these steps touch nothing but the tags and
// the walk's own state. It is left before anything that reaches further: a built-in
// handler (which does its own locking), an operator on a text, the report of a division
// by zero, the end of the walk.
class CExpressionWalk {
public:
    // With `lock_held` the walk takes over the caller's one hold of RuntimeLock.
    CExpressionWalk(const uint8_t* block, int size, int available, CMathValue& result,
                    const CExecutionPlace& place, bool lock_held)
        : reader_(block, std::min(size, std::max(available, expression_header_size))), size_(size),
          result_(result), place_(place), runtime_lock_(GetVoxtaneApp().RuntimeLock) {
        // Level 0 stands for the code outside any IF. It is always taken and no mark changes it,
        // so every inner level can be combined with the one below it.
        active_[0] = true;
        // The caller's lock is adopted without a second Lock(); with holding_ set, leave_lock()
        // gives it back exactly once.
        if (lock_held) {
            holding_ = true;
            elements_.emplace();
        }
    }
    CExpressionWalk(const CExpressionWalk&) = delete;
    CExpressionWalk& operator=(const CExpressionWalk&) = delete;
    // Releases the lock when the walk is left by an exception; after a normal run() this does
    // nothing.
    ~CExpressionWalk() { leave_lock(); }

    void run() {
        walk();
        // finish() writes traces and needs no tags, so it runs after the lock is gone.
        leave_lock();
        finish();
    }

private:
    void hold_lock() {
        // Asking again while the lock is held does nothing, so each step that reads tags can call
        // this without knowing what ran before it.
        if (!holding_) {
            runtime_lock_.Lock();
            holding_ = true;
            elements_.emplace();
        }
    }
    void leave_lock() {
        if (holding_) {
            holding_ = false;
            // The element reader belongs to one hold of the lock, so it is dropped before the
            // unlock and made anew by the next hold.
            elements_.reset();
            runtime_lock_.Unlock();
        }
    }

    void walk() {
        // Runs to the size the block declares, not to what the reader may access. If fewer bytes
        // are available, a read fails on the way and the block ends as an invalid token.
        while (reader_.position() < size_) {
            // Both limits end the walk without a message here. finish() sees the early position or
            // the full stack and sets the quality to 0.
            if (stack_.full() || level_ >= execution_stack_limit)
                return;
            // Kept because a failing step may already have read part of the operands, while the
            // trace names the place of the code.
            const int code_position = reader_.position();
            int16_t code = 0;
            if (!reader_.read_int16(code) || !step(code)) {
                leave_lock();
                invalid_token(code, code_position);
                return;
            }
            // Set when IFs nest too deep. The values computed so far stay on the stack, unlike
            // after an invalid token.
            if (stopped_)
                return;
        }
    }

    // Handles one token; false when the stream is corrupt at it.
    bool step(int16_t code) {
        // Common codes are dispatched through the table. Negative codes and those from 256 up
        // would index outside it and go to the switch.
        if (code >= 0 && code < 256) {
            switch (token_kinds.kind[code]) {
            case kind_tag:
                return tag_token();
            case kind_integer: {
                int32_t constant = 0;
                if (!reader_.read_int32(constant))
                    return false;
                stack_.push_integer(constant);
                return true;
            }
            case kind_real: {
                double constant = 0.0;
                if (!reader_.read_double(constant))
                    return false;
                stack_.push_real(constant);
                return true;
            }
            case kind_add:
                return arithmetic<OpAdd>();
            case kind_subtract:
                return arithmetic<OpSubtract>();
            case kind_multiply:
                return arithmetic<OpMultiply>();
            case kind_divide:
                return arithmetic<OpDivide>();
            case kind_operator: {
                const int operation = operator_table.operation[code];
                return evaluate(operation, is_unary(operation) ? 1 : 2);
            }
            case kind_other:
                break;
            }
        }
        switch (code) {
        case TokTag:
            return tag_token();
        case TokInteger: {
            int32_t constant = 0;
            if (!reader_.read_int32(constant))
                return false;
            stack_.push_integer(constant);
            return true;
        }
        case TokReal: {
            double constant = 0.0;
            if (!reader_.read_double(constant))
                return false;
            stack_.push_real(constant);
            return true;
        }
        case TokText: {
            // The record is on the stack before the text is read straight into it. If the read
            // fails, the token counts as invalid and the record is released with the rest of the
            // stack.
            CMathValue* value = stack_.push_record();
            value->type = 3;
            return read_string_form_into(reader_, value->payload.text, math_text_max) >= 0;
        }
        case TokLabelledConstant:
            return labelled_constant();
        case TokMnemonic:
            return mnemonic_token();
        case TokTagWithMnemonicIndex:
            return tag_with_mnemonic_index();
        // The FOR header has no value of its own; the three arguments that follow are used by the
        // step call at the end.
        case TokFor:
            return true;
        case TokIfCondition: {
            if (stack_.count() < 1)
                return false;
            if (level_ + 1 >= execution_stack_limit) {
                stopped_ = true;
                return true;
            }
            // The condition is looked at but not removed, as it is also the first argument of the
            // IF call. In IF(1, 2, 3) level 1 opens here as taken, the next mark turns it off
            // before the 3, the third mark closes it, and the call finds 1, 2 and 3 on the stack.
            const bool condition = top_real() != 0.0;
            // A branch counts as taken only if the one around it is, so an IF inside an untaken
            // branch stays untaken whatever its condition.
            active_[level_ + 1] = condition && active_[level_];
            ++level_;
            return true;
        }
        case TokIfThen: {
            if (level_ == 0)
                return false;
            // With two arguments no third mark will follow, so the level has to be closed here;
            // otherwise the IF call itself and all behind it would run one level too deep.
            if (two_argument_if_follows()) {
                active_[level_] = true;
                --level_;
            } else {
                // Switches to the else part. The test of the outer level is needed because in an
                // untaken outer branch both parts must stay off.
                active_[level_] = !active_[level_] && active_[level_ - 1];
            }
            return true;
        }
        case TokIfElse:
            if (level_ == 0)
                return false;
            // Closes the level that the condition opened, so the IF call that follows is judged by
            // the branch around it.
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
        // A code that is neither known above nor an operator makes the block corrupt, and the walk
        // ends with a trace.
        if (operation == 0)
            return false;
        return evaluate(operation, is_unary(operation) ? 1 : 2);
    }

    // Whether the IF call of two arguments stands right behind a 513 mark. An IF() of no
    // arguments that begins the else part has the same code but another count.
    bool two_argument_if_follows() {
        const int position = reader_.position();
        int16_t next = 0;
        int16_t count = 0;
        // The position is put back whatever the outcome, so the call is still executed as a token
        // of its own.
        const bool follows = reader_.read_int16(next) && next == TokCallBase &&
                             reader_.read_int16(count) && count == 2;
        reader_.set_position(position);
        return follows;
    }

    // MathReal of the top value.
    double top_real() {
        const CSlot& top = stack_.top();
        if (top.record != nullptr)
            return MathReal(*top.record);
        return real_of(number_of(top));
    }

    [[gnu::always_inline]] bool tag_token() {
        CVar var;
        if (!reader_.read_var(var))
            return false;
        // A tag is read even in an untaken branch, since the stack needs a value for it there too.
        // The lock is taken only after the operand was read completely.
        hold_lock();
        int16_t next = 0;
        if (reader_.peek_int16(next) && next == TokChanged) {
            // The mark belongs to this tag and is consumed with it; CHANGED pushes the result of
            // the test, with good quality, in place of the tag's value.
            reader_.skip(2);
            stack_.push_integer(changed_test(var));
        } else {
            read_tag(var);
        }
        return true;
    }

    // Pushes the element's value read in its own type: integer for types 0 and 1, real for
    // 2, text for any other, with the read's quality.
    [[gnu::always_inline]] void read_tag(const CVar& var) {
        // Needed here as well, because the mnemonic tokens come to this method without having
        // taken the lock.
        hold_lock();
        CElementRead read;
        const bool read_once = elements_->Read(var, read, math_text_max);
        // Numbers go directly into a slot and need no record. A text, or an element that Read()
        // declines, takes the longer way out of line.
        if (read_once && read.type != 3) {
            if (read.type == 2)
                stack_.push_real(read.real, read.quality);
            else
                stack_.push_integer(read.integer, read.quality);
            return;
        }
        read_tag_in_full(var, read_once ? &read : nullptr);
    }

    // A text read once, or an element the one-resolution read leaves to the general reads.
    [[gnu::noinline]] void read_tag_in_full(const CVar& var, const CElementRead* text) {
        if (text != nullptr) {
            CMathValue* value = stack_.push_record();
            SetMathText(*value, text->text);
            value->quality = text->quality;
            return;
        }
        uint16_t quality = 0;
        // The element's type decides which read is used, so an integer is not passed through a
        // real or a text on its way to the stack.
        switch (ElementType(var)) {
        case 0:
        case 1: {
            const int32_t integer = ReadIntValue(var, &quality, nullptr, read_normal);
            stack_.push_integer(integer, quality);
            return;
        }
        case 2: {
            const double real = ReadDoubleValue(var, &quality, nullptr, read_normal);
            stack_.push_real(real, quality);
            return;
        }
        default: {
            // The text is read directly into the payload of the pushed record, which saves a copy
            // through a local buffer.
            CMathValue* value = stack_.push_record();
            value->type = 3;
            ReadStringValue(var, value->payload.text, math_text_capacity, &quality, nullptr,
                            read_normal);
            value->quality = quality;
            return;
        }
        }
    }

    bool labelled_constant() {
        char16_t text[math_text_capacity];
        const int length = read_string_form_into(reader_, text, math_text_max);
        if (length < 0)
            return false;
        const std::u16string_view whole(text, static_cast<size_t>(length));
        // The value follows the first colon, as a quoted text or a number. In Mode:"Auto" the
        // colon is at 4 and the quotes are at 5 and 10, so the four characters from 6 on are
        // taken; Low:12.5 gives the real 12.5. Without a colon the value is 0.0.
        const size_t colon = whole.find(u':');
        if (colon == std::u16string_view::npos) {
            stack_.push_real(0.0);
            return true;
        }
        const size_t open = whole.find(u'"', colon + 1);
        // Only a pair of quotes makes a text. With a single one, the whole rest behind the colon
        // is converted as a number.
        const size_t close = open == std::u16string_view::npos ? open : whole.find(u'"', open + 1);
        if (close != std::u16string_view::npos)
            SetMathText(*stack_.push_record(), whole.substr(open + 1, close - open - 1));
        else
            stack_.push_real(platform::text_to_double(whole.substr(colon + 1)));
        return true;
    }

    bool mnemonic_token() {
        std::u16string name;
        CMneumonicValue fallback;
        if (!read_mnemonic_token(reader_, name, fallback))
            return false;
        CMneumonicValue found;
        // A definition found on the current screen wins over the default compiled into the block,
        // so one block can give different values on different screens.
        const bool on_screen = find_mnemonic(name, place_.screen, found);
        const CMneumonicValue& mnemonic = on_screen ? found : fallback;
        switch (mnemonic.kind) {
        case CMneumonicValue::kind_tag: {
            // Starts from the tag in the block when there is one, and the tag found on the screen
            // is then merged into it. If the name was not found, the compiled tag is read as it
            // stands.
            CVar var = fallback.kind == CMneumonicValue::kind_tag ? fallback.var : CVar{};
            if (on_screen)
                ReplaceVarFromAnotherVar(var, mnemonic.var, mnemonic.array_flag != 0);
            read_tag(var);
            break;
        }
        case CMneumonicValue::kind_text:
            SetMathText(*stack_.push_record(),
                        std::u16string_view(mnemonic.text.GetString(),
                                            static_cast<size_t>(mnemonic.text.GetLength())));
            break;
        default:
            // A numeric mnemonic is pushed as a real even when it is a whole number, so it makes a
            // sum or a comparison one of reals.
            stack_.push_real(mnemonic.number);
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
        // If the name is not found, the index that came with the compiled tag is kept and the tag
        // is read with it.
        if (find_mnemonic(name, place_.screen, mnemonic)) {
            // Takes the index from a tag, a text or a number. It is then limited to 0 to 32767: 5
            // is stored as -5, 40000 as -32767 and -3 as 0.
            int32_t index = 0;
            if (mnemonic.kind == CMneumonicValue::kind_tag) {
                // The walk may or may not hold the lock at this point, so this read takes its own
                // hold; inside the walk's hold it is simply nested.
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
        read_tag(var);
        return true;
    }

    // Quality 192, or 0 when any of the n values on top is not of good quality.
    uint16_t quality_of_arguments(const CSlot* arguments, int count) const {
        for (int i = 0; i < count; ++i)
            if (!IsGoodQuality(quality_of(arguments[i])))
                return 0;
        return good_quality;
    }

    // An operator on the `arity` values on top.
    bool evaluate(int operation, int arity) {
        if (stack_.count() < arity)
            return false;
        // Must come after the count check, as the shortcut reads the operand slots without testing
        // that they exist.
        if (evaluate_in_place(operation, arity))
            return true;
        CSlot* arguments = stack_.top_n(arity);
        // In an untaken branch the operator is not applied, so no division by zero is reported
        // there. A 0 still replaces the operands, because the IF call expects each argument on the
        // stack.
        if (!active_[level_]) {
            const uint16_t quality = quality_of_arguments(arguments, arity);
            stack_.drop(arity);
            stack_.push_integer(0, quality);
            return true;
        }
        const CSlot& right_slot = arguments[arity - 1];
        // Beyond this test both operands are numbers, at least one of them held in a record. For a
        // unary operator both names mean the same slot.
        if (is_text(arguments[0]) || is_text(right_slot))
            return evaluate_on_records(operation, arity);
        CNumberResult number{};
        const bool divided = apply_number_operator(operation, number_of(arguments[0]),
                                                   number_of(right_slot), number);
        // Has to be computed before the operands are dropped, since it may look into their
        // records.
        uint16_t quality = quality_of_arguments(arguments, arity);
        if (!divided) {
            // The report reaches the event log, so the lock must be gone first; the result then
            // gets quality 0.
            leave_lock();
            ReportDivisionByZero(place_);
            quality = 0;
        }
        stack_.drop(arity);
        if (number.integer)
            stack_.push_integer(number.integer_value, quality);
        else
            stack_.push_real(number.real_value, quality);
        return true;
    }

    // The four arithmetic operators on two numbers that stand in their slots, in a taken
    // branch and not dividing by zero, work on the slots directly; anything else is
    // evaluated in full.
    template <int Operation> [[gnu::always_inline]] bool arithmetic() {
        const int count = stack_.count();
        if (count >= 2 && active_[level_]) {
            CSlot& left = stack_.at(count - 2);
            const CSlot& right = stack_.at(count - 1);
            if (left.record == nullptr && right.record == nullptr &&
                (Operation != OpDivide || right.real != 0.0)) {
                // The left slot receives the result. The right one holds no record, so lowering
                // the count is enough to discard it.
                apply_arithmetic<Operation>(left, right);
                stack_.drop_numbers(1);
                return true;
            }
        }
        // Missing operands, untaken branches, values in records and a zero divisor all end up
        // here, and evaluate() sorts them out.
        return evaluate(Operation, 2);
    }

    // The usual case: an operator in a taken branch on numbers that stand in their slots.
    // The result takes the place of the left operand; false when the case does not hold.
    [[gnu::always_inline]] bool evaluate_in_place(int operation, int arity) {
        CSlot* arguments = stack_.top_n(arity);
        const CSlot& right = arguments[arity - 1];
        if (arguments[0].record != nullptr || right.record != nullptr || !active_[level_])
            return false;
        // A false return means a division by zero. It is only reported here; the left slot is
        // still kept as the result, so the walk goes on.
        if (!apply_operator_in_place(operation, arguments[0], right)) {
            leave_lock();
            ReportDivisionByZero(place_);
        }
        stack_.drop_numbers(arity - 1);
        return true;
    }

    // An operator with a text operand, on whole records.
    bool evaluate_on_records(int operation, int arity) {
        // Text work needs no tags and can take longer than a number, so other threads get the lock
        // in the meantime.
        leave_lock();
        CSlot* arguments = stack_.top_n(arity);
        // Numbers among the operands are turned into records first. With one operand both entries
        // are the same record, and arity keeps the second from being used.
        CMathValue* records[2] = {stack_.record_of(arguments[0]),
                                  stack_.record_of(arguments[arity - 1])};
        CMathValue* result = stack_.make_record();
        result->type = -1;
        result->payload.integer = 0;
        apply_operator(operation, *result, records, arity, place_);
        // One operand of bad quality is enough to make the result bad. The loop only lowers the
        // quality, so a 0 set by the operator stays.
        for (int i = 0; i < arity; ++i)
            if (!IsGoodQuality(records[i]->quality))
                result->quality = 0;
        stack_.drop(arity);
        stack_.push_record(result);
        return true;
    }

    bool call(int operation) {
        // Handlers do their own locking, so the walk must not hold RuntimeLock while one runs.
        leave_lock();
        int16_t count = 0;
        // The count comes from the block and is checked against the stack, so a damaged block
        // cannot reach below the bottom value. This also keeps it within the arguments array.
        if (!reader_.read_int16(count) || count < 0 || count > stack_.count())
            return false;
        CSlot* slots = stack_.top_n(count);
        CMathValue* arguments[execution_stack_limit];
        for (int i = 0; i < count; ++i)
            arguments[i] = stack_.record_of(slots[i]);
        CMathValue* result = stack_.make_record();
        result->type = -1;
        result->payload.integer = 0;
        // The FOR state lives in the caller's record from one execution to the next. It is copied
        // in for the step call here and returns with the result in copy_result().
        if (operation == OpForStep) {
            result->first_pass = result_.first_pass;
            result->loop_variable = result_.loop_variable;
        }
        // In an untaken branch no handler runs and the call gives 0; its arguments are dropped as
        // usual, so the stack stays in step.
        EvaluateOperation(operation, *result, arguments, count, !active_[level_], place_);
        for (int i = 0; i < count; ++i)
            if (!IsGoodQuality(arguments[i]->quality))
                result->quality = 0;
        stack_.drop(count);
        stack_.push_record(result);
        return true;
    }

    // A token the executor does not know, or one whose operands do not fit the block:
    // nothing of the stack is kept and the walk ends one byte past the end.
    void invalid_token(int16_t code, int code_position) {
        // The position counts from behind the header and includes the code itself: with a header
        // of 4 bytes, a code at byte 10 is traced as 8.
        RuntimeTrace(platform::Format(u"VOXAPI.DLL: Invalid token = %d, pos = %d", code,
                                      code_position + 2 - expression_header_size));
        // With the stack empty, finish() clears the result, so no partly computed value reaches
        // the caller.
        stack_.drop_all();
        off_end_ = true;
    }

    // The bottom value into the caller's record: type, payload, FOR state and quality.
    void copy_result(CSlot& bottom) {
        if (bottom.record != nullptr) {
            CopyMathValue(result_, *bottom.record);
            return;
        }
        // A plain number is stored from the slot without making a record for it first.
        store_number(result_, bottom, bottom.quality);
    }

    void finish() {
        const int token_area = size_ - expression_header_size;
        // The token area excludes the header. For a block of 20 bytes with a header of 4 it is 16,
        // and an invalid token reports 17, which can never pass for a complete walk.
        const int position = off_end_ ? token_area + 1 : reader_.token_position();
        bool error = false;
        // Any other position means that the walk stopped early; the result keeps its value but
        // loses its quality below.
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
        // A surplus of values is an error, yet the bottom one is still delivered, with quality 0,
        // rather than nothing. The stack is known to hold at least one value here.
        stack_.keep_bottom();
        copy_result(stack_.at(0));
        if (error)
            result_.quality = 0;
    }

    CExpressionReader reader_;
    // The size written in the block. It can be larger than the range the reader was given, so
    // reads are checked by the reader and not against this.
    int size_;
    CMathValue& result_;
    const CExecutionPlace& place_;
    CCriticalSection& runtime_lock_;
    // True while this walk owns one hold of RuntimeLock; hold_lock() and leave_lock() keep it in
    // step with the lock and with elements_.
    bool holding_ = false;
    // The tag reads of the current hold of RuntimeLock.
    std::optional<CElementReader> elements_;
    CValueStack stack_;
    // One entry for each open IF level, telling whether the part now being walked is taken.
    // Entries above level_ are stale until a condition mark sets them.
    bool active_[execution_stack_limit] = {};
    int level_ = 0;
    bool stopped_ = false;
    bool off_end_ = false;
};

// The walk of a block, taking over the caller's hold of RuntimeLock; out of line, so that
// the plan's road keeps a small frame of its own.
[[gnu::noinline]] void walk_expression(const uint8_t* block, int size, int available,
                                       CMathValue& result, const CExecutionPlace& place) {
    // The true hands the caller's lock to the walk, whose destructor releases it even when the
    // walk throws. The caller must not unlock again.
    CExpressionWalk walk(block, size, available, result, place, true);
    walk.run();
}

} // namespace

void ExecuteExpression(const uint8_t* block, int available, CMathValue& result,
                       const CExecutionPlace& place) {
    const int size = expression_block_size(block, available);
    // A block of a header alone is what a failed compile leaves. It clears the result without a
    // trace.
    if (block == nullptr || size == expression_header_size) {
        ClearMathValue(result);
        return;
    }
    // A numeric expression runs from its plan; any other, or one its plan leaves, is
    // walked, without letting RuntimeLock go in between.
    CCriticalSection& runtime_lock = GetVoxtaneApp().RuntimeLock;
    // Locked by hand instead of with a scoped lock, because the hold is either released here after
    // a plan or passed on to the walk.
    runtime_lock.Lock();
    // A plan is tried only when the whole declared block can be read; a shorter one goes to the
    // walk, which checks each read.
    if (available >= size && ScriptRuntime().m_expressionPlans.Run(block, size, result)) {
        runtime_lock.Unlock();
        return;
    }
    walk_expression(block, size, available, result, place);
}

void EvaluateOperation(int operation, CMathValue& result, CMathValue** arguments, int count,
                       bool untaken, const CExecutionPlace& place) {
    // Comes before everything else, so an untaken call is neither checked, traced nor run.
    if (untaken) {
        SetMathInteger(result, 0);
        return;
    }
    // The handler table is indexed with operation + 1, so -1 is the lowest number it can serve.
    // Below that only the quality is set.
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
        // The lock covers the look-up and the checks. The handler is only remembered inside and
        // called after the lock is gone.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        const FunctionCatalogue& catalogue = ScriptRuntime().m_catalogue;
        if (operation + 1 <= catalogue.count()) {
            if (operation == OpForStep) {
                // FOR has no catalogue entry to check against, so its count is tested here and
                // must be exactly 3.
                if (count != 3) {
                    refuse_call(result, u"FOR");
                    return;
                }
            } else if (catalogue.name(operation).empty()) {
                // An empty name marks a gap in the catalogue: the number is in range but stands
                // for no function.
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
            // A function can be in the catalogue without a handler; it then gives no value and
            // quality 0, without a trace.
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
    // Reached by an operator whose number did not pass the early test against
    // builtin_handler_count and lies beyond the catalogue.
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
    // Only 0 to 63 are looked up as task slots. Any other number, like a slot without a name,
    // leads to the bare message without a place.
    if (place.task >= 0 && place.task < 64) {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        task_name = TaskSlotName(place.task);
    }
    if (task_name.empty())
        return u"Division by zero";
    // A screen takes precedence over the group. The negative items -1 to -4 stand for the screen's
    // own logic, and any other item is reported as an object on it.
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
    // The event is raised only if the logger and events of type 6 are both enabled; the trace is
    // written in any case.
    if (EVIsEnabledEventLogger() != 0 && EVIsEnabledEventType(6) != 0)
        EVGenerateGeneralEvent(6, message);
    RuntimeTrace(message);
}
