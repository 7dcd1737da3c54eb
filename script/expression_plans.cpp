// Plans of numeric expressions (see expression_plans.h).
#include "script/expression_plans.h"

#include "script/expression_tokens.h"
#include "script/math_conversions.h"
#include "script/number_operators.h"
#include "tags/element_reader.h"

#include <optional>

namespace {

// 0 to 3 for the four arithmetic operators, in the order of their step kinds; -1 else.
int arithmetic_index(int operation) {
    switch (operation) {
    case OpAdd:
        return 0;
    case OpSubtract:
        return 1;
    case OpMultiply:
        return 2;
    case OpDivide:
        return 3;
    default:
        return -1;
    }
}

} // namespace

bool CExpressionPlan::Decode(const uint8_t* block, int size) noexcept {
    step_count_ = 0;
    tag_count_ = 0;
    header_generation_ = 0;
    real_candidate_ = false;
    real_path_ = false;
    size_ = size;
    if (size <= expression_header_size || size > max_block_size) {
        size_ = 0;
        return false;
    }
    std::memcpy(bytes_, block, static_cast<size_t>(size));
    // The same tokens, in the same order, as the walk reads them; every operand must lie
    // inside the block and the stack must end with exactly one value.
    CExpressionReader reader(bytes_, size);
    int depth = 0;
    while (reader.more()) {
        int16_t code = 0;
        if (step_count_ == max_steps || !reader.read_int16(code))
            return false;
        Step step{step_tag, 0, static_cast<uint16_t>(reader.position())};
        switch (code) {
        case TokTag: {
            if (tag_count_ == max_tags)
                return false;
            CVar& var = tags_[tag_count_];
            int16_t next = 0;
            if (!reader.read_var(var) || (reader.peek_int16(next) && next == TokChanged))
                return false;
            step.operand = static_cast<uint16_t>(tag_count_++);
            ++depth;
            break;
        }
        case TokInteger: {
            int32_t constant = 0;
            if (!reader.read_int32(constant))
                return false;
            step.kind = step_integer;
            ++depth;
            break;
        }
        case TokReal: {
            double constant = 0.0;
            if (!reader.read_double(constant))
                return false;
            step.kind = step_real;
            ++depth;
            break;
        }
        default: {
            const int operation = operation_of_token(code);
            const int arity = is_unary(operation) ? 1 : 2;
            if (operation == 0 || depth < arity)
                return false;
            depth -= arity - 1;
            if (const int arithmetic = arithmetic_index(operation); arithmetic >= 0) {
                // An operator right behind a tag takes the tag into its own step.
                Step* last = step_count_ > 0 ? &steps_[step_count_ - 1] : nullptr;
                if (last != nullptr && last->kind == step_tag) {
                    last->kind = static_cast<StepKind>(step_add_tag + arithmetic);
                    continue;
                }
                step.kind = static_cast<StepKind>(step_add + arithmetic);
            } else if (operation == OpNegate) {
                step.kind = step_negate;
            } else {
                step.kind = step_operator;
                step.operation = static_cast<uint8_t>(operation - OpNegate);
            }
            break;
        }
        }
        if (depth > max_depth)
            return false;
        steps_[step_count_++] = step;
    }
    steps_[step_count_] = Step{step_end, 0, 0};
    if (depth != 1)
        return false;
    real_candidate_ = real_path_ = decode_real_candidate();
    return true;
}

