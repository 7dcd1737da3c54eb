// The worksheet runner (see worksheet_runner.h).
#include "script/worksheet_runner.h"

#include "exports/vx.h"
#include "foundation/record_pools.h"
#include "foundation/trace.h"
#include "platform/format.h"
#include "platform/text.h"
#include "script/expression_executor.h"
#include "script/expression_tokens.h"
#include "script/math_conversions.h"

#include <algorithm>

namespace {

// Runs one group of a worksheet as a small program over row numbers. RunWorksheetGroup checks the
// group and its condition, then a CGroupRun walks the rows: kind_of sorts each row, and the
// handler for that kind evaluates the expression, writes any result and returns the number of the
// next row to visit. Loops and jumps are therefore nothing but returned row numbers. The handlers
// share one scratch value and a stack of open FOR rows, so the value is cleared before each
// evaluation. A step counter bounds the walk.
enum class RowKind { ordinary, for_header, next, go_to };

// A null expression counts as size 0, so callers can compare sizes without a null check of their
// own.
int block_size(const unsigned char* expression) {
    return expression != nullptr ? expression_block_size(expression, expression_header_size) : 0;
}

// The target tag decides before the expression does: a row with the GOTO tag is a jump even if its
// expression begins with TokFor.
RowKind kind_of(const WorksheetRow& row) {
    if (row.target.tag == worksheet_next_tag)
        return RowKind::next;
    if (row.target.tag == worksheet_goto_tag)
        return RowKind::go_to;
    // The first token code takes two bytes after the header, so a shorter block cannot be a FOR
    // and is not read.
    if (block_size(row.expression) >= expression_header_size + 2) {
        CExpressionReader reader(row.expression, block_size(row.expression));
        int16_t code = 0;
        if (reader.peek_int16(code) && code == TokFor)
            return RowKind::for_header;
    }
    return RowKind::ordinary;
}

// A null expression never reaches ExecuteExpression; the value is only cleared. The item is the
// row number put into the execution place, or -1 when a group's condition runs.
void run(const unsigned char* expression, CMathValue& value, int group, int item, int task) {
    const CExecutionPlace place{group, item, task, nullptr};
    if (expression == nullptr) {
        ClearMathValue(value);
        return;
    }
    ExecuteExpression(expression, block_size(expression), value, place);
}

// The value's type picks the write call, and its quality goes along with it. A value of a type
// other than 1, 2 or 3 writes nothing, so the target tag is left as it was.
void write_result(const CVar& target, const CMathValue& value, int task) {
    FILETIME now{};
    VXGetCurrentFileTime(&now);
    switch (value.type) {
    case 1:
        VXWriteIntEx(&target, value.payload.integer, value.quality, &now, task);
        break;
    case 2:
        VXWriteDoubleEx(&target, value.payload.real, value.quality, &now, task);
        break;
    case 3:
        VXWriteStringEx(&target, value.payload.text, value.quality, &now, task);
        break;
    default:
        break;
    }
}

void clear_for_row(CMathValue& value) {
    ClearMathValue(value);
}

// Text is converted by MathReal and then compared with zero like a real. A value of a type other
// than 1, 2 or 3 counts as false, so such a condition keeps the group from running.
bool condition_holds(const CMathValue& value) {
    switch (value.type) {
    case 1:
        return value.payload.integer != 0;
    case 2:
        return value.payload.real != 0.0;
    case 3:
        return MathReal(value) != 0.0;
    default:
        return false;
    }
}

// Whether a label's value matches the GOTO's by the GOTO value's type.
bool label_matches(const CMathValue& go_to, const CMathValue& label) {
    // The label is converted to the GOTO's type, never the other way round: for a GOTO value of
    // integer 10, MathInteger of the label must be 10. A GOTO value of another type matches no
    // label.
    switch (go_to.type) {
    case 1:
        return MathInteger(label) == go_to.payload.integer;
    case 2:
        return MathReal(label) == go_to.payload.real;
    case 3: {
        char16_t text[math_text_capacity];
        const int length = MathText(label, text);
        return std::u16string_view(text, static_cast<size_t>(length)) ==
               std::u16string_view(go_to.payload.text, static_cast<size_t>(MathTextLength(go_to)));
    }
    default:
        return false;
    }
}

// A pooled value, returned when it goes out of scope.
class CPooledValue {
public:
    // The value is cleared on taking it, so nothing from an earlier use of the pool entry can show
    // through. The destructor gives it back on every way out of the scope, and copying is deleted
    // because two owners would free the same entry twice.
    CPooledValue() : value_(RecordPools().math_value_pool.Alloc()) { ClearMathValue(*value_); }
    ~CPooledValue() { RecordPools().math_value_pool.Free(value_); }
    CPooledValue(const CPooledValue&) = delete;
    CPooledValue& operator=(const CPooledValue&) = delete;
    CMathValue& operator*() const { return *value_; }

private:
    CMathValue* value_;
};

// State of one run over a group. It keeps a reference to the rows and a pointer to the labels, so
// both must outlive it.
class CGroupRun {
public:
    CGroupRun(const std::map<uint16_t, WorksheetRow>& rows, const std::vector<uint16_t>* labels,
              int group, int task)
        : rows_(rows), labels_(labels), group_(group), task_(task),
          count_(static_cast<int>(rows.size())) {}

