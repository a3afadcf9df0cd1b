// A chain of 10,000 dependent one-cycle adds, far longer than the code slot: called at its own
// place and timed by plain single counter reads, it gives ticks per core cycle with the call's
// overhead a small part of the whole, a check on the ruler's slope.
#include "candidates/routine.h"

ROUTINE_BEGIN(LongAddChain)
  xor %eax, %eax
  .rept 10000
  add $1, %eax
  .endr
  ROUTINE_RETURN
ROUTINE_END(LongAddChain)
