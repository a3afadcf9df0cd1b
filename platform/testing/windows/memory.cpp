// Windows test services: guarded memory and code protection.
#include <windows.h>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

// Provides test buffers fenced by inaccessible pages, and switches page protection. MapGuarded
// lays out its block in units of the size found here, and UnmapGuarded steps back by the same size
// to find the block's base.
size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

unsigned char* MapGuarded(size_t accessible, size_t* accessibleRounded) {
  const size_t page = PageSize();
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
  const size_t rounded = (accessible + page - 1) / page * page;
  // The extra page at each end stays PAGE_NOACCESS, so an access just outside the rounded range
  // faults.
  auto* base = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, rounded + 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  if (base == nullptr) return nullptr;
  DWORD previous;
  if (!VirtualProtect(base + page, rounded, PAGE_READWRITE, &previous)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  *accessibleRounded = rounded;
  return base + page;
}

void UnmapGuarded(unsigned char* start, size_t /*accessibleRounded*/) {
  // MEM_RELEASE demands the base VirtualAlloc returned and a size of 0.
  VirtualFree(start - PageSize(), 0, MEM_RELEASE);
}

bool SetNoAccess(unsigned char* start, size_t size) {
  DWORD previous;
  return VirtualProtect(start, size, PAGE_NOACCESS, &previous) != 0;
}

bool SetReadOnly(unsigned char* start, size_t size) {
  DWORD previous;
  return VirtualProtect(start, size, PAGE_READONLY, &previous) != 0;
}

bool SetCodeExecutable(const void* begin, const void* end, bool executable) {
  const uintptr_t page = PageSize();
  // Widens to whole pages, so neighbours sharing them change too: with 4096-byte pages, 0x1234 to
  // 0x2345 becomes 0x1000 to 0x3000.
  const uintptr_t from = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(end) + page - 1) & ~(page - 1);
  DWORD previous;
  return VirtualProtect(reinterpret_cast<void*>(from), to - from,
                        executable ? PAGE_EXECUTE_READ : PAGE_READONLY, &previous) != 0;
}

}  // namespace platform::testing
