#include "tests/candidate_support.h"

#include <cstring>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/testing.h"
#include "text/text.h"

namespace {

constexpr BenchLine BenchLines[] = {
    {"InstrVdx", {3, 3}, Answer::Reference},
    {"finstr2", {3, 0}, Answer::FirstOccurrence},
    {"finstr3", {3, 0}, Answer::FirstOccurrence},
    {"finstr6", {3, 0}, Answer::FirstOccurrence},
    {"InStrQ", {3, 0}, Answer::FirstOccurrence},
    {"InstrVq", {15, 3}, Answer::FirstOccurrence},
    {"InstrVqw", {16, 3}, Answer::FirstOccurrence},
    {"BMRoxDB", {0, 0}, Answer::MainTextAddressBelow9},
};

// Beyond any 32-bit displacement. A 32-bit address space has no such place; there a slot well
// away from the program's image shows the same: code that runs away from its own place.
constexpr uint64_t FarDistance = sizeof(void*) == 8 ? 8ull << 30 : 256ull << 20;

const platform::CodeSlot& FarSlot() {
  static const platform::CodeSlot slot =
      platform::CreateCodeSlotAwayFrom(SlotSize, CandidateCodeBegin(), FarDistance);
  if (slot.start == nullptr) throw std::runtime_error("no free place for a far code slot");
  return slot;
}

}  // namespace

GuardedText::GuardedText(std::string_view text, std::string_view filler,
                         uint32_t readablePastTerminator, uint32_t alignment) {
  const size_t used = text.size() + 1 + readablePastTerminator;
  const size_t lead = alignment == AgainstEndGuard ? 0 : alignment;
  region_ = platform::testing::MapGuarded(lead + used, &regionSize_);
  if (region_ == nullptr) throw std::runtime_error("cannot map guarded memory");
  for (size_t i = 0; i < regionSize_; ++i)
    region_[i] = filler.empty() ? 0xA5 : static_cast<unsigned char>(filler[i % filler.size()]);
  unsigned char* start =
      alignment == AgainstEndGuard ? region_ + regionSize_ - used : region_ + lead;
  std::memcpy(start, text.data(), text.size());
  start[text.size()] = 0;
  text_ = reinterpret_cast<const char*>(start);
}

GuardedText::~GuardedText() {
  platform::testing::UnmapGuarded(region_, regionSize_);
}

CandidateResult CallFromSlot(Candidate entry, const char* mainText, const char* pattern) {
  const platform::CodeSlot& slot = FarSlot();
  ReferencePointerCell = ReferenceFind;
  PatternLengthCell = TextLength(pattern);
  platform::CopyIntoCodeSlot(slot, reinterpret_cast<const unsigned char*>(entry), SlotSize);
  return reinterpret_cast<Candidate>(slot.start)(mainText, pattern);
}

CandidateOutcome DecodeResult(CandidateResult raw, const char* mainText) {
  const auto base = reinterpret_cast<uintptr_t>(mainText);
  const size_t length = std::strlen(mainText);
  if (raw >= base && raw <= base + length) {
    return {raw, static_cast<int64_t>(raw - base) + 1, raw == base};
  }
  return {raw, static_cast<int64_t>(static_cast<int32_t>(raw)), false};
}

CandidateOutcome RunCandidate(Candidate entry, std::string_view mainText, std::string_view pattern,
                              ReadLimits limits, uint32_t alignment) {
  // Both margins hold the pattern, so a match found past a terminator shows.
  const GuardedText main(mainText, pattern, limits.mainPastTerminator, alignment);
  const GuardedText pat(pattern, pattern, limits.patternPastTerminator);
  return DecodeResult(CallFromSlot(entry, main.data(), pat.data()), main.data());
}

const BenchLine* FindBenchLine(const char* label) {
  for (const BenchLine& line : BenchLines)
    if (std::strcmp(line.label, label) == 0) return &line;
  return nullptr;
}

ReadLimits ReadLimitsOf(const char* label) {
  const BenchLine* line = FindBenchLine(label);
  if (line == nullptr) throw std::runtime_error(std::string("no bench line for ") + label);
  return line->limits;
}

TextWithMargin::TextWithMargin(std::string_view text) : bytes_(text) {
  bytes_.append(32, '\0');
}

int32_t ReferenceOn(std::string_view mainText, std::string_view pattern) {
  return ReferenceFind(1, TextWithMargin(mainText).c_str(), TextWithMargin(pattern).c_str());
}

int64_t FirstOccurrence(std::string_view mainText, std::string_view pattern) {
  mainText = mainText.substr(0, mainText.find('\0'));
  pattern = pattern.substr(0, pattern.find('\0'));
  const size_t at = mainText.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}
