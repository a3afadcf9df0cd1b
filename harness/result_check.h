// The check of a candidate's result against the reference search.
#pragma once

#include <cstdint>

#include "candidates/contract.h"

// Right when the result equals the reference's answer (position form), or when result - main + 1
// does (address form, at address width so 64-bit addresses are recognised). The overhead row is
// exempt whatever it returns: its callers ask CandidateRow::isOverhead before this.
bool ResultAgrees(CandidateResult result, int32_t reference, const char* mainText);
bool ResultIsRight(CandidateResult result, const char* mainText, const char* pattern);
