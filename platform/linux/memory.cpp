// Linux: the zero-filled block that holds the corpus, and pages for copies of the texts.
#include <stdlib.h>
#include <sys/mman.h>

#include "platform/platform.h"

namespace platform {

void* AllocateZeroedBlock(size_t size) {
  return calloc(1, size);
}

void ReleaseBlock(void* block) {
  free(block);
}

void* MapPages(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool MakePagesReadOnly(void* pages, size_t size) {
  return mprotect(pages, size, PROT_READ) == 0;
}

void UnmapPages(void* pages, size_t size) {
  if (pages != nullptr) munmap(pages, size);
}

}  // namespace platform
