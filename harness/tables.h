// The fixed tables of the report: which candidates are timed, and on which test cases.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "candidates/contract.h"
#include "generated/extra_routines.h"

struct CandidateRow {
  const char* label;  // at most 8 characters, shown in the report's first column
  Candidate entry;
  uint32_t needs = 0;  // processor features beyond the baseline (CpuFeature bits)
  // The empty routine every figure is net of; its answer is exempt from the check.
  bool isOverhead = false;
};

// The nine, in report order (candidates/builtin_routines.def, one line each).
inline constexpr CandidateRow BuiltInCandidates[] = {
#define BUILTIN_ROUTINE(label, source, role, calls) \
  {#label, label, 0, std::string_view(#role) == "overhead"},
#include "candidates/builtin_routines.def"
#undef BUILTIN_ROUTINE
};
inline constexpr uint32_t BuiltInCandidateCount = std::size(BuiltInCandidates);

// Report order; a row's place is its candidate index: the nine, then the routines of
// candidates/extra/ (ExtraRoutineTable, which the build writes from their declarations). The
// report, the candidate test bench and the companion benchmark all read this table.
inline constexpr auto CandidateTable = [] {
  std::array<CandidateRow, BuiltInCandidateCount + ExtraRoutineTable.size()> table{};
  uint32_t at = 0;
  for (const CandidateRow& row : BuiltInCandidates)
    table[at++] = row;
  for (const RoutineDeclaration& extra : ExtraRoutineTable)
    table[at++] = {extra.label, extra.entry, extra.needs};
  return table;
}();
inline constexpr uint32_t CandidateCount = CandidateTable.size();

// The overhead row of `rows`, or NoOverheadRow.
inline constexpr uint32_t NoOverheadRow = UINT32_MAX;
constexpr uint32_t OverheadRowOf(const CandidateRow* rows, uint32_t rowCount) {
  for (uint32_t row = 0; row < rowCount; ++row)
    if (rows[row].isOverhead) return row;
  return NoOverheadRow;
}
inline constexpr uint32_t OverheadCandidateIndex =
    OverheadRowOf(CandidateTable.data(), CandidateCount);
static_assert(OverheadCandidateIndex != NoOverheadRow, "the table has no overhead row");

// Labels name rows, bench lines and entry symbols: no two rows share one.
constexpr bool LabelsDiffer() {
  for (uint32_t i = 0; i < CandidateCount; ++i)
    for (uint32_t j = i + 1; j < CandidateCount; ++j)
      if (std::string_view(CandidateTable[i].label) == CandidateTable[j].label) return false;
  return true;
}
static_assert(LabelsDiffer(), "two candidates share a label");

// The declaration of an extra routine by its label; nullptr for the nine.
constexpr const RoutineDeclaration* ExtraDeclarationOf(std::string_view label) {
  for (const RoutineDeclaration& extra : ExtraRoutineTable)
    if (label == extra.label) return &extra;
  return nullptr;
}
