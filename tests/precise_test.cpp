// Precise runs as a user sees them: the ruler's two lines, the table's layout and marks, the rows
// chosen, the unit of the figures and where it comes from. Nothing here judges a figure's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/builtin_texts.h"
#include "harness/measure/precise.h"
#include "harness/measure/precise_run.h"
#include "harness/processor_features.h"
#include "harness/run/driver.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/cpu_x86.h"
#include "platform/testing/testing.h"

namespace {

// How the Settling line ends where the run left out a processor another real-time thread held,
// as another test's precise run may for a moment.
const std::string LeftOutEnd =
    R"((?:; processors? [0-9, ]+ left out, held by another real-time thread)?)";

struct Output {
  int exitCode;
  std::vector<std::string> lines;  // split at "\r\n"
  std::string errors;
};

Output RunReport(const RunSettings& settings, const CandidateRow* rows = CandidateTable.data(),
                 uint32_t rowCount = CandidateCount) {
  platform::testing::RedirectInputFromNull();
  platform::testing::BeginErrorCapture();
  platform::testing::BeginCapture();
  Output output;
  output.exitCode = RunBenchmarkWith(settings, rows, rowCount);
  const std::string out = platform::testing::EndCapture();
  output.errors = platform::testing::EndErrorCapture();
  platform::testing::RestoreInput();
  for (size_t at = 0;;) {
    const size_t end = out.find("\r\n", at);
    if (end == std::string::npos) break;
    output.lines.push_back(out.substr(at, end - at));
    at = end + 2;
  }
  return output;
}

// A figure, wrong or right, settled or not.
const std::regex FigureCell(R"( *-?[0-9]+\.[0-9]e?~?)");

// Each with a short budget: the suite stays fast, and a figure may come out unsettled.
RunSettings Precise() {
  RunSettings settings;
  settings.corpusPath = "/missing/windows.inc";
  settings.precise = true;
  settings.budgetNs = 400000000;
  return settings;
}

TEST(PreciseReport, RulerLinesThenTheDefaultLayoutWithOneDecimal) {
  const Output out = RunReport(Precise());
  EXPECT_EQ(out.exitCode, 0) << "unsettled figures alone do not change the exit code";
  EXPECT_EQ(out.errors, "");
  ASSERT_GE(out.lines.size(), 8 + CandidateCount);
  // A line, or, where a short budget on a busy machine left the rungs off any line (under Wine,
  // now and then), the line that says so.
  EXPECT_TRUE(std::regex_match(
      out.lines[1],
      std::regex(
          R"(Ruler: [0-9]+\.[0-9]{3} ticks per core cycle \(a line through [0-9]+ rungs, [0-9]+ to 512 adds, residuals within [0-9]+\.[0-9]{2} cycles\); routines shorter than about [0-9]+ cycles hide under the call's own overhead)"
          R"((; the slope moved between stretches of rounds: [0-9]+ of [0-9]+ lie more than [0-9]+\.[0-9]{3} from it \([0-9]+\.[0-9]{3} to [0-9]+\.[0-9]{3}\))?)"
          R"(|Ruler: no line fits the rungs above the call's dead zone \([0-9]+ adds\): [0-9]+ lies? above it, and a line takes 4)")))
      << out.lines[1];
  EXPECT_TRUE(std::regex_match(
      out.lines[2],
      std::regex(
          R"(Counter: steps of [0-9]+\.[0-9] ticks, [0-9]+\.[0-9] ns \([0-9]+ MHz, measured against the system clock\); figures in ticks)")))
      << out.lines[2];
  // Every row this processor can run counts its six cells.
  uint32_t cells = 0;
  for (const CandidateRow& row : CandidateTable)
    cells += MissingFeatures(row.needs) == 0 ? TestCaseCount : 0;
  EXPECT_TRUE(std::regex_match(
      out.lines[3],
      std::regex(R"(Settling: [0-9]+ rounds, [0-9]+ set aside as contended; [0-9]+ of )" +
                 std::to_string(cells) +
                 R"( cells settled; budget 0\.4 s, took [0-9]+\.[0-9]{2} s)" + LeftOutEnd)))
      << out.lines[3];
  EXPECT_EQ(out.lines[4],
            "Type        Short   Medium HighAnsi MisMatch MisMatch     File  Overall");
  EXPECT_EQ(out.lines[7],
            "======== ======== ======== ======== ======== ======== ======== ========");

  std::string marks;
  for (uint32_t index = 0; index < 9; ++index) {
    const std::string& row = out.lines[8 + index];
    ASSERT_EQ(row.size(), 71u) << row;
    EXPECT_EQ(row.substr(0, 8),
              (std::string(CandidateTable[index].label) + "        ").substr(0, 8));
    long long sum = 0;
    bool anyUnsettled = false;
    for (uint32_t c = 0; c <= TestCaseCount; ++c) {
      std::string cell = row.substr(8 + 9 * c, 9);
      EXPECT_TRUE(std::regex_match(cell, FigureCell)) << row;
      if (c == TestCaseCount) {
        // Overall carries the mark where one of the five it adds does.
        EXPECT_EQ(cell.back() == '~', anyUnsettled) << row;
        break;
      }
      const bool unsettled = cell.back() == '~';
      if (unsettled) cell.pop_back();
      if (c + 1 < TestCaseCount) anyUnsettled = anyUnsettled || unsettled;
      marks += cell.back() == 'e' ? 'e' : '.';
      if (cell.back() == 'e') cell.pop_back();
      if (c + 1 < TestCaseCount) sum += std::llround(std::stod(cell) * 10);
    }
    marks += '\n';
    // Overall adds the first five cells as shown.
    EXPECT_EQ(std::llround(std::stod(row.substr(8 + 9 * TestCaseCount)) * 10), sum) << row;
  }
  // The same wrong answers as the default table: the skip search's address for short patterns.
  EXPECT_EQ(marks, "......\n......\n......\n......\n......\n......\n......\n......\ne...e.\n");
  EXPECT_EQ(out.lines[8 + CandidateCount + 1], "* not including file test");
}

TEST(PreciseReport, OnlyTheChosenRowsAfterTheOverheadRow) {
  RunSettings settings = Precise();
  const bool flags[CandidateCount] = {true, false, false, false, false, false, true, false, true};
  settings.onlyRows.assign(std::begin(flags), std::end(flags));
  const Output out = RunReport(settings);
  ASSERT_GE(out.lines.size(), 12u);
  EXPECT_EQ(out.lines[8].substr(0, 8), "OVH     ");
  EXPECT_EQ(out.lines[9].substr(0, 8), "InstrVq ");
  EXPECT_EQ(out.lines[10].substr(0, 8), "BMRoxDB ");
  EXPECT_EQ(out.lines[11], "") << "the footer follows at once";
}

TEST(DefaultReport, OnlyAppliesThereToo) {
  RunSettings settings;
  settings.corpusPath = "/missing/windows.inc";
  const bool flags[CandidateCount] = {true, false, true};
  settings.onlyRows.assign(std::begin(flags), std::end(flags));
  const Output out = RunReport(settings);
  ASSERT_GE(out.lines.size(), 8u);
  EXPECT_EQ(out.lines[4].substr(0, 9), "======== ");
  EXPECT_EQ(out.lines[5].substr(0, 8), "OVH     ");
  EXPECT_EQ(out.lines[6].substr(0, 8), "finstr2 ");
  EXPECT_EQ(out.lines[7], "");
}

// Stands in for a hardware cycle counter on machines without one: the time-stamp counter.
uint64_t CounterStandIn() {
  return cpu::ReadTimeStampCounter();
}

TEST(PreciseReport, CoreCyclesFromTheRulerWhereNoCounterCanBeRead) {
  RunSettings settings = Precise();
  settings.cycles = true;
  const bool flags[CandidateCount] = {true, false, true};
  settings.onlyRows.assign(std::begin(flags), std::end(flags));
  UseCoreCycleCounterForTests(false, nullptr);
  const Output out = RunReport(settings);
  RestoreCoreCycleCounter();
  ASSERT_GE(out.lines.size(), 10u);
  EXPECT_NE(out.lines[2].find("; figures in core cycles by the ruler's slope (no hardware cycle "
                              "counter: the system shows no performance-counter unit)"),
            std::string::npos)
      << out.lines[2];
  EXPECT_TRUE(std::regex_match(out.lines[9].substr(8, 9), FigureCell)) << out.lines[9];
}

TEST(PreciseReport, CoreCyclesFromTheHardwareCounterWhereItCanBeRead) {
  RunSettings settings = Precise();
  settings.cycles = true;
  const bool flags[CandidateCount] = {true, false, true};
  settings.onlyRows.assign(std::begin(flags), std::end(flags));
  UseCoreCycleCounterForTests(true, CounterStandIn);
  const Output out = RunReport(settings);
  RestoreCoreCycleCounter();
  ASSERT_GE(out.lines.size(), 10u);
  EXPECT_NE(out.lines[2].find("; figures in core cycles from the hardware cycle counter (the "
                              "ruler: "),
            std::string::npos)
      << out.lines[2];
  EXPECT_TRUE(std::regex_match(out.lines[9].substr(8, 9), FigureCell)) << out.lines[9];
}

// A clock that only the stand-in routine below moves: each call costs CallCost units and each
// reading ReadingCost; one reading may jump ahead once, as an interruption would make it, and the
// readings that end the timed batches listed in FastBatches come out FastBy units early.
constexpr uint64_t CallCost = 100;
constexpr uint64_t ReadingCost = 37;
constexpr uint64_t FastBy = 640;
uint64_t StandInCalls = 0, StandInReadings = 0, JumpAtReading = 0;
std::vector<uint64_t> FastBatches;
// With K = 64 the calibration takes readings 1 to 60 (16 empty batches, two batches of each K from
// 1 to 64); then rounds of two timed batches, each round after an untimed batch: six readings a
// round, and timed batch b ends at reading 64 + 6 (b / 2) + 2 (b % 2).
uint64_t EndOfTimedBatch(uint64_t b) {
  return 64 + 6 * (b / 2) + 2 * (b % 2);
}
uint64_t StandInClock() {
  ++StandInReadings;
  const uint64_t jump = StandInReadings == JumpAtReading ? 1000000 : 0;
  uint64_t early = 0;
  for (const uint64_t b : FastBatches)
    if (StandInReadings == EndOfTimedBatch(b)) early = FastBy;
  return StandInCalls * CallCost + StandInReadings * ReadingCost + jump - early;
}
CandidateResult CALLEE_POPS CountedCall(const char*, const char*) {
  ++StandInCalls;
  return 7;
}

TEST(PreciseFigures, KAndTheFigureDoNotDependOnAStretchedBatchOrOnTheReadings) {
  constexpr uint64_t span = 64 * CallCost;  // K = 64 calls make a batch span enough
  const auto calibrate = [&](uint64_t jumpAt) {
    StandInCalls = StandInReadings = 0;
    JumpAtReading = jumpAt;
    return CalibratePrecise(CountedCall, Mainstr, Substr1, span, PreciseCounter::CoreCycles);
  };
  UseCoreCycleCounterForTests(true, StandInClock);
  const PreciseFigure plain = calibrate(0);
  EXPECT_EQ(plain.callsPerBatch, 64u);
  // After the 16 empty batches (readings 1 to 32), readings 34 and 36 end the two batches of
  // K = 1 and reading 40 the second of K = 2: one stretched batch does not stop the doubling.
  for (uint64_t jumpAt : {34u, 36u, 40u}) {
    const PreciseFigure stretched = calibrate(jumpAt);
    EXPECT_EQ(stretched.callsPerBatch, 64u) << "a jump at reading " << jumpAt;
  }
  PreciseFigure figure = calibrate(0);
  AddPreciseBatches(&figure, CountedCall, Mainstr, Substr1, 3, PreciseCounter::CoreCycles);
  RestoreCoreCycleCounter();
  EXPECT_EQ(figure.emptyBatch, ReadingCost);
  EXPECT_DOUBLE_EQ(figure.perCall, static_cast<double>(CallCost));
  EXPECT_TRUE(figure.everyCallAgreed);
  EXPECT_EQ(figure.result, 7u);
}

// Of every hundred batches the fastest is set aside: a batch that no other batch comes near does
// not make the figure, a level that more than one in a hundred reach does, and with fewer than a
// hundred batches the smallest counts.
TEST(PreciseFigures, TheFastestBatchOfEachHundredIsSetAside) {
  struct Case {
    uint32_t batches;
    std::vector<uint64_t> fast;
    double perCall;
  };
  const double fastPerCall = CallCost - static_cast<double>(FastBy) / 64;
  const Case cases[] = {
      {98, {40}, fastPerCall},    {200, {7}, CallCost},
      {200, {7, 150}, CallCost},  {200, {7, 90, 150}, fastPerCall},
      {300, {0, 1, 2}, CallCost}, {450, {10, 20, 30, 40}, CallCost},
  };
  UseCoreCycleCounterForTests(true, StandInClock);
  for (const Case& c : cases) {
    StandInCalls = StandInReadings = JumpAtReading = 0;
    FastBatches = c.fast;
    PreciseFigure figure =
        CalibratePrecise(CountedCall, Mainstr, Substr1, 64 * CallCost, PreciseCounter::CoreCycles);
    ASSERT_EQ(figure.callsPerBatch, 64u);
    for (uint32_t b = 0; b < c.batches; b += 2)  // in rounds, as a precise run adds them
      AddPreciseBatches(&figure, CountedCall, Mainstr, Substr1, 2, PreciseCounter::CoreCycles);
    EXPECT_EQ(figure.batches, c.batches);
    EXPECT_DOUBLE_EQ(figure.perCall, c.perCall)
        << c.batches << " batches, " << c.fast.size() << " fast";
    EXPECT_DOUBLE_EQ(figure.perCallOfSmallest, fastPerCall);
  }
  FastBatches.clear();
  RestoreCoreCycleCounter();
}

// A routine that answers 7, but 8 at its DifferAtCall-th call.
uint64_t DifferAtCall = 0;
CandidateResult CALLEE_POPS OnceDifferentCall(const char*, const char*) {
  ++StandInCalls;
  return StandInCalls == DifferAtCall ? 8 : 7;
}

// Every call of a batch is compared with the unbatched call: one that differs anywhere in a
// batch, the first call of a later batch or the last, takes the cell's agreement away.
TEST(PreciseFigures, ACallThatDiffersAnywhereInABatchIsSeen) {
  UseCoreCycleCounterForTests(true, StandInClock);
  // The calibration makes 1 + 2 (1 + 2 + ... + 64) = 255 calls; each AddPreciseBatches call then
  // makes three batches of 64, the first untimed.
  for (const uint64_t at : {0u, 300u, 255u + 64u + 1u, 255u + 3u * 64u}) {
    StandInCalls = StandInReadings = JumpAtReading = 0;
    DifferAtCall = at;
    PreciseFigure figure = CalibratePrecise(OnceDifferentCall, Mainstr, Substr1, 64 * CallCost,
                                            PreciseCounter::CoreCycles);
    AddPreciseBatches(&figure, OnceDifferentCall, Mainstr, Substr1, 2, PreciseCounter::CoreCycles);
    EXPECT_EQ(figure.everyCallAgreed, at == 0) << "call " << at << " differs";
    EXPECT_EQ(figure.result, 7u);
  }
  RestoreCoreCycleCounter();
}

// --- Whole runs on a scripted counter, clock and probe -------------------------------------

// The scripted time-stamp counter: each reading moves it ReadingTicks on, each call of a stand-in
// routine by that routine's cost. A reading's share is longer than any batch the calibration asks
// for (1000 steps of the real counter), so every K is 1: a batch spans ReadingTicks and its call.
// The ruler's rungs do not move it and read 0.
constexpr uint64_t ReadingTicks = 100000000;
uint64_t ScriptedTicks = 0;
uint64_t ReadScriptedTicks() {
  return ScriptedTicks += ReadingTicks;
}
// The scripted clock, ClockStepNs on at every reading: a run's rounds take scripted time however
// often they read it. The stand-ins below go by its last reading.
constexpr uint64_t Ms = 1000000;
constexpr uint64_t ClockStepNs = 10 * Ms;
uint64_t ScriptedNs = 0;
uint64_t ReadScriptedClock() {
  return ScriptedNs += ClockStepNs;
}

// The script: from when until when the probe may read high, and a row reads low.
struct Stretch {
  uint64_t fromNs, untilNs;  // on the scripted clock
  bool Now() const { return ScriptedNs >= fromNs && ScriptedNs < untilNs; }
};
constexpr Stretch Never{0, 0};
Stretch Contended = Never, EarlyLow = Never;
constexpr uint64_t ProbeTicks = 1000;
constexpr auto ContendedProbeTicks =
    static_cast<uint64_t>(ProbeTicks * (1 + 2 * ContendedProbeShare));

// While Contended, the probe reads high only where it is read right after the overhead row: not
// the round's first reading, nor its last. "Steady", measured next, reads fast after such a
// reading, until the probe is read again.
enum class Row { None, Overhead, Steady, Early };
Row LastRowCalled = Row::None;
bool ProbeReadHigh = false;
uint32_t SteadyFastCalls = 0;

CandidateResult CALLEE_POPS ScriptedProbe(const char*, const char*) {
  ProbeReadHigh = Contended.Now() && LastRowCalled == Row::Overhead;
  ScriptedTicks += ProbeReadHigh ? ContendedProbeTicks : ProbeTicks;
  return 0;
}

uint32_t CaseOf(const char* pattern) {
  uint32_t c = 0;
  while (c + 1 < TestCaseCount && std::strcmp(TestCaseTable[c].pattern, pattern) != 0)
    ++c;
  return c;
}
CandidateResult ReferenceAnswer(const char* mainText, const char* pattern) {
  return static_cast<CandidateResult>(static_cast<intptr_t>(ReferenceFind(1, mainText, pattern)));
}
// Ticks per call, by the test case's place c: the overhead row 100 + 10 c; "Steady" 300 + 30 c,
// 40 less after a high reading of the probe; "Early" 500 + 50 c, 20 less while EarlyLow.
uint64_t OverheadTicks(uint32_t c) {
  return 100 + 10 * c;
}
uint64_t SteadyTicks(uint32_t c) {
  return 300 + 30 * c;
}
CandidateResult CALLEE_POPS OverheadStandIn(const char*, const char* pattern) {
  LastRowCalled = Row::Overhead;
  ScriptedTicks += OverheadTicks(CaseOf(pattern));
  return 0;
}
CandidateResult CALLEE_POPS SteadyStandIn(const char* mainText, const char* pattern) {
  LastRowCalled = Row::Steady;
  SteadyFastCalls += ProbeReadHigh;
  ScriptedTicks += SteadyTicks(CaseOf(pattern)) - (ProbeReadHigh ? 40 : 0);
  return ReferenceAnswer(mainText, pattern);
}
CandidateResult CALLEE_POPS EarlyStandIn(const char* mainText, const char* pattern) {
  LastRowCalled = Row::Early;
  ScriptedTicks += 500 + 50 * CaseOf(pattern) - (EarlyLow.Now() ? 20 : 0);
  return ReferenceAnswer(mainText, pattern);
}

// A row's routine as the run copies it into the code slot: SlotSize bytes whose code jumps to a
// stand-in by its absolute address (a jump relative to the code would miss it from the slot).
class JumpTo {
 public:
  explicit JumpTo(Candidate target) {
    std::memset(code_, 0xcc, sizeof code_);  // int3
    const auto address = reinterpret_cast<uintptr_t>(target);
#if defined(__x86_64__)
    const unsigned char jump[] = {0x48, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xe0};  // movabs, jmp
    std::memcpy(code_, jump, sizeof jump);
    std::memcpy(code_ + 2, &address, 8);
#else
    const unsigned char jump[] = {0xb8, 0, 0, 0, 0, 0xff, 0xe0};  // mov $target, %eax; jmp *%eax
    std::memcpy(code_, jump, sizeof jump);
    std::memcpy(code_ + 1, &address, 4);
#endif
  }
  Candidate entry() {
    return reinterpret_cast<Candidate>(code_);
  }