bool CExpressionPlan::decode_real_candidate() const {
    // A lone constant keeps the quality of a constant, which the real path does not
    // give.
    if (step_count_ == 1 && steps_[0].kind != step_tag)
        return false;
    // The types of the stack with every tag a real: the walk's integers are exact in a
    // real, and an operator on a real and an integer works on reals, so only an
    // operator on integers alone (which wraps) needs the general path.
    bool real[max_depth];
    int top = -1;
    for (int i = 0; i < step_count_; ++i) {
        switch (steps_[i].kind) {
        case step_tag:
        case step_real:
            real[++top] = true;
            break;
        case step_integer:
            real[++top] = false;
            break;
        case step_add:
        case step_subtract:
        case step_multiply:
            if (!real[top] && !real[top - 1])
                return false;
            real[--top] = true;
            break;
        case step_divide:
            real[--top] = true;
            break;
        case step_add_tag:
        case step_subtract_tag:
        case step_multiply_tag:
        case step_divide_tag:
            real[top] = true;
            break;
        case step_negate:
            // An integer negates as an integer: -0 is no -0.0, -INT_MIN wraps.
            if (!real[top])
                return false;
            break;
        default:
            return false;
        }
    }
    return real[0];
}

bool CExpressionPlan::Holds(const uint8_t* block, int size) const {
    return size == size_ && std::memcmp(block, bytes_, static_cast<size_t>(size)) == 0;
}

bool CExpressionPlan::HeadersOutdated() const {
    return header_generation_ != CVoxDatabase::HeaderGeneration();
}

void CExpressionPlan::FindHeaders(const CElementReader& elements) {
    for (int i = 0; i < tag_count_; ++i)
        headers_[i] = elements.ValueHeader(tags_[i]);
    header_generation_ = CVoxDatabase::HeaderGeneration();
    real_path_ = real_candidate_;
}

CExpressionPlanTable::CExpressionPlanTable() : places_(new Place[place_count]) {}

[[gnu::always_inline]] inline CExpressionPlan* CExpressionPlanTable::find_plan(const uint8_t* block,
                                                                               int size) noexcept {
    if (size <= expression_header_size || size > CExpressionPlan::max_block_size)
        return nullptr;
    // Blocks lie at least 8 bytes apart; the multiplier spreads neighbouring addresses.
    const uint64_t address = reinterpret_cast<uintptr_t>(block) >> 3;
    Place& place = places_[(address * 0x9E3779B97F4A7C15ull) >> (64 - 8)];
    static_assert(place_count == 1 << 8);
    if (place.block != block || !place.plan.Holds(block, size))
        take_place(place, block, size);
    return place.numeric ? &place.plan : nullptr;
}

// Out of the runs' way: a run that finds its plan makes no frame for decoding.
[[gnu::noinline]] void CExpressionPlanTable::take_place(Place& place, const uint8_t* block,
                                                        int size) noexcept {
    place.block = block;
    place.numeric = place.plan.Decode(block, size);
}

namespace {

// A plan step of an operator on the two numbers on top, the result in place of the left.
template <int Operation> [[gnu::always_inline]] inline void arithmetic(CNumberSlot*& top) {
    apply_arithmetic_value<Operation>(top[-1], top[0]);
    top[-1].quality &= top[0].quality;
    --top;
}

// The tag reads of one run. A tag of one cell whose header the plan keeps is read through
// it; any other, and the plan's headers when they are outdated, take an element reader,
// made on first need.
class CPlanReads {
public:
    explicit CPlanReads(CExpressionPlan& plan) {
        if (plan.HeadersOutdated())
            plan.FindHeaders(reader());
    }

    // The tag's value as a stack number; false for what the walk must read.
    [[gnu::always_inline]] bool read(TAGBASE* header, const CVar& var, CNumberSlot& value) {
        CElementNumber read;
        if (header != nullptr && CElementReader::HasOneCell(*header)) {
            if (!CElementReader::ReadOneCell(*header, read))
                return false;
        } else {
            // Its own record, so that `read` can stay in registers.
            CElementNumber general;
            if (!read_in_general(var, general))
                return false;
            read = general;
        }
        if (read.real)
            value = CNumberSlot{2, read.quality, 0, read.real_value};
        else
            value = CNumberSlot{1, read.quality, read.integer_value,
                                static_cast<double>(read.integer_value)};
        return true;
    }

private:
    [[gnu::noinline]] bool read_in_general(const CVar& var, CElementNumber& read) {
        return reader().ReadNumber(var, read);
    }
    const CElementReader& reader() {
        if (!elements_)
            elements_.emplace();
        return *elements_;
    }

