// Processor instructions the benchmark relies on: identification, serialisation and the
// time-stamp counter. Each is a volatile asm with a memory clobber, so the compiler moves no
// memory access and no call across it.
#pragma once

#include <cstdint>

namespace cpu {

struct IdentificationResult {
  uint32_t eax, ebx, ecx, edx;  // the four result values, in their documented order
};

inline IdentificationResult Identify(uint32_t leaf) {
  IdentificationResult r;
  asm volatile("cpuid"
               : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx)
               : "a"(leaf), "c"(0)
               : "memory");
  return r;
}

// CPUID as a serialising instruction, results dropped.
inline void SerialiseWithIdentify() {
  uint32_t a = 0, b, c = 0, d;
  asm volatile("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d) : : "memory");
}

inline void LoadFence() {
  asm volatile("lfence" ::: "memory");
}

inline uint64_t ReadTimeStampCounter() {
  uint32_t low, high;
  asm volatile("rdtsc" : "=a"(low), "=d"(high) : : "memory");
  return (uint64_t{high} << 32) | low;
}

// The counter read between two load fences, so that it moves neither before the work ahead of
// it nor after the work behind it: a bracket for timing one piece of work.
inline uint64_t ReadTimeStampCounterFenced() {
  LoadFence();
  const uint64_t ticks = ReadTimeStampCounter();
  LoadFence();
  return ticks;
}

// RDTSCP waits until every earlier instruction has executed before it reads the counter.
inline uint64_t ReadTimeStampCounterAfterPrevious() {
  uint32_t low, high, processor;
  asm volatile("rdtscp" : "=a"(low), "=d"(high), "=c"(processor) : : "memory");
  return (uint64_t{high} << 32) | low;
}

// Extended control register 0: which register states the system saves and restores (bit 1 the
// 16-byte, bit 2 the 32-byte vector registers). Only where CPUID reports OSXSAVE.
inline uint64_t ReadExtendedControlRegister0() {
  uint32_t low, high;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

inline constexpr uint32_t HypervisorBit = 1u << 31;  // leaf 1, third value
inline constexpr uint32_t RdtscpBit = 1u << 27;      // leaf 0x80000001, fourth value

inline bool RunsUnderHypervisor() {
  return (Identify(1).ecx & HypervisorBit) != 0;
}
inline bool HasRdtscp() {
  if (Identify(0x80000000u).eax < 0x80000001u) return false;
  return (Identify(0x80000001u).edx & RdtscpBit) != 0;
}

}  // namespace cpu

namespace cpu {

// A performance-monitoring counter by the index the system assigned it (RDPMC); only where the
// system allows user-space reads.
inline uint64_t ReadPerformanceCounter(uint32_t index) {
  uint32_t low, high;
  asm volatile("rdpmc" : "=a"(low), "=d"(high) : "c"(index) : "memory");
  return (uint64_t{high} << 32) | low;
}

}  // namespace cpu
