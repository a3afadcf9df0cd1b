// Candidates run from the code slot, never at their own place: their code must work when copied
// far away, with their own pages not executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness/builtin_texts.h"
#include "harness/measure/ruler.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "platform/testing/testing.h"
#include "tests/candidate_support.h"
#include "text/text.h"

namespace {

TEST(CandidateCode, SlotSizeBytesAfterEveryEntryLieInTheCandidateSection) {
  const size_t page = platform::testing::PageSize();
  const auto begin = reinterpret_cast<uintptr_t>(CandidateCodeBegin());
  const auto end = reinterpret_cast<uintptr_t>(CandidateCodeEnd());
  // Whole pages, so that the section can be made non-executable without touching other code.
  EXPECT_EQ(begin % page, 0u);
  EXPECT_EQ(end % page, 0u);
  for (const CandidateRow& row : CandidateTable) {
    const auto entry = reinterpret_cast<uintptr_t>(row.entry);
    EXPECT_GE(entry, begin) << row.label;
    EXPECT_LE(entry + SlotSize, end) << row.label;
  }
  for (const RulerRung& rung : RulerTable) {
    const auto entry = reinterpret_cast<uintptr_t>(rung.entry);
    EXPECT_GE(entry, begin) << "ruler rung of " << rung.adds << " adds";
    EXPECT_LE(entry + SlotSize, end) << "ruler rung of " << rung.adds << " adds";
  }
}

// The child's status after a fault, which it names on standard error ("LABEL faulted: ...").
constexpr int FaultedStatus = 120;

// The ruler's rungs are timed from the slot like the candidates; each answers its length.
int RunRulerFarAway(void*) {
  if (!platform::testing::SetCodeExecutable(CandidateCodeBegin(), CandidateCodeEnd(), false))
    return 101;
  int wrong = 0;
  for (const RulerRung& rung : RulerTable) {
    CandidateResult far = 0;
    try {
      far = CallFromSlot(rung.entry, Mainstr, Substr1);
    } catch (const CandidateFault& fault) {
      std::fprintf(stderr, "ruler faulted: the rung of %u adds, from a far slot: %s\n", rung.adds,
                   fault.what());
      return FaultedStatus;
    }
    if (far != rung.adds) {
      fprintf(stderr, "the ruler's rung of %u adds answers %llu from a far slot\n", rung.adds,
              static_cast<unsigned long long>(far));
      ++wrong;
    }
  }
  return wrong;
}

TEST(CandidateCode, RulerRungsRunFromAFarSlotWhileTheirOwnCodeIsNotExecutable) {
  for (const RulerRung& rung : RulerTable)
    EXPECT_EQ(CatchingCandidateFaults(reinterpret_cast<const void*>(rung.entry),
                                      [&] { return rung.entry(Mainstr, Substr1); }),
              rung.adds)
        << "at its own place";
  const ChildErrors child = RunInChildReadingErrors(RunRulerFarAway, nullptr);
  EXPECT_EQ(platform::testing::ChildStatusText(child.status), "exit code 0")
      << (child.status == FaultedStatus ? FaultLineIn(child.errors, "ruler")
                                        : "a rung answered otherwise from a far slot (see above)");
}

struct FarRunCase {
  const char* mainText;
  const char* pattern;
};

// Patterns beyond the report's own, each with the margin every text has.
const TextWithMargin Boiling("boiling"), FirstByte("T"), Wax("said to speak of wax, and"),
    Repeated("e billabone billabone b");

const FarRunCase FarRunCases[] = {
    {Mainstr, Substr1},           {Mainstr, Substr2},           {Mainstr, Substr4},
    {mismatch, mmStr_b},          {mismatch, mmStr_x},          {Mainstr, WindInc},
    {Mainstr, Boiling.c_str()},   {Mainstr, FirstByte.c_str()}, {Mainstr, Wax.c_str()},
    {mismatch, Repeated.c_str()},
};
constexpr size_t FarRunCaseCount = sizeof FarRunCases / sizeof FarRunCases[0];

// Answers at the candidate's own place, taken before the child process starts; the child sees
// them in its copy of memory.
struct FarRun {
  uint32_t index;
  std::vector<CandidateResult> ownPlaceAnswers;
};

int RunFarAway(void* context) {
  const auto* run = static_cast<const FarRun*>(context);
  if (!platform::testing::SetCodeExecutable(CandidateCodeBegin(), CandidateCodeEnd(), false))
    return 101;
  const CandidateRow& row = CandidateTable[run->index];
  int wrong = 0;
  for (size_t c = 0; c < FarRunCaseCount; ++c) {
    CandidateResult far = 0;
    try {
      far = CallFromSlot(row.entry, FarRunCases[c].mainText, FarRunCases[c].pattern);
    } catch (const CandidateFault& stop) {
      std::fprintf(stderr, "%s faulted: %s\n", row.label, stop.what());
      return FaultedStatus;
    }
    if (far != run->ownPlaceAnswers[c]) {
      fprintf(stderr, "%s differs from its own place on \"%s\"\n", row.label,
              FarRunCases[c].pattern);
      ++wrong;
    }
  }
  return wrong;
}

// Each routine but the overhead routine, whose answer is whatever it held; named after it.
class FarSlot : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FarSlot, RunsFromAFarSlotWhileItsOwnCodeIsNotExecutable) {
  const CandidateRow& row = CandidateTable[GetParam()];
  if (const uint32_t missing = MissingFeatures(row.needs); missing != 0)
    GTEST_SKIP() << row.label << " not run: " << MissingFeatureMarker(missing)
                 << " on this processor";
  ReferencePointerCell = ReferenceFind;
  FarRun run{GetParam(), {}};
  for (size_t c = 0; c < FarRunCaseCount; ++c) {
    const FarRunCase& far = FarRunCases[c];
    PatternLengthCell = TextLength(far.pattern);
    try {
      run.ownPlaceAnswers.push_back(CallChecked(row.label, row.entry, far.mainText, far.pattern,
                                                reinterpret_cast<const void*>(row.entry), SlotSize,
                                                {far.mainText, far.pattern}));
    } catch (const CandidateFault& stop) {
      FAIL() << stop.what() << " (at its own place)";
    }
  }
  // A fault (a jump, call or data reference relative to the copy) fails the child, not the test.
  const ChildErrors child = RunInChildReadingErrors(RunFarAway, &run);
  if (child.status == FaultedStatus) {
    ADD_FAILURE() << FaultLineIn(child.errors, row.label) << " (away from its own place)";
  } else {
    EXPECT_EQ(platform::testing::ChildStatusText(child.status), "exit code 0")
        << row.label << " answered differently away from its place (see above)";
  }
}

INSTANTIATE_TEST_SUITE_P(Routine, FarSlot, ::testing::ValuesIn(CandidateIndices(1)),
                         [](const auto& info) { return RoutineName(info.param); });

}  // namespace
