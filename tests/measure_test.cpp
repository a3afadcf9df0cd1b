// The measurement: how many calls a test case makes, which result it keeps, and the minimum.
#include <gtest/gtest.h>

#include "harness/builtin_texts.h"
#include "harness/measure/measure.h"
#include "harness/run/driver.h"
#include "platform/cpu_x86.h"

namespace {

uint32_t CallsMade = 0;

// Answers with its own call number, so the kept result shows which call it came from.
CandidateResult CALLEE_POPS CountingCandidate(const char*, const char*) {
  return ++CallsMade;
}

TEST(MeasureCase, NineWarmUpCallsThenTheRepetitionsAndTheLastResultKept) {
  for (uint32_t repetitions : {BuiltInRepetitions, CorpusRepetitions, 1u}) {
    CallsMade = 0;
    const Measurement m = MeasureCase(CountingCandidate, Mainstr, Substr1, repetitions);
    EXPECT_EQ(CallsMade, 9 + repetitions);
    EXPECT_EQ(m.lastResult, 9 + repetitions) << "the last measured call's result";
    EXPECT_LT(m.minCycles, InitialMinCycles);
  }
}

TEST(MeasureCase, EverySerialisationMeasures) {
  const Serialisation chosen = CurrentSerialisation();
  for (Serialisation s :
       {Serialisation::FenceWithRdtsc, Serialisation::FenceWithRdtscp, Serialisation::Identify}) {
    if (s == Serialisation::FenceWithRdtscp && !cpu::HasRdtscp()) continue;
    UseSerialisation(s);
    CallsMade = 0;
    const Measurement m = MeasureCase(CountingCandidate, Mainstr, Substr1, 100);
    EXPECT_EQ(CallsMade, 109u);
    EXPECT_LT(m.minCycles, InitialMinCycles);
  }
  UseSerialisation(chosen);
}

// The one measured run of a single repetition lasts more than 2^32 ticks (about 1.6 s at
// 2.6 GHz); the nine warm-up runs return at once.
constexpr uint64_t LongRunTicks = (uint64_t{1} << 32) + (uint64_t{1} << 24);

CandidateResult CALLEE_POPS SlowOnTheMeasuredCall(const char*, const char*) {
  if (++CallsMade == WarmUpCountdownStart) {
    const uint64_t start = cpu::ReadTimeStampCounter();
    while (cpu::ReadTimeStampCounter() - start < LongRunTicks) {
    }
  }
  return CallsMade;
}

TEST(MeasureCase, ARunOfMoreThan32BitsOfTicksIsCountedWhole) {
  CallsMade = 0;
  const Measurement m = MeasureCase(SlowOnTheMeasuredCall, Mainstr, Substr1, 1);
  EXPECT_EQ(CallsMade, WarmUpCountdownStart);
  EXPECT_GE(uint64_t{m.minCycles}, LongRunTicks) << "the count wrapped";
}

TEST(RepetitionCount, ShortCountOnlyForTheCorpusItself) {
  char copy[100 + TextMarginBytes];
  for (size_t i = 0; i < sizeof copy; ++i)
    copy[i] = Mainstr[i];
  EXPECT_EQ(RepetitionCountFor(Mainstr, Mainstr), CorpusRepetitions);
  EXPECT_EQ(RepetitionCountFor(mismatch, Mainstr), BuiltInRepetitions);
  // Equal content in other storage is not the corpus.
  EXPECT_EQ(RepetitionCountFor(copy, Mainstr), BuiltInRepetitions);
}

}  // namespace
