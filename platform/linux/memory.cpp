// Linux: the zero-filled block that holds the corpus.
#include <stdlib.h>

#include "platform/platform.h"

namespace platform {

void* AllocateZeroedBlock(size_t size) {
  return calloc(1, size);
}

void ReleaseBlock(void* block) {
  free(block);
}

}  // namespace platform