 private:
  alignas(16) unsigned char code_[SlotSize];
};
// "TwoSpeed" reads 50 ticks below "Steady" in the placements named by FastPlacements: the n-th
// placement met, told by how far its main text lies from the built-in one (the same for every
// text of a placement; the run's own placement, met first, at none).
std::vector<intptr_t> PlacementsMet;
std::vector<uint32_t> FastPlacements;
CandidateResult CALLEE_POPS TwoSpeedStandIn(const char* mainText, const char* pattern) {
  const char* original = std::strcmp(mainText, Mainstr) == 0 ? Mainstr : mismatch;
  const intptr_t shift = mainText - original;
  auto met = std::find(PlacementsMet.begin(), PlacementsMet.end(), shift);
  if (met == PlacementsMet.end()) met = PlacementsMet.insert(met, shift);
  const auto placement = static_cast<uint32_t>(met - PlacementsMet.begin());
  const bool fast = std::count(FastPlacements.begin(), FastPlacements.end(), placement) > 0;
  ScriptedTicks += SteadyTicks(CaseOf(pattern)) - (fast ? 50 : 0);
  return ReferenceAnswer(mainText, pattern);
}

JumpTo OverheadCode(OverheadStandIn), SteadyCode(SteadyStandIn), EarlyCode(EarlyStandIn),
    TwoSpeedCode(TwoSpeedStandIn);

// The scripted ruler: each rung a call of RungCallTicks and its chain at 2 ticks an add, 3 while
// SlowRungs (a core clock two thirds as fast).
constexpr uint64_t RungCallTicks = 100;
Stretch SlowRungs = Never;
template <uint32_t Rung>
CandidateResult CALLEE_POPS ScriptedRung(const char*, const char*) {
  ScriptedTicks += RungCallTicks + (SlowRungs.Now() ? 3 : 2) * RulerTable[Rung].adds;
  return RulerTable[Rung].adds;
}
template <uint32_t... Rung>
std::array<JumpTo, RungCount> ScriptedRungCode(std::integer_sequence<uint32_t, Rung...>) {
  return {JumpTo(ScriptedRung<Rung>)...};
}
std::array<JumpTo, RungCount> RungCode =
    ScriptedRungCode(std::make_integer_sequence<uint32_t, RungCount>());

class ScriptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedTicks = ScriptedNs = 0;
    Contended = EarlyLow = SlowRungs = Never;
    LastRowCalled = Row::None;
    ProbeReadHigh = false;
    SteadyFastCalls = 0;
    UseTickCounterForTests(ReadScriptedTicks);
    UsePreciseClockForTests(ReadScriptedClock);
    UseContentionProbeForTests(ScriptedProbe);
  }
  void TearDown() override {
    UseTickCounterForTests(nullptr);
    UsePreciseClockForTests(nullptr);
    UseContentionProbeForTests(nullptr);
    UseRulerForTests(nullptr);
  }
  std::vector<CandidateRow> rows{
      {.label = "OVH", .entry = OverheadCode.entry(), .isOverhead = true},
      {"Steady", SteadyCode.entry()}};
};

