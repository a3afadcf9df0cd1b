// Running candidates the way the report does, from a code slot, with their texts laid against
// guard pages so that a read past a promised limit faults at once.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "candidates/contract.h"
#include "candidates/routine.h"  // ReadLimits, BeforeTerminator, NoByteOfText
#include "harness/guard/fault_guard.h"
#include "platform/faults.h"

// A routine a test called stopped as the report stops a row: it faulted, it was still running at
// the time limit, or it broke a calling rule. It fails the test that ran the routine, not the whole
// test program. what() is the stop's line: from CallChecked the report's own line, naming the
// routine, the case and what went wrong; from CatchingCandidateFaults the fault's name and meaning,
// where it struck in the routine and the address it could not reach.
class CandidateFault : public std::runtime_error {
 public:
  CandidateFault(const platform::Fault& fault, const void* code);
  CandidateFault(const GuardedOutcome& outcome, const std::string& line);
  platform::Fault fault;
  RowStop stop = RowStop::Fault;
  bool onGuardPage = false;          // it struck one of the guard pages of a text the test laid out
  const char* textStruck = nullptr;  // "main text" or "pattern": the laid-out text it struck
};

// Calls entry(mainText, pattern) as the report's checking call does: under the report's time
// limit (CallTimeFloor()), with faults caught and the calling rules checked (the kept registers,
// the stack pointer, the direction flag, the MXCSR and the x87 control word), and the caller's
// state put back whatever the routine left, so that no breach reaches the test's own code. A stop
// throws CandidateFault with the report's line for `label` on the case; its code is the routine's
// `codeSize` bytes at `code` (its copy in a slot, or its own place). The texts are read through
// `shown`, the caller's copies: the texts called with may be unreadable by design.
struct ShownCase {
  std::string_view mainText;
  std::string_view pattern;
};
CandidateResult CallChecked(const char* label, Candidate entry, const char* mainText,
                            const char* pattern, const void* code, size_t codeSize,
                            const ShownCase& shown);
// The label of a candidate's entry (CandidateTable, the nine and one's own), or "the routine".
const char* LabelOfEntry(Candidate entry);
// A case as the stop lines name it: main "..." pattern "...", each cut to a few dozen bytes and
// with its control bytes escaped.
std::string CaseWords(std::string_view mainText, std::string_view pattern);

// Returns call(), which runs candidate code that starts at `code` (its copy in a slot or its own
// place), under the report's time limit; a fault or a hang there throws CandidateFault. The call
// is not checked against the calling rules: CallChecked is, and goes first where a test calls a
// routine of the table itself.
template <typename Call>
auto CatchingCandidateFaults(const void* code, Call call) {
  struct Work {
    Call* call;
    std::invoke_result_t<Call&> result;
  };
  Work work{&call, {}};
  platform::Fault fault{};
  // Nothing with a destructor lies between here and the candidate: a fault abandons those frames.
  if (!platform::RunCatchingFaults(
          [](void* context) {
            auto* w = static_cast<Work*>(context);
            platform::LimitGuardedTime(CallTimeFloor());
            w->result = (*w->call)();
          },
          &work, &fault))
    throw CandidateFault(fault, code);
  return work.result;
}

// The whole margin every text has: 32 bytes counted from the terminator, the terminator included.
inline constexpr ReadLimits MarginLimits{31, 31};

// A candidate's own documented answer.
enum class Answer {
  Exempt,                 // none: the overhead routine returns whatever it held
  FirstOccurrence,        // the plain search's
  Reference,              // ReferenceFind's, -1 included
  MainTextAddressBelow9,  // the main text's address for patterns of 1 to 8 bytes, else plain
  FirstPosition,          // the plain search's, in the position form (an extra routine's)
  FirstAddress            // the plain search's, in the address form (an extra routine's)
};

// Every pattern length: the nine answer for all of them.
inline constexpr PatternLengths AllPatternLengths{1, UINT32_MAX};

// What each candidate promises, by its CandidateTable label: the candidate test bench and the
// tests of single candidates read it from here. The nine have their lines in
// candidate_support.cpp; an extra routine's line comes from its declaration.
struct BenchLine {
  const char* label;
  ReadLimits limits;  // how far past each terminator it may read; the guard pages sit right after
  Answer answer;
  PatternLengths lengths = AllPatternLengths;  // where the answer is held against the reference
};
// nullptr for a label without a line.
const BenchLine* FindBenchLine(const char* label);
// The read limits of a candidate that has a line (the tests of single candidates).
ReadLimits ReadLimitsOf(const char* label);

// Where the main text goes: against the guard after its read limit, or starting `alignment`
// bytes after a page boundary (0: the guard page lies right before its first byte).
inline constexpr uint32_t AgainstEndGuard = UINT32_MAX;

