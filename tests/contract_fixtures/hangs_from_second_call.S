// A routine that answers its first call and never returns from any call after it: a plain search,
// then a jump to itself. It counts its calls in a cell of its own, so that a time limit missing
// from the calls after the checking call shows as a run that never ends.
//
// searchbench-routine: label=Hang2nd answer=position main-past=0 pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"
#include "tests/contract_fixtures/plain_search.inc"

#if defined(_WIN32)
  .data
#else
  .section .data
#endif
  .balign 4
hang_second_calls:
  .long 0

ROUTINE_BEGIN(Hang2nd)
#if defined(__x86_64__)
  movabs $hang_second_calls, %rax
  addl $1, (%rax)
  cmpl $1, (%rax)
#elif defined(__i386__)
  addl $1, hang_second_calls
  cmpl $1, hang_second_calls
#else
#error "written for x86"
#endif
  jne .Lforever
  PLAIN_SEARCH
.Lforever:
  jmp .Lforever
ROUTINE_END(Hang2nd)
