// A routine that breaks the calling contract on every test case: it returns with the stack pointer
// 8 bytes low (on 32-bit x86: without removing its arguments).
//
// searchbench-routine: label=AbiStack answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(AbiStack)
#if defined(__x86_64__)
  pop %rcx
  sub $8, %rsp
  xor %eax, %eax
  jmp *%rcx
#elif defined(__i386__)
  xor %eax, %eax
  ret
#else
#error "written for x86"
#endif
ROUTINE_END(AbiStack)