    void run_rows(int step_limit) {
        int r = 0;
        // Counted in 64 bits, so the increment cannot overflow even with the largest int as limit.
        int64_t steps = 0;
        while (r < count_) {
            // The check comes before the row is looked up, so row numbers without a row cost a
            // step too. With a limit of 3, three visits go through and the fourth ends the run.
            if (++steps > step_limit) {
                RuntimeTrace(platform::Format(
                    u"Worksheet step limit reached. Group = %d, row = %d, steps = %d\n", group_ + 1,
                    r + 1, step_limit));
                return;
            }
            const WorksheetRow* row = find(r);
            if (row == nullptr) {
                ++r;
                continue;
            }
            switch (kind_of(*row)) {
            case RowKind::ordinary:
                r = ordinary_row(*row, r);
                break;
            case RowKind::for_header:
                r = for_row(*row, r);
                break;
            case RowKind::next:
                r = next_row(r);
                break;
            case RowKind::go_to:
                r = goto_row(*row, r);
                break;
            }
        }
    }

private:
    // The map's key has 16 bits. Without the range check, row 65536 would be cut to 0 and find the
    // first row.
    const WorksheetRow* find(int r) const {
        if (r < 0 || r > 0xFFFF)
            return nullptr;
        const auto found = rows_.find(static_cast<uint16_t>(r));
        return found != rows_.end() ? &found->second : nullptr;
    }

    int ordinary_row(const WorksheetRow& row, int r) {
        clear_for_row(value_);
        // Set after the clearing, which could otherwise undo it; the quality held after the run is
        // the one written to the target.
        value_.quality = 192;
        run(row.expression, value_, group_, r, task_);
        write_result(row.target, value_, task_);
        return r + 1;
    }

    // Opens a loop. The row is pushed before the expression runs, and first_pass = 1 tells this
    // start from the later passes that next_row makes. The result is written to the loop variable
    // even when the loop has already ended.
    int for_row(const WorksheetRow& row, int r) {
        for_stack_.push_back(r);
        clear_for_row(value_);
        value_.first_pass = 1;
        value_.loop_variable = row.target;
        value_.quality = 192;
        run(row.expression, value_, group_, r, task_);
        write_result(row.target, value_, task_);
        if (value_.loop_ended == 0)
            return r + 1;
        // The loop ended at once, so its body is skipped up to the NEXT of the same level. With
        // FOR at rows 2 and 3 and NEXT at 4 and 5, row 3 raises the level to 1, row 4 lowers it to
        // 0, and row 5 closes the loop, so the run goes on at row 6.
        int level = 0;
        for (int j = r + 1; j < count_; ++j) {
            const WorksheetRow* other = find(j);
            if (other == nullptr)
                continue;
            const RowKind kind = kind_of(*other);
            if (kind == RowKind::for_header) {
                ++level;
            } else if (kind == RowKind::next) {
                if (level == 0) {
                    for_stack_.pop_back();
                    return j + 1;
                }
                --level;
            }
        }
        RuntimeTrace(
            platform::Format(u"FOR without NEXT. Group = %d, row = %d\n", group_ + 1, r + 1));
        // Returning the row count ends the walk in run_rows.
        return count_;
    }

