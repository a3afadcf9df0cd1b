/*
 * Describes the processor by asking CPUID and unpacking its registers. DescribeProcessor first
 * learns the highest basic and extended leaf and asks for the later ones only where they exist;
 * Text turns registers into characters, FeatureNames maps single bits to names, and AddCaches
 * lists the caches from the leaf that suits the vendor. What the processor does not report stays
 * empty or zero.
 */
#include "harness/record/machine_info.h"

#include "platform/cpu_x86.h"

namespace {

enum class Register { Leaf1Ecx, Leaf1Edx, Leaf7Ebx, Extended1Edx, Extended7Edx };
struct FeatureName {
  Register where;
  uint32_t bit;
  const char* name;
};
// The order here is the order of the names in the record. A bit from another register also needs
// an enumerator above and a case in DescribeProcessor's switch.
constexpr FeatureName FeatureNames[] = {
    {Register::Leaf1Edx, 25, "sse"},        {Register::Leaf1Edx, 26, "sse2"},
    {Register::Leaf1Ecx, 0, "sse3"},        {Register::Leaf1Ecx, 9, "ssse3"},
    {Register::Leaf1Ecx, 19, "sse4.1"},     {Register::Leaf1Ecx, 20, "sse4.2"},
    {Register::Leaf1Ecx, 23, "popcnt"},     {Register::Leaf1Ecx, 28, "avx"},
    {Register::Leaf7Ebx, 3, "bmi1"},        {Register::Leaf7Ebx, 5, "avx2"},
    {Register::Leaf7Ebx, 8, "bmi2"},        {Register::Leaf7Ebx, 16, "avx512f"},
    {Register::Leaf7Ebx, 30, "avx512bw"},   {Register::Leaf7Ebx, 31, "avx512vl"},
    {Register::Extended1Edx, 27, "rdtscp"}, {Register::Extended7Edx, 8, "invariant_tsc"},
};

// Takes the lowest byte of each value first and drops zero bytes, so padding disappears:
// 0x756E6547 gives "Genu".
std::string Text(const uint32_t* values, uint32_t count) {
  std::string text;
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t b = 0; b < 4; ++b)
      if (const char c = static_cast<char>(values[i] >> (8 * b)); c != 0) text += c;
  return text;
}

// Deterministic cache parameters: leaf 4 on Intel, 0x8000001D on AMD (same layout).
void AddCaches(uint32_t leaf, ProcessorDescription* p) {
  for (uint32_t index = 0; index < 16; ++index) {
    uint32_t a, b, c, d;
    // ECX selects the cache to describe; the walk ends at the first entry of type 0, or after 16.
    asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(index));
    const uint32_t type = a & 0x1F;
    if (type == 0) break;
    static const char* const Types[] = {"", "Data", "Instruction", "Unified"};
    // The fields hold each count less one. 8 ways, 1 partition, 64-byte lines and 64 sets arrive
    // as 7, 0, 63 and 63 and give 32768 bytes.
    const uint64_t ways = (b >> 22) + 1, partitions = ((b >> 12) & 0x3FF) + 1,
                   line = (b & 0xFFF) + 1, sets = uint64_t{c} + 1;
    // `type` can be as high as 31, so the comparison also keeps the index inside Types.
    p->caches.push_back({type <= 3 ? Types[type] : "Unified", (a >> 5) & 7,
                         ways * partitions * line * sets, ((a >> 14) & 0xFFF) + 1});
  }
}

}  // namespace

ProcessorDescription DescribeProcessor() {
  ProcessorDescription p{};
  const cpu::IdentificationResult leaf0 = cpu::Identify(0);
  // The vendor text runs EBX, EDX, ECX, while the hypervisor's further down runs EBX, ECX, EDX.
  const uint32_t vendor[3] = {leaf0.ebx, leaf0.edx, leaf0.ecx};
  p.vendor = Text(vendor, 3);
  const cpu::IdentificationResult leaf1 = cpu::Identify(1);
  const uint32_t baseFamily = (leaf1.eax >> 8) & 0xF, baseModel = (leaf1.eax >> 4) & 0xF;
  // The extended family counts only when the base field is full: 0xF plus 0xA gives family 25.
  p.family = baseFamily == 0xF ? baseFamily + ((leaf1.eax >> 20) & 0xFF) : baseFamily;
  // The extended model becomes the upper four bits: a signature of 0x906EA has family 6, base
  // model 0xE and so model 0x9E.
  p.model =
      baseFamily == 0xF || baseFamily == 6 ? baseModel | ((leaf1.eax >> 12) & 0xF0) : baseModel;
  p.stepping = leaf1.eax & 0xF;
  p.hypervisor = (leaf1.ecx & cpu::HypervisorBit) != 0;
  if (p.hypervisor) {
    // The hypervisor's own leaf; asked only here, since every CPUID leaves the guest.
    const cpu::IdentificationResult hv = cpu::Identify(0x40000000u);
    const uint32_t name[3] = {hv.ebx, hv.ecx, hv.edx};
    p.hypervisorVendor = Text(name, 3);
  }

  // A leaf above the highest supported one may return another leaf's data, so its bits count as
  // zero instead.
  const uint32_t leaf7Ebx = leaf0.eax >= 7 ? cpu::Identify(7).ebx : 0;
  const uint32_t extendedTop = cpu::Identify(0x80000000u).eax;
  const cpu::IdentificationResult extended1 =
      extendedTop >= 0x80000001u ? cpu::Identify(0x80000001u) : cpu::IdentificationResult{};
  const uint32_t extended7Edx = extendedTop >= 0x80000007u ? cpu::Identify(0x80000007u).edx : 0;
  for (const FeatureName& f : FeatureNames) {
    uint32_t value = 0;
    switch (f.where) {
      case Register::Leaf1Ecx:
        value = leaf1.ecx;
        break;
      case Register::Leaf1Edx:
        value = leaf1.edx;
        break;
      case Register::Leaf7Ebx:
        value = leaf7Ebx;
        break;
      case Register::Extended1Edx:
        value = extended1.edx;
        break;
      case Register::Extended7Edx:
        value = extended7Edx;
        break;
    }
    if ((value >> f.bit) & 1u) p.features.push_back(f.name);
  }

  // Three leaves of four registers give the 48 bytes of the brand text, in the order EAX, EBX,
  // ECX, EDX.
  if (extendedTop >= 0x80000004u) {
    uint32_t brand[12];
    for (uint32_t i = 0; i < 3; ++i) {
      const cpu::IdentificationResult r = cpu::Identify(0x80000002u + i);
      brand[4 * i] = r.eax, brand[4 * i + 1] = r.ebx, brand[4 * i + 2] = r.ecx,
                brand[4 * i + 3] = r.edx;
    }
    p.brand = Text(brand, 12);
    // For a text of spaces alone the search gives npos, and erase then empties it.
    p.brand.erase(0, p.brand.find_first_not_of(' '));
  }
  constexpr uint32_t TopologyExtensionsBit = 22;  // leaf 0x80000001, third value
  // Where neither condition holds, the cache list stays empty.
  if (p.vendor == "GenuineIntel" && leaf0.eax >= 4)
    AddCaches(4, &p);
  else if (extendedTop >= 0x8000001Du && ((extended1.ecx >> TopologyExtensionsBit) & 1u))
    AddCaches(0x8000001Du, &p);
  return p;
}
