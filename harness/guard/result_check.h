// The check of a candidate's result against the reference search.
#pragma once

#include <cstdint>

#include "candidates/contract.h"

// An answer in the address form: an address from the text's first byte up to its terminator, at
// address width so that 64-bit addresses are recognised. Anything else is in the position form.
bool IsAddressAnswer(CandidateResult result, const char* mainText, uint32_t textLength);
// The answer as a position: an address-form answer converted (the text's first byte is 1), any
// other as it came. The check, the record and the placements all go by this one rule.
CandidateResult AnswerAsPosition(CandidateResult result, const char* mainText, uint32_t textLength);

// Right when the answer as a position equals the reference's answer. The overhead row is exempt
// whatever it returns: its callers ask CandidateRow::isOverhead before this.
bool ResultAgrees(CandidateResult result, int32_t reference, const char* mainText);
bool ResultIsRight(CandidateResult result, const char* mainText, const char* pattern);
