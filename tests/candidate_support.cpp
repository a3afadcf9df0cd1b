#include "tests/candidate_support.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/testing.h"
#include "text/text.h"

namespace {

constexpr BenchLine BenchLines[] = {
    {"OVH", {NoByteOfText, NoByteOfText}, Answer::Exempt},
    {"InstrVdx", {3, 3}, Answer::Reference},
    {"finstr2", {3, 0}, Answer::FirstOccurrence},
    {"finstr3", {3, 0}, Answer::FirstOccurrence},
    {"finstr6", {3, 0}, Answer::FirstOccurrence},
    {"InStrQ", {3, 0}, Answer::FirstOccurrence},
    {"InstrVq", {15, 3}, Answer::FirstOccurrence},
    {"InstrVqw", {16, 3}, Answer::FirstOccurrence},
    // The pattern's length comes from the PatternLengthCell: its terminator is never read.
    {"BMRoxDB", {0, BeforeTerminator}, Answer::MainTextAddressBelow9},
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
                         int32_t readablePastTerminator, uint32_t alignment) {
  const size_t page = platform::testing::PageSize();
  const size_t whole = text.size() + 1;  // the text and its terminator
  // Bytes from the text's first byte on that the routine may read.
  const size_t readable = readablePastTerminator == NoByteOfText
                              ? 0
                              : whole + static_cast<int64_t>(readablePastTerminator);
  const auto roundUp = [page](size_t bytes) { return (bytes + page - 1) / page * page; };
  size_t hiddenFrom;  // offset in the region from which everything is made inaccessible
  size_t startOffset;
  if (alignment == AgainstEndGuard) {
    // The readable bytes end on a page boundary; the rest of the text lies on the pages after.
    const size_t open = roundUp(readable);
    const size_t hidden = whole > readable ? roundUp(whole - readable) : 0;
    region_ = platform::testing::MapGuarded(std::max<size_t>(open + hidden, 1), &regionSize_);
    startOffset = open - readable;
    hiddenFrom = hidden > 0 ? open : regionSize_;
  } else {
    region_ = platform::testing::MapGuarded(alignment + std::max(whole, readable), &regionSize_);
    startOffset = alignment;
    hiddenFrom = readable == 0 ? 0 : regionSize_;
  }
  if (region_ == nullptr) throw std::runtime_error("cannot map guarded memory");
  for (size_t i = 0; i < regionSize_; ++i)
    region_[i] = filler.empty() ? 0xA5 : static_cast<unsigned char>(filler[i % filler.size()]);
  unsigned char* start = region_ + startOffset;
  std::memcpy(start, text.data(), text.size());
  start[text.size()] = 0;
  text_ = reinterpret_cast<const char*>(start);
  if (hiddenFrom < regionSize_ &&
      !platform::testing::SetNoAccess(region_ + hiddenFrom, regionSize_ - hiddenFrom))
    throw std::runtime_error("cannot make guarded memory inaccessible");
}

GuardedText::~GuardedText() {
  platform::testing::UnmapGuarded(region_, regionSize_);
}

namespace {

CandidateResult CallFromSlotWithLength(Candidate entry, const char* mainText, const char* pattern,
                                       uint32_t patternLength) {
  const platform::CodeSlot& slot = FarSlot();
  ReferencePointerCell = ReferenceFind;
  PatternLengthCell = patternLength;
  platform::CopyIntoCodeSlot(slot, reinterpret_cast<const unsigned char*>(entry), SlotSize);
  return reinterpret_cast<Candidate>(slot.start)(mainText, pattern);
}

CandidateOutcome DecodeResultOfLength(CandidateResult raw, const char* mainText, size_t length) {
  const auto base = reinterpret_cast<uintptr_t>(mainText);
  if (raw >= base && raw <= base + length) {
    return {raw, static_cast<int64_t>(raw - base) + 1, raw == base};
  }
  return {raw, static_cast<int64_t>(static_cast<int32_t>(raw)), false};
}

}  // namespace

CandidateResult CallFromSlot(Candidate entry, const char* mainText, const char* pattern) {
  return CallFromSlotWithLength(entry, mainText, pattern, TextLength(pattern));
}

CandidateOutcome DecodeResult(CandidateResult raw, const char* mainText) {
  return DecodeResultOfLength(raw, mainText, std::strlen(mainText));
}

CandidateOutcome RunCandidate(Candidate entry, std::string_view mainText, std::string_view pattern,
                              ReadLimits limits, uint32_t alignment) {
  // Both margins hold the pattern, so a match found past a terminator shows.
  const GuardedText main(mainText, pattern, limits.mainPastTerminator, alignment);
  const GuardedText pat(pattern, pattern, limits.patternPastTerminator);
  // Lengths come from the caller's copies: the guarded texts may be unreadable as a whole.
  const auto lengthOf = [](std::string_view text) {
    return text.substr(0, text.find('\0')).size();
  };
  const CandidateResult raw = CallFromSlotWithLength(entry, main.data(), pat.data(),
                                                     static_cast<uint32_t>(lengthOf(pattern)));
  return DecodeResultOfLength(raw, main.data(), lengthOf(mainText));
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
