// Linux test services: guarded memory and code protection.
#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

size_t PageSize() {
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

unsigned char* MapGuarded(size_t accessible, size_t* accessibleRounded) {
  const size_t page = PageSize();
  // Rounds up by integer division: with 4096-byte pages, 1 gives 4096, 4096 stays, 4097 gives
  // 8192.
  const size_t rounded = (accessible + page - 1) / page * page;
  // All of it starts without access; the outer two pages become guards by being left out of the
  // mprotect below.
  void* p = mmap(nullptr, rounded + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* start = static_cast<unsigned char*>(p) + page;
  if (mprotect(start, rounded, PROT_READ | PROT_WRITE) != 0) return nullptr;
  *accessibleRounded = rounded;
  return start;
}

// Needs the rounded size MapGuarded reported, since the mapping's full length is worked out from
// it.
void UnmapGuarded(unsigned char* start, size_t accessibleRounded) {
  munmap(start - PageSize(), accessibleRounded + 2 * PageSize());
}

bool SetNoAccess(unsigned char* start, size_t size) {
  // No rounding here: mprotect fails unless start lies on a page boundary.
  return mprotect(start, size, PROT_NONE) == 0;
}

bool SetReadOnly(unsigned char* start, size_t size) {
  return mprotect(start, size, PROT_READ) == 0;
}

bool SetCodeExecutable(const void* begin, const void* end, bool executable) {
  const uintptr_t page = PageSize();
  // Widens outwards to whole pages, the mask relying on a power-of-two page size: with 4096,
  // 0x1234 to 0x2010 becomes 0x1000 to 0x3000, so neighbours on those pages change too.
  const uintptr_t from = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(end) + page - 1) & ~(page - 1);
  return mprotect(reinterpret_cast<void*>(from), to - from,
                  PROT_READ | (executable ? PROT_EXEC : 0)) == 0;
}

}  // namespace platform::testing
