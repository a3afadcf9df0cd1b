// The processor line that opens the report: the brand text without its leading spaces and, when
// any is present, the count of the SSE, SSE2, SSE3 and SSSE3 flags as " (SSEn)".
#include "platform/cpu_x86.h"
#include "text/text.h"

namespace {

struct FeatureBit {
  bool inFourth;  // in leaf 1's fourth value, else its third
  uint32_t bit;
};
constexpr FeatureBit CountedFeatures[] = {
    {true, 25},  // SSE
    {true, 26},  // SSE2
    {false, 0},  // SSE3
    {false, 9},  // SSSE3
};

constexpr PaddedText MarkOpen{" (SSE"};
constexpr PaddedText MarkClose{")\r\n"};

// Room for FormatDecimal, with 3 more bytes for the word-wise length scan.
char CountText[DecimalRoom + 4];

}  // namespace

uint32_t PrintProcessorFrom(int32_t flag, const uint32_t brandValues[12], uint32_t leaf1Third,
                            uint32_t leaf1Fourth) {
  // 48 brand bytes, a zero right after them, and room for the word scan of FastTextLength.
  char brand[80] = {};
  for (uint32_t i = 0; i < BrandBytes; ++i)
    brand[i] = static_cast<char>(brandValues[i / 4] >> (8 * (i % 4)));
  brand[BrandBytes] = 0;

  uint32_t count = 0;
  for (const FeatureBit& feature : CountedFeatures)
    count += ((feature.inFourth ? leaf1Fourth : leaf1Third) >> feature.bit) & 1u;

  if (flag != 1) return count;
  const char* start = brand;
  while (*start == ' ')
    ++start;
  ConsoleWrite(start);
  if (count != 0) {
    ConsoleWrite(MarkOpen.bytes);
    FormatDecimal(static_cast<int32_t>(count), CountText);
    ConsoleWrite(CountText);
    ConsoleWrite(MarkClose.bytes);
  }
  return count;
}

extern "C" uint32_t CALLEE_POPS PrintProcessor(int32_t flag) {
  uint32_t brandValues[12];
  for (uint32_t leaf = 0; leaf < 3; ++leaf) {
    const cpu::IdentificationResult r = cpu::Identify(0x80000002u + leaf);
    brandValues[4 * leaf + 0] = r.eax;
    brandValues[4 * leaf + 1] = r.ebx;
    brandValues[4 * leaf + 2] = r.ecx;
    brandValues[4 * leaf + 3] = r.edx;
  }
  const cpu::IdentificationResult features = cpu::Identify(1);
  return PrintProcessorFrom(flag, brandValues, features.ecx, features.edx);
}
