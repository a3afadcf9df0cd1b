// The ruler: routines of known length in core cycles, timed from the code slot exactly as the
// candidates are. Rung N is a chain of N dependent one-cycle register adds ending in the
// candidates' return; its answer is N (the chain starts from a zeroing idiom, which no execution
// unit waits on).
//
// The figures of the rungs give the counter's ticks per core cycle (their slope above the call's
// dead zone) and the dead zone itself: how long a routine may be and still hide under the call's
// own overhead. Written here, not compiled, so that every build times the same bytes.
#include "candidates/routine.h"

// Each add waits for the one before it.
#define RULER_RUNG(name, adds) \
  ROUTINE_BEGIN(name) \
  xor %eax, %eax; \
  .rept adds; add $1, %eax; .endr; \
  ROUTINE_RETURN; \
  ROUTINE_END(name)

RULER_RUNG(RulerAdds0, 0)
RULER_RUNG(RulerAdds1, 1)
RULER_RUNG(RulerAdds2, 2)
RULER_RUNG(RulerAdds4, 4)
RULER_RUNG(RulerAdds8, 8)
RULER_RUNG(RulerAdds16, 16)
RULER_RUNG(RulerAdds32, 32)
RULER_RUNG(RulerAdds64, 64)
RULER_RUNG(RulerAdds128, 128)
