#include "harness/processor_features.h"

#include "platform/cpu_x86.h"

namespace {

enum class Register { Leaf1Ecx, Leaf7Ebx };

struct FeatureRow {
  uint32_t feature;
  Register where;
  uint32_t bit;
  bool needsVectorState;  // the 32-byte registers must be saved by the system
  // At most 8 characters, so that a space stays before it in its cell; zero bytes after it for
  // the word-wise length scan.
  char marker[12];
};

constexpr FeatureRow FeatureTable[] = {
    {CpuSsse3, Register::Leaf1Ecx, 9, false, "no SSSE3"},
    {CpuSse41, Register::Leaf1Ecx, 19, false, "no SSE41"},
    {CpuSse42, Register::Leaf1Ecx, 20, false, "no SSE42"},
    {CpuAvx, Register::Leaf1Ecx, 28, true, "no AVX"},
    {CpuAvx2, Register::Leaf7Ebx, 5, true, "no AVX2"},
    {CpuBmi1, Register::Leaf7Ebx, 3, false, "no BMI1"},
    {CpuBmi2, Register::Leaf7Ebx, 8, false, "no BMI2"},
};

constexpr uint32_t OsxsaveBit = 27;        // leaf 1, third value
constexpr uint64_t VectorStateBits = 0x6;  // 16-byte and 32-byte registers saved
constexpr uint32_t StructuredFeatureLeaf = 7;

uint32_t AskProcessor() {
  const uint32_t leaf1Ecx = cpu::Identify(1).ecx;
  const uint32_t leaf7Ebx =
      cpu::Identify(0).eax >= StructuredFeatureLeaf ? cpu::Identify(StructuredFeatureLeaf).ebx : 0;
  const bool vectorState =
      ((leaf1Ecx >> OsxsaveBit) & 1u) != 0 &&
      (cpu::ReadExtendedControlRegister0() & VectorStateBits) == VectorStateBits;
  uint32_t present = 0;
  for (const FeatureRow& row : FeatureTable) {
    const uint32_t value = row.where == Register::Leaf1Ecx ? leaf1Ecx : leaf7Ebx;
    if (((value >> row.bit) & 1u) != 0 && (vectorState || !row.needsVectorState))
      present |= row.feature;
  }
  return present;
}

bool Forced = false;
uint32_t ForcedFeatures = 0;

}  // namespace

uint32_t ProcessorFeatures() {
  if (Forced) return ForcedFeatures;
  static const uint32_t present = AskProcessor();
  return present;
}

uint32_t MissingFeatures(uint32_t needs) {
  return needs & ~ProcessorFeatures();
}

const char* MissingFeatureMarker(uint32_t missing) {
  for (const FeatureRow& row : FeatureTable)
    if ((missing & row.feature) != 0) return row.marker;
  return nullptr;
}

void ForceProcessorFeatures(uint32_t features) {
  Forced = true;
  ForcedFeatures = features;
}

void RestoreProcessorFeatures() {
  Forced = false;
}