    // Closes the innermost loop by running its FOR header's expression again, with first_pass = 0
    // and this NEXT row as the item. The header's target gets the result on the last pass too.
    int next_row(int r) {
        if (for_stack_.empty()) {
            RuntimeTrace(
                platform::Format(u"NEXT without FOR. Group = %d, row = %d\n", group_ + 1, r + 1));
            return r + 1;
        }
        const int f = for_stack_.back();
        const WorksheetRow* header = find(f);
        if (header == nullptr) {
            for_stack_.pop_back();
            return r + 1;
        }
        clear_for_row(value_);
        value_.first_pass = 0;
        value_.loop_variable = header->target;
        value_.quality = 192;
        run(header->expression, value_, group_, r, task_);
        write_result(header->target, value_, task_);
        if (value_.loop_ended != 0) {
            for_stack_.pop_back();
            return r + 1;
        }
        // Goes back to the first row of the body, not to the header: visiting the header again
        // would push the loop a second time and start it over.
        return f + 1;
    }

    int goto_row(const WorksheetRow& row, int r) {
        clear_for_row(value_);
        value_.quality = 192;
        run(row.expression, value_, group_, r, task_);
        // A value of type -1 names no destination, so the run goes on with the next row and leaves
        // no trace.
        if (value_.type == -1)
            return r + 1;
        if (labels_ != nullptr) {
            // Labels are tried from the end of the list, so the last of several matching labels
            // wins. Each label's expression is evaluated anew for every GOTO and its result is
            // compared only, not written to the label row's target.
            for (auto label = labels_->rbegin(); label != labels_->rend(); ++label) {
                const WorksheetRow* label_row = find(*label);
                if (label_row == nullptr)
                    continue;
                CPooledValue label_value;
                (*label_value).quality = 192;
                run(label_row->expression, *label_value, group_, *label, task_);
                if (label_matches(value_, *label_value))
                    return *label + 1;
            }
        }
        RuntimeTrace(
            platform::Format(u"GOTO without label. Group = %d, row = %d\n", group_ + 1, r + 1));
        return r + 1;
    }

    const std::map<uint16_t, WorksheetRow>& rows_;
    const std::vector<uint16_t>* labels_;
    int group_;
    int task_;
    int count_;
    CMathValue value_{};
    // Row numbers of the open FOR headers, innermost last.
    std::vector<int> for_stack_;
};

// Tests the zero-based group against a size: with three groups, 2 is inside and 3 is outside.
bool outside(int group, size_t size) {
    return group < 0 || static_cast<size_t>(group) >= size;
}

} // namespace

void RunWorksheetGroup(const WorksheetConditions* conditions, const WorksheetRows* rows,
                       const WorksheetLabels* labels, int group, bool use_condition, int task,
                       int step_limit) {
    // The conditions' size matters only when the condition is to be used; a caller that skips it
    // may pass a shorter list.
    if (rows == nullptr || outside(group, rows->size()) ||
        (use_condition && conditions != nullptr && outside(group, conditions->size()))) {
        RuntimeTrace(platform::Format(u"MTExecuteList: no group %d", group + 1));
        return;
    }
    if (use_condition && conditions != nullptr) {
        const unsigned char* condition = (*conditions)[static_cast<size_t>(group)];
        // An absent condition, or one with nothing after its header, means that the group does not
        // run, not that it runs unconditionally.
        if (condition == nullptr || block_size(condition) == expression_header_size)
            return;
        CMathValue value{};
        run(condition, value, group, -1, task);
        if (!condition_holds(value))
            return;
    }
    // A group without a label list still runs; its GOTO rows then find no label, leave a trace and
    // fall through to the next row.
    const std::vector<uint16_t>* group_labels = labels != nullptr && !outside(group, labels->size())
                                                    ? &(*labels)[static_cast<size_t>(group)]
                                                    : nullptr;
    CGroupRun run_of_group((*rows)[static_cast<size_t>(group)], group_labels, group, task);
    run_of_group.run_rows(step_limit);
}
