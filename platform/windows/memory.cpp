// Windows: the zero-filled block that holds the corpus, GlobalAlloc and GlobalFree.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void* AllocateZeroedBlock(size_t size) {
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
}

void ReleaseBlock(void* block) {
  GlobalFree(block);
}

}  // namespace platform
