#include "harness/result_check.h"

bool ResultAgrees(CandidateResult result, int32_t reference, const char* mainText) {
  // The reference's -1 and -2 compare sign-extended, as a 32-bit target would see them.
  const auto expected = static_cast<CandidateResult>(static_cast<intptr_t>(reference));
  if (result == expected) return true;
  return result - reinterpret_cast<CandidateResult>(mainText) + 1 == expected;
}

bool ResultIsRight(CandidateResult result, const char* mainText, const char* pattern) {
  return ResultAgrees(result, ReferenceFind(1, mainText, pattern), mainText);
}
