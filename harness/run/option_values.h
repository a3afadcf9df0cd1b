// The ranges and defaults of the options that take a number, each in one place: the option table
// (option_table.h) makes the parser's checks, its messages, --help and the man page from them,
// and the parts of the program that use a value take its default from here. Nothing here needs
// more than the compiler.
#pragma once

#include <cstdint>

// --repetitions: rounds of the whole table; each round is a whole table.
inline constexpr uint32_t DefaultRepetitions = 1;
inline constexpr uint32_t MaxRepetitions = 1000;
// --budget: the time a precise run (each repetition of one) may take to settle.
inline constexpr uint64_t MinBudgetNanoseconds = 100000000;
inline constexpr uint64_t DefaultBudgetNanoseconds = 5000000000;
inline constexpr uint64_t MaxBudgetNanoseconds = 3600000000000;
// --placements: the placements a precise run moves through (harness/measure/placement.h), the
// process's own and others mapped afresh, one for each stretch in turn.
inline constexpr uint32_t DefaultPlacements = 8;
inline constexpr uint32_t MaxPlacements = 64;
// --time-limit: the time a checking call may take (harness/guard/fault_guard.h).
inline constexpr uint64_t MinCallTimeFloorNanoseconds = 10000000;
inline constexpr uint64_t DefaultCallTimeFloorNanoseconds = 2000000000;
inline constexpr uint64_t MaxCallTimeFloorNanoseconds = 3600000000000;
