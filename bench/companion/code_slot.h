// The one code slot every candidate is copied into and called from, as in the report.
#pragma once

#include "candidates/contract.h"

namespace companion {

// As the report does before a candidate's cells: the copy, the cells, one serialisation. Returns
// the slot's entry.
Candidate PlaceInSlot(Candidate entry, const char* pattern);

}  // namespace companion
