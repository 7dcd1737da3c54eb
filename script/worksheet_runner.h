// The worksheet runner: one group of a host's math worksheet run once, its condition
// first, then its rows in order with FOR/NEXT loops and GOTO jumps to label rows, each
// result written to the row's target tag. Every row visited counts one step; a run that
// reaches the step limit (a GOTO loop the worksheet never ends) stops with a trace.
//
//   RunWorksheetGroup(&conditions, &rows, &labels, group, 1, task, 1000000);
#pragma once

#include "exports/mt.h"

#include <cstdint>
#include <map>
#include <vector>

using WorksheetConditions = std::vector<const unsigned char*>;
using WorksheetRows = std::vector<std::map<uint16_t, WorksheetRow>>;
using WorksheetLabels = std::vector<std::vector<uint16_t>>;

// Target tag numbers that mark the row kinds.
inline constexpr uint16_t worksheet_goto_tag = 13;
inline constexpr uint16_t worksheet_next_tag = 14;

void RunWorksheetGroup(const WorksheetConditions* conditions, const WorksheetRows* rows,
                       const WorksheetLabels* labels, int group, bool use_condition, int task,
                       int step_limit);
