// What the run's record says of the processor, from CPUID: asked once, when the record is
// written, never while anything is timed (under a hypervisor CPUID traps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CacheLevel {
  std::string type;  // "Data", "Instruction", "Unified"
  uint32_t level;
  uint64_t bytes;
  uint32_t sharing;  // logical processors that share it
};

struct ProcessorDescription {
  std::string vendor;  // "AuthenticAMD", "GenuineIntel"
  std::string brand;   // without its leading spaces
  uint32_t family, model, stepping;
  std::vector<std::string> features;  // "sse2", "avx2", ... as /proc/cpuinfo names them
  bool hypervisor;
  std::string
      hypervisorVendor;  // leaf 0x40000000's ("KVMKVMKVM", "Microsoft Hv"); empty: none shown
  std::vector<CacheLevel> caches;
};

ProcessorDescription DescribeProcessor();
