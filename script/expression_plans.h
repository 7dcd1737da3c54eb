// Plans of numeric expressions. A block whose tokens are only tag reads, number constants
// and operators is decoded once into a plan: a copy of the block's bytes and the list of
// its steps, with every operand found inside the copy. The plans are kept by block
// address, and a plan is used only while the block at that address holds exactly the
// bytes of its copy, so a block that the caller changed or reused is decoded afresh.
// Running a plan gives what the executor's walk gives the block; whatever the plan cannot
// take as it comes (a tag it cannot read as a number in one resolution, a division by
// zero) it leaves to the walk, having changed nothing but the tags' used marks. The table
// is the script room's and is used under RuntimeLock.
//
//   CSingleLock hold(GetVoxtaneApp().RuntimeLock);
//   if (!ScriptRuntime().m_expressionPlans.Run(block, size, result)) { /* the walk */ }
#pragma once

#include "exports/types.h"
#include "script/math_value.h"

#include <cstdint>
#include <cstring>
#include <memory>

class CElementReader;
class TAGBASE;

class CExpressionPlan {
public:
    // Larger blocks, and blocks of more steps or deeper stacks, have no plan.
    static constexpr int max_block_size = 256;
    static constexpr int max_steps = 64;
    static constexpr int max_depth = 32;
    // A tag takes twelve bytes of the block, so no plan reaches this; decoding checks it
    // all the same.
    static constexpr int max_tags = max_steps / 2 + 1;

    enum StepKind : uint8_t {
        step_tag,
        step_integer,
        step_real,
        // On the two values on top.
        step_add,
        step_subtract,
        step_multiply,
        step_divide,
        // On the value on top and a tag read right then: a tag and the operator after
        // it in one step.
        step_add_tag,
        step_subtract_tag,
        step_multiply_tag,
        step_divide_tag,
        step_negate,
        step_operator,
        // After the last step: the run ends.
        step_end,
    };
    struct Step {
        StepKind kind;
        uint8_t operation; // step_operator: the operation less OpNegate
        uint16_t operand;  // a tag's place in tags(), a constant's offset in the copy
    };

    // Copies the block (`size` bytes, its size field) and decodes the copy; false when it
    // is no numeric expression (or too large), the copy then kept all the same.
    bool Decode(const uint8_t* block, int size) noexcept;
    // Whether the block holds the bytes of the copy.
    bool Holds(const uint8_t* block, int size) const;

    const uint8_t* bytes() const { return bytes_; }
    int size() const { return size_; }
    const Step* steps() const { return steps_; }
    // The tag references of the steps, decoded.
    const CVar* tags() const { return tags_; }
    // Their headers (nullptr for any but a plain reference of a tag's value), as found
    // in the header generation of the plan.
    TAGBASE* const* headers() const { return headers_; }
    // Whether the headers were found in another header generation than now, and finding
    // them again (RuntimeLock held).
    bool HeadersOutdated() const;
    void FindHeaders(const CElementReader& elements);
    int step_count() const { return step_count_; }

    // Whether runs try the plan's real path first: a plan whose values are all reals
    // while its tags hold reals (no operator on two integers, no other operator than the
    // four and negation, a real at the end) runs on a stack of reals. A run that meets a
    // tag of another kind leaves the path, until the headers are found again.
    bool real_path() const { return real_path_; }
    void LeaveRealPath() { real_path_ = false; }

private:
    bool decode_real_candidate() const;

    int size_ = 0;
    int step_count_ = 0;
    int tag_count_ = 0;
    uint8_t bytes_[max_block_size];
    Step steps_[max_steps + 1]; // and step_end
    CVar tags_[max_tags];
    TAGBASE* headers_[max_tags];
    // 0: no headers found yet (generations start at 1).
    uint64_t header_generation_ = 0;
    bool real_candidate_ = false;
    bool real_path_ = false;
};

// The plans, one place per address (a later block at a place takes it over).
class CExpressionPlanTable {
public:
    CExpressionPlanTable();
    CExpressionPlanTable(const CExpressionPlanTable&) = delete;
    CExpressionPlanTable& operator=(const CExpressionPlanTable&) = delete;

    // The plan of the block (`size` bytes, its size field), decoding it when its place
    // holds another block or other bytes; nullptr when the block has none.
    const CExpressionPlan* Find(const uint8_t* block, int size) noexcept;
    // Runs the block from its plan into `result` (RuntimeLock held). False, with `result`
    // untouched, when the walk must run it instead.
    bool Run(const uint8_t* block, int size, CMathValue& result) noexcept;

    static constexpr int place_count = 256;

private:
    struct Place {
        const uint8_t* block = nullptr;
        bool numeric = false;
        CExpressionPlan plan;
    };
    CExpressionPlan* find_plan(const uint8_t* block, int size) noexcept;
    void take_place(Place& place, const uint8_t* block, int size) noexcept;

    std::unique_ptr<Place[]> places_;
};