// From 0.15 to 0.45 s, before any figure can settle, the probe reads high after the overhead row,
// and "Steady" fast after it: those rounds are set aside, since a round's reading is the highest of
// its probe's, and the figures are the quiet rounds' levels, settled before the budget.
TEST_F(ScriptedRun, RoundsWhoseProbeReadsHighAreSetAsideAndTheFiguresComeFromTheOthers) {
  Contended = {150 * Ms, 450 * Ms};
  constexpr uint64_t budgetNs = 10000 * Ms;
  const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  const PreciseTable table = MeasurePreciseTable(
      slot, false, rows.data(), static_cast<uint32_t>(rows.size()), nullptr, Mainstr, budgetNs);
  platform::ReleaseCodeSlot(slot);
  ASSERT_GT(SteadyFastCalls, 0u) << "the script never made a batch fast";

  uint32_t contended = 0;
  for (const RoundMark& mark : table.roundMarks) {
    const bool high = mark.probe == ContendedProbeTicks;
    EXPECT_TRUE(high || mark.probe == ProbeTicks) << mark.probe;
    EXPECT_EQ(mark.setAside, high) << "the round at " << mark.startNs / Ms << " ms";
    contended += high;
  }
  EXPECT_GE(contended, 3u) << "the rounds between 0.15 and 0.45 s";
  EXPECT_EQ(table.roundsSetAside, contended);
  EXPECT_EQ(table.rounds, table.roundMarks.size());
  // Each of the eight placements visited in two stretches of four rounds, after the contended
  // ones: well within four seconds of the ten.
  EXPECT_LT(table.elapsedNs, 4000 * Ms) << "every figure settled, and the run ended";
  for (uint32_t c = 0; c < TestCaseCount; ++c) {
    for (uint32_t row = 0; row < 2; ++row) {
      const PreciseCellFigure& cell = table.Cell(row, c);
      const double quiet = static_cast<double>(row == 0 ? OverheadTicks(c) : SteadyTicks(c));
      EXPECT_TRUE(cell.settling.settled) << rows[row].label << " " << c;
      EXPECT_EQ(cell.figure.perCall, quiet) << rows[row].label << " " << c;
      EXPECT_EQ(cell.figure.perCallOfSmallest, quiet) << rows[row].label << " " << c;
      EXPECT_TRUE(cell.figure.everyCallAgreed);
    }
    EXPECT_TRUE(ShownSettled(table, 1, c, 0));
  }
}

