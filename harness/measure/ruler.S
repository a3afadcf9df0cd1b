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
// Longer chains, so that four rungs or more lie above a dead zone as wide as 128 adds; 512 adds
// (1536 bytes) still fit the code slot.
RULER_RUNG(RulerAdds192, 192)
RULER_RUNG(RulerAdds256, 256)
RULER_RUNG(RulerAdds384, 384)
RULER_RUNG(RulerAdds512, 512)