    std::optional<CElementReader> elements_;
};

// A plan step of an operator on the number on top and a tag.
template <int Operation>
[[gnu::always_inline]] inline bool arithmetic_with_tag(CPlanReads& reads, TAGBASE* header,
                                                       const CVar& var, CNumberSlot& top) {
    CNumberSlot value;
    if (!reads.read(header, var, value) || (Operation == OpDivide && value.real == 0.0))
        return false;
    apply_arithmetic_value<Operation>(top, value);
    top.quality &= value.quality;
    return true;
}

} // namespace

// The value into the caller's record, as the walk copies a number.
[[gnu::always_inline]] static inline bool finish(const CExpressionPlan& plan,
                                                 const CNumberSlot& value, CMathValue& result) {
    // A value that an operator made (every plan of more than one step ends with one).
    store_number(result, value,
                 plan.step_count() > 1 ? (IsGoodQuality(value.quality) ? good_quality : 0)
                                       : value.quality);
    return true;
}

// The general path, for any plan; its own frame, so that the real path's stays small.
[[gnu::noinline]] static bool run_plan(CExpressionPlan& plan, CMathValue& result) {
    CPlanReads reads(plan);
    TAGBASE* const* const headers = plan.headers();
    const uint8_t* const bytes = plan.bytes();
    const CVar* const tags = plan.tags();
    // The values from stack[1] on: `top` starts at the slot below the first.
    CNumberSlot stack[CExpressionPlan::max_depth + 1];
    CNumberSlot* top = stack;
    // Quality: each operator takes the AND of its operands' qualities (good when both
    // are), and a result made by an operator becomes 192 or 0 at the end, as each
    // operator of the walk makes it: the same, with one instruction per operator.
    for (const CExpressionPlan::Step* step = plan.steps();; ++step) {
        switch (step->kind) {
        case CExpressionPlan::step_tag:
            if (!reads.read(headers[step->operand], tags[step->operand], *++top))
                return false;
            break;
        case CExpressionPlan::step_integer: {
            const int32_t constant = int32_at(bytes + step->operand);
            *++top = CNumberSlot{1, good_quality, constant, static_cast<double>(constant)};
            break;
        }
        case CExpressionPlan::step_real:
            *++top = CNumberSlot{2, good_quality, 0, double_at(bytes + step->operand)};
            break;
        case CExpressionPlan::step_add:
            arithmetic<OpAdd>(top);
            break;
        case CExpressionPlan::step_subtract:
            arithmetic<OpSubtract>(top);
            break;
        case CExpressionPlan::step_multiply:
            arithmetic<OpMultiply>(top);
            break;
        case CExpressionPlan::step_divide:
            // The walk reports a division by zero.
            if (top->real == 0.0)
                return false;
            arithmetic<OpDivide>(top);
            break;
        case CExpressionPlan::step_add_tag:
            if (!arithmetic_with_tag<OpAdd>(reads, headers[step->operand], tags[step->operand],
                                            *top))
                return false;
            break;
        case CExpressionPlan::step_subtract_tag:
            if (!arithmetic_with_tag<OpSubtract>(reads, headers[step->operand], tags[step->operand],
                                                 *top))
                return false;
            break;
        case CExpressionPlan::step_multiply_tag:
            if (!arithmetic_with_tag<OpMultiply>(reads, headers[step->operand], tags[step->operand],
                                                 *top))
                return false;
            break;
        case CExpressionPlan::step_divide_tag:
            if (!arithmetic_with_tag<OpDivide>(reads, headers[step->operand], tags[step->operand],
                                               *top))
                return false;
            break;
        case CExpressionPlan::step_negate:
            apply_negation(*top);
            break;
        case CExpressionPlan::step_operator: {
            const int operation = OpNegate + step->operation;
            if (is_unary(operation)) {
                apply_operator_in_place(operation, *top, *top);
            } else {
                apply_operator_in_place(operation, top[-1], top[0]);
                --top;
            }
            break;
        }
        case CExpressionPlan::step_end:
            return finish(plan, stack[1], result);
        default:
            __builtin_unreachable();
        }
    }
}

