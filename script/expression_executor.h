// The expression executor: walks the postfix tokens of a compiled expression once,
// keeping intermediate values on a stack of its own (numbers in the stack's slots, texts
// and call results in pooled CMathValue records), reads tags and screen mnemonics, applies
// the operators and calls the built-in handlers by catalogue number. It never throws and
// never reads outside the block: problems are trace lines and a cleared quality in the
// result.
//
//   CExecutionPlace place{group, row, task, nullptr};
//   ExecuteExpression(block, expression_block_size(block, 4), result, place);
#pragma once

#include "script/math_value.h"

#include <cstdint>
#include <string>

// Where an expression runs, for the division-by-zero report and the execution traces:
// the worksheet group and row (item -1 a group's condition), or with a screen the item
// -1 a screen expression, -2 On Open, -3 While Open, -4 On Close, other an object.
struct CExecutionPlace {
    int group = 0;
    int item = 0;
    int task = -1;
    const char16_t* screen = nullptr;
};

// Operation numbers of the evaluator (MTExecuteHalvetFunction takes the same): 0 and up a
// catalogue function, -1 the FOR step, and these operators.
enum ExpressionOperation : int {
    OpForStep = -1,
    OpNegate = 2048,
    OpGreaterOrEqual = 2049,
    OpLessOrEqual = 2050,
    OpNotEqual = 2051,
    OpNot = 2052,
    OpAnd = 2053,
    OpOr = 2054,
    OpXor = 2055,
    OpMultiply = 2056,
    OpDivide = 2057,
    OpAdd = 2058,
    OpSubtract = 2059,
    OpBitAnd = 2060,
    OpBitOr = 2061,
    OpBitXor = 2062,
    OpGreater = 2063,
    OpLess = 2064,
    OpEqual = 2065,
    OpShiftRight = 2066,
    OpShiftLeft = 2067,
    OpComplement = 2068,
};

// Values the stack holds at most, and IF levels open at most.
inline constexpr int execution_stack_limit = 64;

// Evaluates the block into `result`. Reads stay inside the block's size field and inside
// `available` bytes (MTExecute, which gets no length, passes the size field itself).
void ExecuteExpression(const uint8_t* block, int available, CMathValue& result,
                       const CExecutionPlace& place);

// One evaluation of an operation on `count` arguments (first argument first); the
// result's quality is left to the caller except where the operation clears it. With
// `untaken` the result is the integer 0 and nothing is applied or called.
void EvaluateOperation(int operation, CMathValue& result, CMathValue** arguments, int count,
                       bool untaken, const CExecutionPlace& place);

// The division-by-zero message of the place (task name, screen, group and line).
std::u16string DivisionByZeroMessage(const CExecutionPlace& place);
// Traces that message and raises the "System Warning" event when the logger takes it.
void ReportDivisionByZero(const CExecutionPlace& place);
