// The header's name before candidates/routine.h: a routine that includes it is told the new name
// in one line, and the rest of its file is compiled against the new header, so that this line is
// the one error it gets.
#error "candidates/extra_routine.h is now candidates/routine.h: include that instead"
#include "candidates/routine.h"