// "Early" reads 20 ticks low for its first 0.2 s and never again: its figures are that level,
// which no later stretch confirms, and the run goes on to its budget. Its cells and its Overall
// carry the mark, and --require-settled gives its exit code; the other rows' figures settled.
TEST_F(ScriptedRun, ARunThatNeverSettlesEndsAtTheBudgetWithItsFiguresMarked) {
  EarlyLow = {0, 200 * Ms};
  rows.push_back({"Early", EarlyCode.entry()});
  RunSettings settings = Precise();
  settings.budgetNs = 2000 * Ms;
  settings.placements = 1;  // the one placement that met the low level
  for (const bool required : {false, true}) {
    ScriptedTicks = ScriptedNs = 0;
    settings.requireSettled = required;
    const Output out = RunReport(settings, rows.data(), static_cast<uint32_t>(rows.size()));
    EXPECT_EQ(out.exitCode, required ? UnsettledExitCode : 0);
    EXPECT_EQ(out.errors, "");
    ASSERT_GE(out.lines.size(), 12u);
    std::smatch took;
    ASSERT_TRUE(std::regex_match(
        out.lines[3], took,
        std::regex(R"(Settling: [0-9]+ rounds, 0 set aside as contended; 12 of 18 cells )"
                   R"(settled; budget 2\.0 s, took ([0-9.]+) s)" +
                   LeftOutEnd)))
        << out.lines[3];
    // The rounds went on until the next would have ended beyond the budget.
    EXPECT_GE(std::stod(took[1]), 1.9) << out.lines[3];
    EXPECT_LE(std::stod(took[1]), 2.01) << out.lines[3];
    EXPECT_EQ(out.lines[8],
              "OVH         100.0     10.0     20.0     30.0     40.0     50.0    200.0");
    EXPECT_EQ(out.lines[9],
              "Steady      200.0    220.0    240.0    260.0    280.0    300.0   1200.0");
    EXPECT_EQ(out.lines[10],
              "Early      380.0~   420.0~   460.0~   500.0~   540.0~   580.0~  2300.0~");
  }
}

