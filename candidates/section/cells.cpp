// The two cells that candidates share with the driver.
#include "candidates/contract.h"

extern "C" {
ReferenceFindRoutine ReferencePointerCell = nullptr;
uint32_t PatternLengthCell = 0;
}
