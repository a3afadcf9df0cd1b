// Placements: the code slot mapped again at another address and the texts copied to fresh pages
// at their page offsets; every routine answers there as in the process's own placement.
#include <gtest/gtest.h>

#include <cstring>

#include "harness/builtin_texts.h"
#include "harness/code_slot.h"
#include "harness/guard/result_check.h"
#include "harness/measure/placement.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "text/text.h"

namespace {

constexpr uintptr_t Page = 4096;

// A corpus of its own in a block, as the program loads one, with the margin after it.
struct Corpus {
  Corpus() {
    std::memset(bytes, 'x', sizeof bytes);
    std::memcpy(bytes + 5000, "Duplicate inc", 13);
    std::memset(bytes + Length, 0, TextMarginBytes);
  }
  static constexpr size_t Length = 9000;
  char bytes[Length + TextMarginBytes];
};

class Placements : public ::testing::Test {
 protected:
  void SetUp() override {
    ReferencePointerCell = ReferenceFind;  // the reference candidate calls through it
    slot = platform::CreateCodeSlot(SlotSize);
    source = {&slot, corpus.bytes, Corpus::Length + TextMarginBytes, DefaultSlotAddressBits()};
    ASSERT_TRUE(MakePlacement(&placement, source, PlaceEverything, &seed));
  }
  void TearDown() override {
    ReleasePlacement(&placement);
    platform::ReleaseCodeSlot(slot);
  }
  Corpus corpus;
  platform::CodeSlot slot{};
  PlacementSource source{};
  Placement placement = OwnPlacement();
  uint64_t seed = 1789;
};

TEST_F(Placements, EveryTextIsCopiedWholeToOtherPagesAtItsOffsetInThePage) {
  EXPECT_NE(SlotOf(placement, slot).start, slot.start);
  const char* const texts[] = {Mainstr, Substr1, Substr2, Substr4,     mismatch,
                               mmStr_b, mmStr_x, WindInc, corpus.bytes};
  for (const char* text : texts) {
    const char* placed = ::PlacedText(placement, source, text);
    const auto from = reinterpret_cast<uintptr_t>(text), to = reinterpret_cast<uintptr_t>(placed);
    EXPECT_NE(from / Page, to / Page) << text;
    EXPECT_EQ(from % Page, to % Page) << text;
    const size_t length = TextLength(text);
    EXPECT_EQ(std::memcmp(text, placed, length + TextMarginBytes), 0) << "with its margin";
  }
  // Texts a placement does not know stay where they are, and so does all of an own placement.
  const char other[] = "elsewhere";
  EXPECT_EQ(::PlacedText(placement, source, other), other);
  EXPECT_EQ(::PlacedText(OwnPlacement(), source, Mainstr), Mainstr);
  EXPECT_EQ(SlotOf(OwnPlacement(), slot).start, slot.start);
}

TEST_F(Placements, ASlotAtAChosenAddressLiesThereOrIsRefusedWhereThatIsTaken) {
  const platform::CodeSlot& moved = SlotOf(placement, slot);
  EXPECT_EQ(platform::CreateCodeSlotAt(SlotSize, reinterpret_cast<uintptr_t>(moved.start)).start,
            nullptr)
      << "the placement's own slot is there";
  const uintptr_t free = reinterpret_cast<uintptr_t>(moved.start) ^ (uintptr_t{1} << 28);
  const platform::CodeSlot there = platform::CreateCodeSlotAt(SlotSize, free);
  if (there.start == nullptr) GTEST_SKIP() << "the address chosen is taken on this system";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(there.start), free);
  platform::ReleaseCodeSlot(there);
}

// Each routine copied into the placement's slot, on the copies of the texts, gives the answer it
// gives in the process's own placement, an address moved with its text, and the check takes it.
TEST_F(Placements, EveryRoutineAnswersInAPlacementAsInItsOwn) {
  for (const CandidateRow& row : CandidateTable) {
    if (row.isOverhead || MissingFeatures(row.needs) != 0) continue;
    for (uint32_t c = 0; c < TestCaseCount; ++c) {
      const TestCaseRow& testCase = TestCaseTable[c];
      const char* mainText = MainTextOf(testCase, corpus.bytes);
      const char* placedMain = ::PlacedText(placement, source, mainText);
      const char* placedPattern = ::PlacedText(placement, source, testCase.pattern);
      PatternLengthCell = TextLength(testCase.pattern);
      const CandidateResult own =
          PlaceCandidate(slot, row.entry, AfterPlacing::Serialise)(mainText, testCase.pattern);
      const CandidateResult placed = PlaceCandidate(
          SlotOf(placement, slot), row.entry, AfterPlacing::Serialise)(placedMain, placedPattern);
      EXPECT_EQ(placed, PlacedAnswer(own, mainText, placedMain, TextLength(mainText)))
          << row.label << " " << testCase.columnName << " " << c;
      EXPECT_EQ(ResultIsRight(placed, placedMain, placedPattern),
                ResultIsRight(own, mainText, testCase.pattern))
          << row.label << " " << c;
    }
  }
}

TEST(PlacedAnswer, AnAddressInTheTextMovesWithItAPositionStays) {
  const char* from = Mainstr;
  const char* to = mismatch;
  const uint32_t length = TextLength(from);
  const auto address = [](const char* p) { return reinterpret_cast<CandidateResult>(p); };
  struct Case {
    CandidateResult answer, expected;
  };
  const Case cases[] = {
      {address(from), address(to)},                    // the first byte
      {address(from + 16), address(to + 16)},          // inside
      {address(from + length), address(to + length)},  // the terminator, as the check takes it
      {address(from + length + 1), address(from + length + 1)},  // past it: not an answer
      {0, 0},                                                    // none
      {17, 17},                                                  // a position
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlacedAnswer(c.answer, from, to, length), c.expected) << c.answer - address(from);
}

// One rule for the answer's form, which the check, the record and the placements share: an
// address from the text's first byte to its terminator is a position, the first byte 1.
TEST(AnswerAsPosition, AnAddressFromTheFirstByteToTheTerminatorIsAPosition) {
  const char* text = Mainstr;
  const uint32_t length = TextLength(text);
  const auto at = [&](std::ptrdiff_t offset) {
    return reinterpret_cast<CandidateResult>(text) + static_cast<CandidateResult>(offset);
  };
  struct Case {
    CandidateResult answer, position;
    int32_t reference;  // for ResultAgrees
    bool agrees;
  };
  const Case cases[] = {
      {at(0), 1, 1, true},  // the first byte: position 1, not a raw address
      {at(16), 17, 17, true},
      {at(length), length + 1, 0, false},  // the terminator: one past the text, never an answer
      {at(-1), at(-1), 0, false},          // the byte before: not a "none" of the address form
      {at(length + 1), at(length + 1), 1, false},
      {17, 17, 17, true},  // a position stays
      {0, 0, 0, true},     // none
      {static_cast<CandidateResult>(-1), static_cast<CandidateResult>(-1), -1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnswerAsPosition(c.answer, text, length), c.position) << c.answer - at(0);
    EXPECT_EQ(ResultAgrees(c.answer, c.reference, text), c.agrees) << c.answer - at(0);
  }
}

}  // namespace