namespace {

// A tag read of the real path: false for anything but a real in the one cell of the
// plan's header.
[[gnu::always_inline]] inline bool read_real(TAGBASE* header, double& value, uint16_t& quality) {
    return header != nullptr && CElementReader::HasOneCell(*header) &&
           CElementReader::ReadOneReal(*header, value, quality);
}

enum class RealRun { done, left };

} // namespace

// The real path of a plan (see CExpressionPlan::real_path): a stack of reals and one
// quality, the AND of the tags' qualities, which gives the walk's quality as the
// general path's does. `left` (nothing changed but used marks) for a tag of another
// kind, which also leaves the path, and for a division by zero.
[[gnu::always_inline]] static inline RealRun run_real_plan(CExpressionPlan& plan,
                                                           CMathValue& result) {
    TAGBASE* const* const headers = plan.headers();
    const uint8_t* const bytes = plan.bytes();
    // As the general path's, from stack[1] on.
    double stack[CExpressionPlan::max_depth + 1];
    double* top = stack;
    uint16_t quality = 0xFFFF;
    double value;
    const auto leave = [&plan] {
        plan.LeaveRealPath();
        return RealRun::left;
    };
    for (const CExpressionPlan::Step* step = plan.steps();; ++step) {
        switch (step->kind) {
        case CExpressionPlan::step_tag:
            if (!read_real(headers[step->operand], *++top, quality))
                return leave();
            break;
        case CExpressionPlan::step_integer:
            *++top = static_cast<double>(int32_at(bytes + step->operand));
            break;
        case CExpressionPlan::step_real:
            *++top = double_at(bytes + step->operand);
            break;
        case CExpressionPlan::step_add:
            top[-1] += top[0];
            --top;
            break;
        case CExpressionPlan::step_subtract:
            top[-1] -= top[0];
            --top;
            break;
        case CExpressionPlan::step_multiply:
            top[-1] *= top[0];
            --top;
            break;
        case CExpressionPlan::step_divide:
            if (top[0] == 0.0)
                return RealRun::left;
            top[-1] /= top[0];
            --top;
            break;
        case CExpressionPlan::step_add_tag:
            if (!read_real(headers[step->operand], value, quality))
                return leave();
            *top += value;
            break;
        case CExpressionPlan::step_subtract_tag:
            if (!read_real(headers[step->operand], value, quality))
                return leave();
            *top -= value;
            break;
        case CExpressionPlan::step_multiply_tag:
            if (!read_real(headers[step->operand], value, quality))
                return leave();
            *top *= value;
            break;
        case CExpressionPlan::step_divide_tag:
            if (!read_real(headers[step->operand], value, quality))
                return leave();
            if (value == 0.0)
                return RealRun::left;
            *top /= value;
            break;
        case CExpressionPlan::step_negate:
            *top = -*top;
            break;
        case CExpressionPlan::step_end: {
            const CNumberSlot number{2, quality, 0, stack[1]};
            finish(plan, number, result);
            return RealRun::done;
        }
        case CExpressionPlan::step_operator:
            // Not in a real candidate.
            return leave();
        default:
            __builtin_unreachable();
        }
    }
}

const CExpressionPlan* CExpressionPlanTable::Find(const uint8_t* block, int size) noexcept {
    return find_plan(block, size);
}

bool CExpressionPlanTable::Run(const uint8_t* block, int size, CMathValue& result) noexcept {
    CExpressionPlan* plan = find_plan(block, size);
    if (plan == nullptr)
        return false;
    // With outdated headers the general path runs, which finds them again.
    if (plan->real_path() && !plan->HeadersOutdated() &&
        run_real_plan(*plan, result) == RealRun::done)
        return true;
    return run_plan(*plan, result);
}
