// Windows: the zero-filled block that holds the corpus, GlobalAlloc and GlobalFree; pages for
// copies of the texts, VirtualAlloc.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void* AllocateZeroedBlock(size_t size) {
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
}

void ReleaseBlock(void* block) {
  GlobalFree(block);
}

void* MapPages(size_t size) {
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

bool MakePagesReadOnly(void* pages, size_t size) {
  DWORD before = 0;
  return VirtualProtect(pages, size, PAGE_READONLY, &before) != 0;
}

void UnmapPages(void* pages, size_t) {
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace platform
