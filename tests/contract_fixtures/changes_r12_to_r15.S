// A routine that breaks the calling contract on every test case: it changes r12 to r15 (esi and edi
// on 32-bit x86), which the caller keeps.
//
// searchbench-routine: label=AbiR12 answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(AbiR12)
#if defined(__x86_64__)
  xor %r12d, %r12d
  xor %r13d, %r13d
  xor %r14d, %r14d
  xor %r15d, %r15d
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  xor %esi, %esi
  xor %edi, %edi
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(AbiR12)
