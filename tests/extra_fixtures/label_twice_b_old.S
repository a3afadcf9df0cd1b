// Must be rejected when CMake configures, with the other file of the same label: two routines
// under one label. label_twice_a_new.S is the one changed last, so the line names it first.
//
// searchbench-routine: label=Twice answer=position main-past=none pattern-past=none
// patterns=all needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(Twice)
  xor %eax, %eax
  ROUTINE_RETURN
ROUTINE_END(Twice)