// With eight placements, "Early"'s low first 0.2 s lies in the placements it met then, which no
// later visit of theirs confirms: the middle of the placements' figures is its lasting level,
// which settles.
TEST_F(ScriptedRun, ALevelThatOnePlacementMetEarlyDoesNotDecideTheFigure) {
  EarlyLow = {0, 200 * Ms};
  rows = {rows[0], {"Early", EarlyCode.entry()}};
  const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  const PreciseTable table =
      MeasurePreciseTable(slot, false, rows.data(), 2, nullptr, Mainstr, 10000 * Ms, 8);
  platform::ReleaseCodeSlot(slot);
  for (uint32_t c = 0; c < TestCaseCount; ++c) {
    const PreciseCellFigure& cell = table.Cell(1, c);
    EXPECT_EQ(cell.figure.perCall, 500 + 50 * c) << c;
    EXPECT_TRUE(cell.settling.settled) << c;
    EXPECT_EQ(cell.settling.perCallOfSmallest, 480 + 50 * c) << "the early level was met";
  }
}

// A routine with two speeds by placement: the figure is the mean of the middle half of the
// placements' figures (of eight, the middle four), it settles, the settling keeps each
// placement's figure, and the placements disagree; the overhead row's agree. Answers are checked
// in every placement (the texts move, and an address answer with them).
TEST_F(ScriptedRun, PlacementsWithTwoSpeedsSettleOnTheMeanOfTheirMiddleHalf) {
  struct Case {
    std::vector<uint32_t> fast;  // of the eight placements met
    double below;                // the figure, below the slow level
  };
  for (const Case& given : {Case{{1, 4}, 0}, Case{{1, 2, 5}, 12.5}, Case{{0, 2, 3, 6}, 25},
                            Case{{1, 2, 4, 5, 7}, 37.5}}) {
    SetUp();
    PlacementsMet.clear();
    FastPlacements = given.fast;
    rows = {rows[0], {"TwoSpeed", TwoSpeedCode.entry()}};
    const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
    const PreciseTable table =
        MeasurePreciseTable(slot, false, rows.data(), 2, nullptr, Mainstr, 10000 * Ms, 8);
    platform::ReleaseCodeSlot(slot);
    ASSERT_EQ(PlacementsMet.size(), 8u) << "each placement's texts lie at a place of their own";
    EXPECT_EQ(table.setup.placements, 8u);
    for (uint32_t c = 0; c < TestCaseCount; ++c) {
      const PreciseCellFigure& cell = table.Cell(1, c);
      const double slow = static_cast<double>(SteadyTicks(c));
      EXPECT_EQ(cell.figure.perCall, slow - given.below) << c;
      EXPECT_TRUE(cell.settling.settled) << c;
      EXPECT_TRUE(cell.figure.everyCallAgreed) << c;
      EXPECT_TRUE(cell.settling.placementsDisagree) << c;
      EXPECT_FALSE(table.Cell(0, c).settling.placementsDisagree) << c;
      ASSERT_EQ(cell.settling.placementPerCall.size(), 8u);
      const auto fastFigures = std::count(cell.settling.placementPerCall.begin(),
                                          cell.settling.placementPerCall.end(), slow - 50);
      const auto slowFigures = std::count(cell.settling.placementPerCall.begin(),
                                          cell.settling.placementPerCall.end(), slow);
      EXPECT_EQ(fastFigures, static_cast<std::ptrdiff_t>(given.fast.size())) << c;
      EXPECT_EQ(slowFigures, 8 - static_cast<std::ptrdiff_t>(given.fast.size())) << c;
    }
    TearDown();
  }
}

