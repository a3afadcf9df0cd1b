// The routines under test: every candidate but the overhead routine, each run from the code slot,
// and beside them the searches a program would use instead (the peers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "candidates/contract.h"

namespace companion {

// A peer's answer: the 1-based position of the first occurrence, or 0.
using PeerSearch = int64_t (*)(const char* mainText, size_t mainLength, const char* pattern,
                               size_t patternLength);

int64_t PositionOf(const char* found, const char* mainText);

// A routine under test: a candidate (run from the slot) or a peer.
struct Routine {
  const char* name;
  Candidate candidate;  // nullptr for a peer
  PeerSearch peer;      // nullptr for a candidate
};

// The candidates in CandidateTable order, their compiled realisations (".cc"), then the peers. A
// candidate that needs a processor feature this processor lacks is left out: it is never executed.
std::vector<Routine> Routines();

// Pattern lengths a candidate handles; a row not listed handles every length. An extra routine's
// row comes from its declaration.
struct PatternRange {
  const char* label;
  size_t shortest, longest;
  std::string reason;
};
const PatternRange* RangeOf(const char* label);

}  // namespace companion
