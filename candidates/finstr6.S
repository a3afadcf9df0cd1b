// finstr6: a separate copy of finstr2, the same code byte for byte, under a symbol of its own. The
// report times it in a row of its own; since every candidate is copied into the same code slot,
// the two rows time one code twice. It is finstr2's source assembled again, so the two copies
// cannot drift apart (the build's digests of the two agree).
// What the step test (tools/step_counts.cpp) counts when this runs, as for finstr2:
// step-counts: finstr6 quiet per=word load.text.4=1 branch=2 taken=0
// step-counts: finstr6 late-failure per=candidate load.text.4=1 load.pattern.1=19 load.text.1=19
#define FINSTR2_LABEL finstr6
#include "candidates/finstr2.S"
