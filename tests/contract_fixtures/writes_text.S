// A routine that breaks the calling contract on every test case: it writes into the main text,
// which is read-only.
//
// searchbench-routine: label=WriteTxt answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(WriteTxt)
#if defined(__x86_64__)
  movb $0, (ROUTINE_MAIN_TEXT)
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  mov 4(%esp), %eax
  movb $0, (%eax)
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(WriteTxt)