// The scripted rungs in place of the ruler, no hardware cycle counter, and the settings of a run
// in cycles that must settle, in the process's own placement alone (the ruler's slope is judged).
RunSettings ScriptedRulerInCycles() {
  static Candidate rungs[RungCount];
  for (uint32_t i = 0; i < RungCount; ++i)
    rungs[i] = RungCode[i].entry();
  UseRulerForTests(rungs);
  UseCoreCycleCounterForTests(false, nullptr);
  RunSettings settings = Precise();
  settings.cycles = settings.requireSettled = true;
  settings.budgetNs = 2000 * Ms;
  settings.placements = 1;
  return settings;
}

// The ruler reads 2 ticks a cycle in the first rounds, then 3 (a core clock two thirds as fast)
// to the end: the run's slope, from the quickest batches, is 2, which too few stretches confirm.
// In cycles by that slope every figure shows unsettled, and --require-settled gives its exit
// code; with the slope held, the same run settles (in about half a second) with every figure.
// A slope that only some stretches leave is confirmed by the others (RulerSlope's table).
TEST_F(ScriptedRun, FiguresInCyclesByASlopeThatMovedBetweenStretchesAreUnsettled) {
  constexpr uint64_t SlowFromNs = 250 * Ms;
  RunSettings settings = ScriptedRulerInCycles();
  for (const bool moves : {false, true}) {
    ScriptedTicks = ScriptedNs = 0;
    SlowRungs = moves ? Stretch{SlowFromNs, UINT64_MAX} : Never;
    const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
    const PreciseTable table =
        MeasurePreciseTable(slot, true, rows.data(), static_cast<uint32_t>(rows.size()), nullptr,
                            Mainstr, settings.budgetNs, settings.placements);
    platform::ReleaseCodeSlot(slot);
    const RulerFit& ruler = table.setup.ruler;
    ASSERT_TRUE(ruler.valid) << moves;
    EXPECT_NEAR(ruler.ticksPerCycle, 2, 1e-9) << moves;
    EXPECT_EQ(ruler.fittedRungs, RungCount - 1) << "every rung above the empty one";
    // Held, every rung and the slope settle; moved, the rungs' quickest level and the slope
    // through it are those of the first rounds alone, which too few stretches confirm.
    bool everyRung = true;
    for (uint32_t i = 1; i < RungCount; ++i)
      everyRung = everyRung && table.rungSettling[i].settled;
    EXPECT_EQ(everyRung, !moves);
    EXPECT_EQ(ruler.slopeSettled, !moves);
    if (moves) {
      EXPECT_NEAR(ruler.highestStretchSlope, 3, 1e-9);
    }
    for (uint32_t row = 0; row < 2; ++row)
      for (uint32_t c = 0; c < TestCaseCount; ++c) {
        EXPECT_TRUE(table.Cell(row, c).settling.settled) << rows[row].label << " " << c;
        EXPECT_EQ(ShownSettled(table, row, c, 0), !moves) << rows[row].label << " " << c;
      }

    ScriptedTicks = ScriptedNs = 0;
    const Output out = RunReport(settings, rows.data(), static_cast<uint32_t>(rows.size()));
    EXPECT_EQ(out.exitCode, moves ? UnsettledExitCode : 0);
    ASSERT_GE(out.lines.size(), 10u);
    EXPECT_EQ(
        out.lines[1].find("; the slope moved between stretches of rounds: ") != std::string::npos,
        moves)
        << out.lines[1];
    EXPECT_EQ(out.lines[8],
              moves ? "OVH         50.0~     5.0~    10.0~    15.0~    20.0~    25.0~   100.0~"
                    : "OVH          50.0      5.0     10.0     15.0     20.0     25.0    100.0");
    EXPECT_EQ(out.lines[9],
              moves ? "Steady     100.0~   110.0~   120.0~   130.0~   140.0~   150.0~   600.0~"
                    : "Steady      100.0    110.0    120.0    130.0    140.0    150.0    600.0");
  }
  RestoreCoreCycleCounter();
}

