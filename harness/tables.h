// The fixed tables of the report: which candidates are timed, and on which test cases.
#pragma once

#include <cstdint>

#include "candidates/contract.h"

struct CandidateRow {
  const char* label;  // at most 8 characters, shown in the report's first column
  Candidate entry;
};

// Report order; a row's place is its candidate index. The report, the candidate test bench and
// the companion benchmark all read this table. One row per line, so a candidate joins with one.
// clang-format off
inline constexpr CandidateRow CandidateTable[] = {
    {"OVH", OVH},
    {"InstrVdx", InstrVdx},
    {"finstr2", finstr2},
    {"finstr3", finstr3},
    {"finstr6", finstr6},
    {"InStrQ", InStrQ},
    {"InstrVq", InstrVq},
    {"InstrVqw", InstrVqw},
    {"BMRoxDB", BMRoxDB},
};
// clang-format on
inline constexpr uint32_t CandidateCount = sizeof CandidateTable / sizeof CandidateTable[0];