// A text placed in guarded memory. The bytes around it (before its first byte within its page,
// and its margin up to the read limit) are filled with `filler` repeated, so that a routine that
// reads outside the text and trusts what it finds there gives itself away. Against the end guard
// the limit is exact: bytes of the text that lie beyond it (its terminator, or all of it) are
// written and then made inaccessible. At an alignment the text is read up to its terminator or
// further (the rest of the last page): only NoByteOfText is exact there.
class GuardedText {
 public:
  GuardedText(std::string_view text, std::string_view filler, int32_t readablePastTerminator,
              uint32_t alignment = AgainstEndGuard);
  ~GuardedText();
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;
  const char* data() const { return text_; }
  // The address lies on one of the inaccessible pages around or after the text.
  bool Guards(uintptr_t address) const;
  // The address is one of the text's own bytes, its terminator included.
  bool Holds(uintptr_t address) const;

 private:
  unsigned char* region_ = nullptr;
  size_t regionSize_ = 0;
  const char* text_ = nullptr;
  size_t length_ = 0;
};

struct CandidateOutcome {
  CandidateResult raw;
  // The answer read as a 1-based position: an address inside the main text is taken as the
  // address form; anything else as the position form, signed at the address's width, as the
  // result check reads it.
  int64_t position;
  bool isMainTextAddress;  // raw is exactly the main text's first byte
  bool inAddressForm;      // raw was read as an address inside the main text
};

// Sets the cells as the driver does, copies SlotSize bytes from entry into a code slot placed
// more than 4 GiB away from the program and calls the copy through CallChecked; a stop throws
// CandidateFault (from RunCandidate with onGuardPage set where it struck a guard page of either
// text, textStruck where it struck a text's own bytes). The line names `label`, or the entry's
// label in the CandidateTable.
CandidateOutcome RunCandidate(Candidate entry, std::string_view mainText, std::string_view pattern,
                              ReadLimits limits, uint32_t alignment = AgainstEndGuard,
                              const char* label = nullptr);
CandidateResult CallFromSlot(Candidate entry, const char* mainText, const char* pattern);

// The bench: one routine on many cases, each against the end guard and at the 16 alignments.
struct BenchCase {
  std::string mainText;
  std::string pattern;
};
// What an extra routine's declaration promises.
BenchLine BenchLineOf(const RoutineDeclaration& declaration);
// Empty when the outcome is what the line promises for the case, else what is wrong.
std::string WrongAnswer(const BenchLine& line, const BenchCase& c, const CandidateOutcome& outcome);
// Runs the routine on every case in a child process, so that a read past a limit, which faults on
// a guard page, ends the child and not the test program; the child lists each wrong answer on
// standard error. Returns an empty text when the routine kept every promise of its line, else one
// line that names the routine and the rule it broke. `kind` names the cases in the lines.
std::string BenchVerdict(Candidate entry, const BenchLine& line,
                         const std::vector<BenchCase>& cases, const std::string& kind);

// Runs work in a child process (platform::testing::RunInChild) and gives its status with what
// it wrote on standard error, which is also shown as it came.
struct ChildErrors {
  int status;
  std::string errors;
};
ChildErrors RunInChildReadingErrors(int (*work)(void*), void* context);
// What follows the last "WHO faulted: " in errors, where a child names the fault it ended at
// as the last thing it writes; a note where there is none.
std::string FaultLineIn(const std::string& errors, const std::string& who);

// The CandidateTable's rows as test parameters, each test named after its routine, so that
// `ctest -R MyScan` runs the checks of MyScan and a wrong routine fails its own entries only.
std::vector<uint32_t> CandidateIndices(uint32_t first = 0);
std::string RoutineName(uint32_t candidateIndex);

// Reads a result as the check does.
CandidateOutcome DecodeResult(CandidateResult raw, const char* mainText);

// A copy of a text followed by the 32-byte margin of zero bytes every text handed to a candidate
// or to the reference search has.
class TextWithMargin {
 public:
  explicit TextWithMargin(std::string_view text);
  const char* c_str() const { return bytes_.data(); }

 private:
  std::string bytes_;
};

// ReferenceFind(1, main, pattern) on copies that keep the margin.
int32_t ReferenceOn(std::string_view mainText, std::string_view pattern);

// The seed of a test's random cases: SEARCHBENCH_SEED where it is set (a decimal number below
// 2^32), else DefaultSeed, so that a run draws the same cases as the last one unless asked for
// others. 120 is one whose random cases alone catch both faults they were tried on (a `jb` for the
// `jbe` at the vector scans' long-pattern bound; finstr2's terminator-word mask without its `dec`);
// many seeds miss one or the other.
inline constexpr uint32_t DefaultSeed = 120;
// Throws std::invalid_argument for a SEARCHBENCH_SEED that is not such a number. Prints one line
// with the seed and where it came from.
uint32_t RandomSeed();

// The plain answer: the 1-based position of the first occurrence, or 0. A pattern as long as
// the main text is found when the two are equal.
int64_t FirstOccurrence(std::string_view mainText, std::string_view pattern);
