// A routine that breaks the calling contract on every test case: it changes rsi, rdi and xmm6 (esi
// and edi on 32-bit x86): the caller's on Windows and on 32-bit x86, free under System V, where the
// routine keeps the rules.
//
// searchbench-routine: label=AbiRsi answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(AbiRsi)
#if defined(__x86_64__)
  xor %esi, %esi
  xor %edi, %edi
  pxor %xmm6, %xmm6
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
ROUTINE_END(AbiRsi)
