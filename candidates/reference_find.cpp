// ReferenceFind: the plain search whose answers every cell is checked against. It measures both
// texts in full on every call, tests one byte per position, and compares the whole window (from
// its last byte back to its first) only where that byte matches.
#include "candidates/contract.h"
#include "text/text.h"

extern "C" int32_t CALLEE_POPS ReferenceFind(int32_t start, const char* mainText,
                                             const char* pattern) {
  const auto* main = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
  const auto mainLength = static_cast<int32_t>(FastTextLength(mainText));
  const auto patternLength = static_cast<int32_t>(FastTextLength(pattern));

  // The tests come in this order: start below 1, the length test, then start past the end.
  if (start < 1) return -2;
  if (patternLength >= mainLength) return -1;
  const int32_t fits = mainLength - patternLength + 1;
  if (start - 1 >= fits) return -2;

  for (int32_t i = start - 1; i <= mainLength - patternLength; ++i) {
    if (main[i] != pat[0]) continue;
    int32_t k = patternLength - 1;
    while (k >= 0 && main[i + k] == pat[k])
      --k;
    if (k < 0) return i + 1;
  }
  return 0;
}
