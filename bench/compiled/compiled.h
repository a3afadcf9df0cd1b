// The compiled realisations of the fast candidates: the same ideas written in C++ and left to the
// compiler (bench/compiled/), each labelled as its candidate with ".cc". The companion benchmark
// checks and times them beside the hand-written candidates.
#pragma once

#include "candidates/contract.h"

extern "C" {
CandidateResult CALLEE_POPS CompiledFinstr2(const char* mainText, const char* pattern);
CandidateResult CALLEE_POPS CompiledFinstr3(const char* mainText, const char* pattern);
CandidateResult CALLEE_POPS CompiledInStrQ(const char* mainText, const char* pattern);
CandidateResult CALLEE_POPS CompiledInstrVq(const char* mainText, const char* pattern);
CandidateResult CALLEE_POPS CompiledInstrVqw(const char* mainText, const char* pattern);
CandidateResult CALLEE_POPS CompiledBMRoxDB(const char* mainText, const char* pattern);
}

struct CompiledRealisation {
  const char* label;  // the candidate's label and ".cc"
  Candidate entry;
};

// In CandidateTable order.
inline constexpr CompiledRealisation CompiledRealisationTable[] = {
    {"finstr2.cc", CompiledFinstr2},   {"finstr3.cc", CompiledFinstr3},
    {"InStrQ.cc", CompiledInStrQ},     {"InstrVq.cc", CompiledInstrVq},
    {"InstrVqw.cc", CompiledInstrVqw}, {"BMRoxDB.cc", CompiledBMRoxDB},
};
