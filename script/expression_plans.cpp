// Plans of numeric expressions (see expression_plans.h).
#include "script/expression_plans.h"

#include "script/expression_tokens.h"
#include "script/math_conversions.h"
#include "script/number_operators.h"
#include "tags/element_reader.h"

bool CExpressionPlan::Decode(const uint8_t* block, int size) noexcept {
    step_count_ = 0;
    tag_count_ = 0;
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
            switch (operation) {
            case OpAdd:
                step.kind = step_add;
                break;
            case OpSubtract:
                step.kind = step_subtract;
                break;
            case OpMultiply:
                step.kind = step_multiply;
                break;
            case OpDivide:
                step.kind = step_divide;
                break;
            case OpNegate:
                step.kind = step_negate;
                break;
            default:
                step.kind = step_operator;
                step.operation = static_cast<uint8_t>(operation - OpNegate);
                break;
            }
            break;
        }
        }
        if (depth > max_depth)
            return false;
        steps_[step_count_++] = step;
    }
    return depth == 1;
}

CExpressionPlanTable::CExpressionPlanTable() : places_(new Place[place_count]) {}

const CExpressionPlan* CExpressionPlanTable::Find(const uint8_t* block, int size) noexcept {
    if (size <= expression_header_size || size > CExpressionPlan::max_block_size)
        return nullptr;
    // Blocks lie at least 8 bytes apart; the multiplier spreads neighbouring addresses.
    const uint64_t address = reinterpret_cast<uintptr_t>(block) >> 3;
    Place& place = places_[(address * 0x9E3779B97F4A7C15ull) >> (64 - 8)];
    static_assert(place_count == 1 << 8);
    if (place.block != block || !place.plan.Holds(block, size)) {
        place.block = block;
        place.numeric = place.plan.Decode(block, size);
    }
    return place.numeric ? &place.plan : nullptr;
}

namespace {

// A plan step of an operator on the two numbers on top, the result in place of the left.
template <int Operation> [[gnu::always_inline]] inline void arithmetic(CNumberSlot*& top) {
    apply_arithmetic<Operation>(top[-1], top[0]);
    --top;
}

} // namespace

bool RunExpressionPlan(const CExpressionPlan& plan, CMathValue& result) noexcept {
    const CElementReader elements;
    const uint8_t* const bytes = plan.bytes();
    const CVar* const tags = plan.tags();
    CNumberSlot stack[CExpressionPlan::max_depth];
    CNumberSlot* top = stack - 1;
    const CExpressionPlan::Step* step = plan.steps();
    const CExpressionPlan::Step* const end = step + plan.step_count();
    for (; step != end; ++step) {
        switch (step->kind) {
        case CExpressionPlan::step_tag: {
            CElementNumber read;
            if (!elements.ReadNumber(tags[step->operand], read))
                return false;
            ++top;
            if (read.real)
                *top = CNumberSlot{2, read.quality, 0, read.real_value};
            else
                *top = CNumberSlot{1, read.quality, read.integer_value,
                                   static_cast<double>(read.integer_value)};
            break;
        }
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
        }
    }
    const CNumberSlot& value = stack[0];
    result.type = value.type;
    if (value.type == 2)
        result.payload.real = value.real;
    else
        result.payload.integer = value.integer;
    result.first_pass = 0;
    result.loop_ended = 0;
    result.loop_variable = CVar{};
    result.quality = value.quality;
    return true;
}