// Two repetitions whose slopes each held within them, but the second's core two thirds as fast:
// the table's ruler, fitted again through each rung's smallest figure, takes the first's slope,
// and the second's own lies half as high again. Figures in cycles by it show unsettled; where
// both read alike, they settle.
TEST_F(ScriptedRun, RepetitionsWhoseSlopesDisagreeLeaveFiguresInCyclesUnsettled) {
  RunSettings settings = ScriptedRulerInCycles();
  settings.repetitions = 2;
  // The script is the same each time: one repetition alone ends where the second of two starts.
  const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  MeasurePreciseTable(slot, true, rows.data(), static_cast<uint32_t>(rows.size()), nullptr, Mainstr,
                      settings.budgetNs, settings.placements);
  platform::ReleaseCodeSlot(slot);
  const uint64_t secondStarts = ScriptedNs;
  const std::string directory = platform::testing::ScratchDirectory();
  settings.recordPath = directory + "/record.json";
  for (const bool slower : {false, true}) {
    ScriptedTicks = ScriptedNs = 0;
    SlowRungs = slower ? Stretch{secondStarts, UINT64_MAX} : Never;
    const Output out = RunReport(settings, rows.data(), static_cast<uint32_t>(rows.size()));
    std::stringstream record;
    record << std::ifstream(settings.recordPath).rdbuf();
    size_t held = 0;
    for (size_t at = 0;
         (at = record.str().find("\"slope_settled\": true", at)) != std::string::npos; ++at)
      ++held;
    EXPECT_EQ(held, 2u) << "each repetition's own slope held";
    EXPECT_EQ(out.exitCode, slower ? UnsettledExitCode : 0);
    ASSERT_GE(out.lines.size(), 10u);
    EXPECT_EQ(out.lines[8],
              slower ? "OVH         50.0~     5.0~    10.0~    15.0~    20.0~    25.0~   100.0~"
                     : "OVH          50.0      5.0     10.0     15.0     20.0     25.0    100.0");
  }
  std::filesystem::remove_all(directory);
  RestoreCoreCycleCounter();
}

TEST(NamedCorpus, ALoadThatFailsSaysWhyAndTheBuiltInTextStandsIn) {
  const std::string directory = platform::testing::ScratchDirectory();
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {directory + "/missing.inc", "No such file or directory"},
      {directory, "it is a directory"},
  };
  for (const Case& c : cases) {
    RunSettings settings;
    settings.corpusPath = c.path.c_str();
    settings.corpusNamed = true;
    const bool flags[CandidateCount] = {true};
    settings.onlyRows.assign(std::begin(flags), std::end(flags));
    const Output out = RunReport(settings);
    EXPECT_EQ(out.exitCode, 0);
    std::string errors = out.errors;
    if (errors.size() >= 2 && errors.compare(errors.size() - 2, 2, "\r\n") == 0)
      errors.erase(errors.size() - 2, 1);
    EXPECT_EQ(errors, "cannot load the corpus " + c.path + ": " + c.why +
                          "; the built-in text stands in\n");
    EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), "\nFile    \t100"), out.lines.end());
  }
  std::filesystem::remove_all(directory);
}

}  // namespace
