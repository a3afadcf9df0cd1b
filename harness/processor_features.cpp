/*
 * Decides which processor features count as present, by joining a table of feature rows with what
 * CPUID and the system's saved register state report. The hardware answer is computed once and
 * kept, while a forced set for tests can replace it and a mask of features treated as absent is
 * taken off either one at each call. The missing-feature check goes through that same answer, so
 * it follows both overrides at once. Feature lists are parsed against the same table, whose rows
 * are checked at compile time.
 */
#include "harness/processor_features.h"

#include <string>

#include "platform/cpu_x86.h"

namespace {

enum class Register { Leaf1Ecx, Leaf7Ebx, Leaf7Ecx };

// The registers the system must save for a feature's instructions to be usable.
enum class VectorState { None, Avx, Avx512 };

struct FeatureRow {
  const char* name;  // as routines declare it (needs=) and --without names it
  uint32_t feature;
  Register where;
  uint32_t bit;
  VectorState state;
  // At most 8 characters, so that a space stays before it in its cell; zero bytes after it for
  // the word-wise length scan.
  char marker[12];
};

constexpr FeatureRow FeatureTable[] = {
#define FEATURE(name, bit, index, where, cpuidBit, state, marker, option, brings) \
  {name, bit, Register::where, cpuidBit, VectorState::state, marker},
#define BROUGHT(name, with)
#include "candidates/processor_features.def"
#undef FEATURE
#undef BROUGHT
};

// Each feature a bit of its own, and every marker short enough for its cell.
constexpr bool FeatureTableHolds() {
  uint32_t seen = 0;
  for (const FeatureRow& row : FeatureTable) {
    // A single-bit value shares no bits with itself less one: 4 & 3 is 0, but 6 & 5 is 4 and is
    // refused. Zero needs its own test, since it would pass that one.
    if (row.feature == 0 || (row.feature & (row.feature - 1)) != 0 || (seen & row.feature) != 0)
      return false;
    seen |= row.feature;
    if (std::char_traits<char>::length(row.marker) > 8) return false;
  }
  return true;
}
static_assert(FeatureTableHolds(),
              "candidates/processor_features.def: two features share a bit, or a marker is longer "
              "than 8 characters");

constexpr uint32_t OsxsaveBit = 27;         // leaf 1, third value
constexpr uint64_t AvxStateBits = 0x6;      // 16-byte and 32-byte registers saved
constexpr uint64_t Avx512StateBits = 0xE6;  // and the mask registers and 64-byte registers
constexpr uint32_t StructuredFeatureLeaf = 7;

uint32_t AskProcessor() {
  const uint32_t leaf1Ecx = cpu::Identify(1).ecx;
  // Leaf 0 gives the highest leaf the processor answers; below 7, the zeroed result makes every
  // leaf 7 feature read as absent.
  const bool hasLeaf7 = cpu::Identify(0).eax >= StructuredFeatureLeaf;
  const cpu::IdentificationResult leaf7 =
      hasLeaf7 ? cpu::Identify(StructuredFeatureLeaf) : cpu::IdentificationResult{};
  // XGETBV raises an invalid-opcode fault unless the system has set OSXSAVE, so that bit is tested
  // first.
  const uint64_t saved =
      ((leaf1Ecx >> OsxsaveBit) & 1u) != 0 ? cpu::ReadExtendedControlRegister0() : 0;
  uint32_t present = 0;
  for (const FeatureRow& row : FeatureTable) {
    const uint32_t value = row.where == Register::Leaf1Ecx   ? leaf1Ecx
                           : row.where == Register::Leaf7Ebx ? leaf7.ebx
                                                             : leaf7.ecx;
    const uint64_t needed = row.state == VectorState::Avx      ? AvxStateBits
                            : row.state == VectorState::Avx512 ? Avx512StateBits
                                                               : 0;
    // All needed state bits must be set, not just some: with 0x6 saved, an Avx row passes but an
    // Avx512 row fails, as 0x6 & 0xE6 is not 0xE6.
    if (((value >> row.bit) & 1u) != 0 && (saved & needed) == needed) present |= row.feature;
  }
  return present;
}

bool Forced = false;
uint32_t ForcedFeatures = 0;
uint32_t TreatedAsAbsent = 0;

}  // namespace

uint32_t ProcessorFeatures() {
  if (Forced) return ForcedFeatures & ~TreatedAsAbsent;
  // The mask stays outside the cached value, so features marked absent later still take effect.
  static const uint32_t present = AskProcessor();
  return present & ~TreatedAsAbsent;
}

uint32_t MissingFeatures(uint32_t needs) {
  return needs & ~ProcessorFeatures();
}

const char* MissingFeatureMarker(uint32_t missing) {
  // Table order, not the order in needs=, picks the marker when several features are missing.
  for (const FeatureRow& row : FeatureTable)
    if ((missing & row.feature) != 0) return row.marker;
  return nullptr;
}

bool TreatFeaturesAsAbsent(std::string_view list, std::string* error) {
  uint32_t absent = 0;
  if (!ParseFeatureList(list, &absent, error)) return false;
  TreatedAsAbsent |= absent;
  return true;
}

bool ParseFeatureList(std::string_view list, uint32_t* features, std::string* error) {
  uint32_t absent = 0;
  // The bound includes list.size() so that an empty list, or the empty name after a trailing comma
  // as in "avx2,", is still looked up and refused.
  for (size_t at = 0; at <= list.size();) {
    const size_t comma = list.find(',', at);
    const size_t end = comma == std::string_view::npos ? list.size() : comma;
    const std::string_view name = list.substr(at, end - at);
    const FeatureRow* found = nullptr;
    for (const FeatureRow& row : FeatureTable)
      if (name == row.name) found = &row;
    if (found == nullptr) {
      std::string known;
      for (const FeatureRow& row : FeatureTable)
        known += (known.empty() ? "" : ", ") + std::string(row.name);
      *error = name.empty() ? "an empty feature name in \"" + std::string(list) + "\""
                            : "unknown processor feature \"" + std::string(name) + "\"";
      *error += " (known: " + known + ")";
      return false;
    }
    absent |= found->feature;
    at = end + 1;
  }
  *features = absent;
  return true;
}

void ClearFeaturesTreatedAsAbsent() {
  TreatedAsAbsent = 0;
}

void ForceProcessorFeatures(uint32_t features) {
  Forced = true;
  ForcedFeatures = features;
}

void RestoreProcessorFeatures() {
  Forced = false;
}
