// Must be stopped by the step test with its fault's line, as the report names it: it declares a
// 16-byte vector scan, but reads address 16 at once.
//
// searchbench-routine: label=VxFault answer=position main-past=0 pattern-past=0 patterns=all
// needs=none properties=vector-scan:16
#include "candidates/routine.h"

EXTRA_ROUTINE(VxFault) {
  static_cast<void>(mainText);
  static_cast<void>(pattern);
  // Hidden from the compiler, which would otherwise see a read of no object.
  uintptr_t unmapped = 16;
  asm("" : "+r"(unmapped));
  return *reinterpret_cast<const volatile uint32_t*>(unmapped);
}
