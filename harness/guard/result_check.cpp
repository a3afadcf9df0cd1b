/*
 * Checks a routine's answer against a reference, accepting either a position counted from 1 or an
 * address within the main text.
 */
#include "harness/guard/result_check.h"

#include "text/text.h"

bool IsAddressAnswer(CandidateResult result, const char* mainText, uint32_t textLength) {
  const auto first = reinterpret_cast<CandidateResult>(mainText);
  return result >= first && result - first <= textLength;
}

CandidateResult AnswerAsPosition(CandidateResult result, const char* mainText,
                                 uint32_t textLength) {
  // With the main text at 0x5000, an answer of 0x5004 becomes position 5. The terminator's address
  // still converts; values outside that range pass unchanged.
  return IsAddressAnswer(result, mainText, textLength)
             ? result - reinterpret_cast<CandidateResult>(mainText) + 1
             : result;
}

bool ResultAgrees(CandidateResult result, int32_t reference, const char* mainText) {
  // The reference's -1 and -2 compare sign-extended, as a 32-bit target would see them.
  const auto expected = static_cast<CandidateResult>(static_cast<intptr_t>(reference));
  return AnswerAsPosition(result, mainText, TextLength(mainText)) == expected;
}

bool ResultIsRight(CandidateResult result, const char* mainText, const char* pattern) {
  return ResultAgrees(result, ReferenceFind(1, mainText, pattern), mainText);
}
