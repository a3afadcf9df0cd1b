// OVH: the empty candidate. Its timing is the fixed cost of one measured call, which the report
// subtracts from every other cell. It reads nothing, writes nothing and sets no result: the
// return value is whatever the result register held. The one instruction is the return (on
// 32-bit x86 the one that removes the two arguments).
#include "candidates/routine.h"

ROUTINE_BEGIN(OVH)
  ROUTINE_RETURN
ROUTINE_END(OVH)
