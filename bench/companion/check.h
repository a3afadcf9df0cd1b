// The check: before anything is timed every routine answers every case once, against
// ReferenceFind under the report's result check.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/companion/cases.h"
#include "bench/companion/routines.h"
#include "candidates/contract.h"

namespace companion {

// ReferenceFind's answer under the result check's rules; where it declines (-1: the pattern is not
// shorter than the text) the plain first occurrence is accepted too.
bool CandidateAgrees(CandidateResult result, const SearchCase& c);
bool PeerAgrees(int64_t position, const SearchCase& c);
// The case's pattern length is one the routine handles.
bool InRange(const Routine& routine, const SearchCase& c);
// Every routine answers every case it is timed on once; a wrong answer or a fault ends the
// program with a line naming the routine and the case (and the fault, where it faulted).
void CheckEveryAnswer(const std::vector<Routine>& routines, const std::vector<SearchCase>& cases);

}  // namespace companion
