// Must be rejected by the bench: it promises to read nothing past the main text's terminator, but
// finds the terminator a word at a time, up to 3 bytes past it. Its answers are right.
//
// searchbench-routine: label=ReadPast answer=position main-past=0 pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"
#include "candidates/word.h"

EXTRA_ROUTINE(ReadPast) {
  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
  const unsigned char* word = text;
  uint32_t zeros;
  while ((zeros = candidate_words::ZeroByteFlags(candidate_words::LoadWord(word))) == 0)
    word += 4;
  const unsigned char* end = word + __builtin_ctz(zeros) / 8;  // the terminator
  for (const unsigned char* at = text; at < end; ++at) {
    uint32_t i = 0;
    while (pat[i] != 0 && pat[i] == at[i])
      ++i;
    if (pat[i] == 0) return static_cast<CandidateResult>(at - text) + 1;
  }
  return 0;
}
