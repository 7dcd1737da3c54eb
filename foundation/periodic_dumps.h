// Periodic dumps: at [Dump] StackDumpPeriod a small dump "WinDumpStack_..." and at
// CompleteDumpPeriod a complete dump "WinDumpComplete_...", each with the task trace
// rings saved beside it ("TcpServerStackLog_...", "TcpServerCompleteLog_..."), numbered
// on from the files already in the dump folder and pruned to [Dump] PeriodicHistorySize
// files of each name. The blink timer calls RunPeriodicDumps on every tick.
//
//   RunPeriodicDumps();   // writes what is due, nothing otherwise
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the two kinds keep between runs: the tick of the last dump, the dump and log
// counters (0 until the first file of the kind in this process), and the milliseconds
// carried out of the 32-bit tick difference since the kind's last dump, which lets a
// period run past the tick's range. Start-up starts them afresh (ResetPeriodicDumps).
struct CPeriodicDumpState {
    uint32_t last_stack_dump_tick = 0;
    uint32_t last_complete_dump_tick = 0;
    int stack_dump_counter = 0;
    int complete_dump_counter = 0;
    int stack_log_counter = 0;
    int complete_log_counter = 0;
    uint64_t stack_carried_milliseconds = 0;
    uint64_t complete_carried_milliseconds = 0;
};

// Start-up: both kinds count their periods from now, with no dump or log made yet.
void ResetPeriodicDumps();

// Writes the stack dump and then the complete dump when each is due: periodic dumps
// enabled, the kind's period not 0 and at least the period elapsed since its last
// dump. The time is the difference of 32-bit ticks, so the tick's wrap changes
// nothing; once that difference passes half the tick's range (24.8 days) it is carried
// into a 64-bit count and the kind's last tick moves on, so periods beyond the tick's
// 49.7 days are met too, as long as two calls are less than 49.7 days apart (the blink
// calls several times a second). Holds RuntimeLock.
void RunPeriodicDumps();

// The parts of a local time that the file names show.
struct PeriodicDumpTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// "<folder><prefix>_YY_MM_DD_hh_mm_NNNN<extension>": the year less 2000 for years after
// 2000 (else the whole year), the counter with at least four digits.
std::u16string PeriodicFileName(std::u16string_view folder, std::u16string_view prefix,
                                const PeriodicDumpTime& time, int counter,
                                std::u16string_view extension);

// The number of a periodic file's name ("WinDumpStack_09_03_03_14_05_0007.dmp" gives 7
// for the prefix "WinDumpStack" and the extension ".dmp", ignoring case); -1 for a name
// of another form. Numbers of more than four digits count, so that counters past 9999
// keep their files in the numbering and the pruning.
int PeriodicFileNumber(std::u16string_view name, std::u16string_view prefix,
                       std::u16string_view extension);
