// Every routine leaves the caller's registers as the calling rules require, whatever it keeps
// them in meanwhile (some keep them in vector registers rather than on the stack): each is called
// through the report's checking call. The reference search and the length routine, which the
// routines call, are held to more: the length routine also leaves alone the registers the
// reference search keeps its values in across its calls. Those two are called through
// tests/saved_registers.S, which marks the registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "harness/builtin_texts.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "tests/candidate_support.h"
#include "text/text.h"

extern "C" intptr_t CallWithMarkedRegisters(const void* routine, intptr_t a, intptr_t b, intptr_t c,
                                            intptr_t arguments);
extern "C" uint32_t MarkedRegisterChanges;
extern "C" void ChangeMarkedRegisters();

namespace {

#if defined(__x86_64__)
const char* const MarkedRegisterNames[] = {
    "rbx",  "rbp",  "r12",  "r13",  "r14",  "r15",   "rsi",   "rdi",   "r10",   "r11",   "xmm0",
    "xmm1", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
#if defined(_WIN32)
constexpr uint32_t CallerKeeps = 0x3ff0ff;  // rbx to rdi, xmm6 to xmm15
#else
constexpr uint32_t CallerKeeps = 0x3f;  // rbx, rbp, r12 to r15
#endif
constexpr uint32_t ReferenceSearchKeeps = 0xf00;  // r10, r11, xmm0, xmm1
#else
const char* const MarkedRegisterNames[] = {"ebx", "ebp", "esi", "edi"};
constexpr uint32_t CallerKeeps = 0xf;
constexpr uint32_t ReferenceSearchKeeps = 0;
#endif
constexpr uint32_t CheckedRegisters = CallerKeeps | ReferenceSearchKeeps;

std::string ChangedRegisters(uint32_t changes) {
  std::string names;
  for (uint32_t bit = 0; bit < std::size(MarkedRegisterNames); ++bit)
    if ((changes >> bit) & 1)
      names += std::string(names.empty() ? "" : " ") + MarkedRegisterNames[bit];
  return names.empty() ? "none" : names;
}

intptr_t Arg(const char* text) {
  return reinterpret_cast<intptr_t>(text);
}

// The cells' texts with patterns long enough for the skip search's table and window paths, and
// the file case on the built-in text.
const char* MainTextOf(const TestCaseRow& testCase) {
  return testCase.mainText != nullptr ? testCase.mainText : Mainstr;
}

class SavedRegisters : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SavedRegisters, EveryCaseLeavesTheCallersRegistersAndAnswersAsWhenCalledDirectly) {
  const CandidateRow& row = CandidateTable[GetParam()];
  if (const uint32_t missing = MissingFeatures(row.needs); missing != 0)
    GTEST_SKIP() << row.label << " not run: " << MissingFeatureMarker(missing)
                 << " on this processor";
  ReferencePointerCell = ReferenceFind;
  for (const TestCaseRow& testCase : TestCaseTable) {
    SCOPED_TRACE(testCase.columnName);
    const char* mainText = MainTextOf(testCase);
    PatternLengthCell = TextLength(testCase.pattern);
    const auto* code = reinterpret_cast<const void*>(row.entry);
    // Through the report's checking call first: a broken rule, a fault or a hang fails this
    // routine's entry with the report's line, and the test goes on with its own state.
    CandidateResult checked = 0, direct = 0;
    try {
      checked = CallChecked(row.label, row.entry, mainText, testCase.pattern, code, SlotSize,
                            {mainText, testCase.pattern});
    } catch (const CandidateFault& stop) {
      FAIL() << stop.what();
    }
    // Called directly only now, when the rules held: the marks and the restore of the checking
    // call do not change its answer.
    try {
      direct = CatchingCandidateFaults(code, [&] { return row.entry(mainText, testCase.pattern); });
    } catch (const CandidateFault& stop) {
      FAIL() << row.label << (stop.stop == RowStop::Hang ? " hung on " : " faulted on ")
             << CaseWords(mainText, testCase.pattern) << ", called directly: " << stop.what();
    }
    // The overhead routine answers whatever it held.
    if (GetParam() != 0) {
      EXPECT_EQ(checked, direct);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routine, SavedRegisters, ::testing::ValuesIn(CandidateIndices()),
                         [](const auto& info) { return RoutineName(info.param); });

TEST(SavedRegisters, TheReferenceSearchAndItsLengthRoutineKeepWhatTheyPromise) {
  const TextWithMargin longer("a text of more than sixteen bytes, so that the loop goes round"),
      empty("");
  for (const TestCaseRow& testCase : TestCaseTable) {
    SCOPED_TRACE(testCase.columnName);
    const char* mainText = MainTextOf(testCase);
    EXPECT_EQ(CallWithMarkedRegisters(reinterpret_cast<const void*>(ReferenceFind), 1,
                                      Arg(mainText), Arg(testCase.pattern), 3),
              ReferenceFind(1, mainText, testCase.pattern));
    EXPECT_EQ(ChangedRegisters(MarkedRegisterChanges & CallerKeeps), "none");
  }
  for (const char* text : {Mainstr, longer.c_str(), empty.c_str()}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(
        CallWithMarkedRegisters(reinterpret_cast<const void*>(FastTextLength), Arg(text), 0, 0, 1),
        static_cast<intptr_t>(TextLength(text)));
    EXPECT_EQ(ChangedRegisters(MarkedRegisterChanges & (CallerKeeps | ReferenceSearchKeeps)),
              "none");
  }
}

// The check sees each register it marks: a routine that changes them all is caught on each.
TEST(SavedRegisters, TheCheckSeesEveryMarkedRegisterChange) {
  CallWithMarkedRegisters(reinterpret_cast<const void*>(ChangeMarkedRegisters), 0, 0, 0, 0);
  EXPECT_EQ(ChangedRegisters(MarkedRegisterChanges), ChangedRegisters(CheckedRegisters));
  CallWithMarkedRegisters(reinterpret_cast<const void*>(OVH), Arg(Mainstr), Arg(Substr1), 0, 2);
  EXPECT_EQ(ChangedRegisters(MarkedRegisterChanges), "none");
}

}  // namespace
