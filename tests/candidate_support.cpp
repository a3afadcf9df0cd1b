/*
 * Runs a search routine from a copy in a code slot far from the program, on texts laid next to
 * guard pages, and judges its answer. RunCandidate lays out both texts, sets the two cells, places
 * the copy, calls it and decodes the result. BenchVerdict does this for a list of cases in a child
 * process and words the outcome. The child's exit status and its last line on standard error carry
 * that outcome, so RunBenchCases and BenchVerdict must agree on both. The slot and the cells are
 * shared by the whole process, so calls must not overlap.
 */
#include "tests/candidate_support.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "harness/code_slot.h"
#include "harness/guard/fault_line.h"
#include "harness/tables.h"
#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "text/text.h"

namespace {

// Each pair of limits gives the main text's first, then the pattern's. With {3, 0} a routine may
// read three bytes beyond the main text's terminator, but nothing beyond the pattern's. `lengths`
// is left out, so these lines answer for AllPatternLengths.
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

// One slot serves every call, so placing a routine replaces the one before it.
const platform::CodeSlot& FarSlot() {
  static const platform::CodeSlot slot =
      platform::CreateCodeSlotAwayFrom(SlotSize, CandidateCodeBegin(), FarDistance);
  // The static is set once, even to a slot without a start: creation is not tried again, and each
  // later call throws here too.
  if (slot.start == nullptr) throw std::runtime_error("no free place for a far code slot");
  return slot;
}

// A hang's line also needs the time limit that ran out, hence the separate text.
std::string FaultOrHangText(const platform::Fault& fault, const void* code) {
  return fault.hang ? HangText(CallTimeFloor(), fault, code, SlotSize)
                    : CandidateFaultText(fault, code, SlotSize);
}

}  // namespace

// Takes a stop that the fault record alone describes, so `stop` can only become Hang or Fault
// here; a broken calling rule comes in through the other constructor.
CandidateFault::CandidateFault(const platform::Fault& fault, const void* code)
    : std::runtime_error(FaultOrHangText(fault, code)),
      fault(fault),
      stop(fault.hang ? RowStop::Hang : RowStop::Fault) {}

// The line is ready-made. `onGuardPage` and `textStruck` keep their defaults until RunCandidate,
// which knows where the texts lie, fills them in.
CandidateFault::CandidateFault(const GuardedOutcome& outcome, const std::string& line)
    : std::runtime_error(line), fault(outcome.fault), stop(outcome.stop) {}

// Compares addresses, so it needs the entry in the table: the address of a copy in a slot matches
// no row.
const char* LabelOfEntry(Candidate entry) {
  for (const CandidateRow& row : CandidateTable)
    if (row.entry == entry) return row.label;
  return "the routine";
}

std::string CaseWords(std::string_view mainText, std::string_view pattern) {
  // Counts bytes of the text, not characters of the output: 40 control bytes take 160 characters
  // once escaped.
  constexpr size_t ShownBytes = 40;
  const auto shown = [](std::string_view text) {
    // Cuts at the first zero byte, as a routine sees the text; without one, find gives npos and
    // the whole text stays.
    text = text.substr(0, text.find('\0'));
    std::string words = "\"";
    size_t at = 0;
    for (; at < text.size() && at < ShownBytes; ++at) {
      // Unsigned, because a signed char of 0x80 or above would be negative and pass the `< 0x20`
      // test; such bytes are shown as they are.
      const auto byte = static_cast<unsigned char>(text[at]);
      // Quotes and backslashes are escaped too, so that the closing quote and an escape can be
      // told from the text's own bytes: a"b becomes a\x22b.
      if (byte < 0x20 || byte == 0x7f || byte == '"' || byte == '\\') {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        words += escaped;
      } else {
        words += static_cast<char>(byte);
      }
    }
    // The dots stand only for bytes left out: a text of exactly 40 bytes has none.
    if (at < text.size()) words += "...";
    return words + "\"";
  };
  return "main " + shown(mainText) + " pattern " + shown(pattern);
}

// Returns the raw result only when the call ended without a stop. For any stop it builds the
// report's line and throws, so a caller never sees the value of a routine that was cut short.
CandidateResult CallChecked(const char* label, Candidate entry, const char* mainText,
                            const char* pattern, const void* code, size_t codeSize,
                            const ShownCase& shown) {
  CandidateResult result = 0;
  uint64_t elapsedNs = 0;
  const GuardedOutcome outcome =
      CheckedCallCatchingFaults(entry, mainText, pattern, &result, &elapsedNs);
  if (outcome.stop == RowStop::None) return result;
  // Measured on the caller's copies: taking the length from `mainText` or `pattern` themselves
  // could fault on a page that the layout made inaccessible.
  const auto length = [](std::string_view text) { return text.substr(0, text.find('\0')).size(); };
  const RowStopLine line =
      DescribeRowStop(label, CaseWords(shown.mainText, shown.pattern), outcome, code, codeSize,
                      mainText, length(shown.mainText), pattern, length(shown.pattern));
  throw CandidateFault(outcome, line.what + ": " + line.reason);
}

// Maps the region, fills it, writes the text and only then takes the access rights away; any other
// order would make the constructor's own writes fault. Against the end guard, with 4096-byte
// pages, "abc" and a limit of 3 give whole = 4 and readable = 7: the text starts at offset 4089
// and the first byte beyond the limit is on the guard page. With a limit of -1, readable is 3, the
// text starts at 4093 and its terminator falls on a second page, which is hidden.
GuardedText::GuardedText(std::string_view text, std::string_view filler,
                         int32_t readablePastTerminator, uint32_t alignment) {
  const size_t page = platform::testing::PageSize();
  const size_t whole = text.size() + 1;  // the text and its terminator
  // Bytes from the text's first byte on that the routine may read.
  const size_t readable = readablePastTerminator == NoByteOfText
                              ? 0
                              : whole + static_cast<int64_t>(readablePastTerminator);
  // Gives whole pages, as access rights are set by page: 0 stays 0, 1 and 4096 give 4096, 4097
  // gives 8192.
  const auto roundUp = [page](size_t bytes) { return (bytes + page - 1) / page * page; };
  size_t hiddenFrom;  // offset in the region from which everything is made inaccessible
  size_t startOffset;
  if (alignment == AgainstEndGuard) {
    // The readable bytes end on a page boundary; the rest of the text lies on the pages after.
    const size_t open = roundUp(readable);
    // The comparison comes first because the sizes are unsigned: with a margin, readable exceeds
    // whole and the difference would wrap to a huge size.
    const size_t hidden = whole > readable ? roundUp(whole - readable) : 0;
    region_ = platform::testing::MapGuarded(std::max<size_t>(open + hidden, 1), &regionSize_);
    startOffset = open - readable;
    hiddenFrom = hidden > 0 ? open : regionSize_;
  } else {
    // Room for the whole text even when less of it may be read, since it is written in full either
    // way.
    region_ = platform::testing::MapGuarded(alignment + std::max(whole, readable), &regionSize_);
    startOffset = alignment;
    hiddenFrom = readable == 0 ? 0 : regionSize_;
  }
  if (region_ == nullptr) throw std::runtime_error("cannot map guarded memory");
  // The filler runs from the region's start, not from the text's. What follows the terminator
  // stays filler, so a routine finds no row of zeros there.
  for (size_t i = 0; i < regionSize_; ++i)
    region_[i] = filler.empty() ? 0xA5 : static_cast<unsigned char>(filler[i % filler.size()]);
  unsigned char* start = region_ + startOffset;
  std::memcpy(start, text.data(), text.size());
  start[text.size()] = 0;
  text_ = reinterpret_cast<const char*>(start);
  length_ = text.size();
  // Read-only, as the report's texts are: a write into a text faults as a write, where it struck.
  if (hiddenFrom > 0 && !platform::testing::SetReadOnly(region_, hiddenFrom))
    throw std::runtime_error("cannot make guarded memory read-only");
  // Nothing is hidden when hiddenFrom equals the region's size. When it is 0 the whole region
  // goes, and the read-only step above had nothing to protect.
  if (hiddenFrom < regionSize_ &&
      !platform::testing::SetNoAccess(region_ + hiddenFrom, regionSize_ - hiddenFrom))
    throw std::runtime_error("cannot make guarded memory inaccessible");
}

GuardedText::~GuardedText() {
  platform::testing::UnmapGuarded(region_, regionSize_);
}

// The first test keeps the subtraction from wrapping. `<=` takes in the terminator: "abc" holds
// four addresses.
bool GuardedText::Holds(uintptr_t address) const {
  const auto start = reinterpret_cast<uintptr_t>(text_);
  return address >= start && address - start <= length_;
}

// Takes in the region itself and one page on either side. With a region of 0x1000 bytes at 0x10000
// and pages of 0x1000, that is 0xF000 to 0x11FFF. A write into the read-only text therefore counts
// as well, which is why RunBenchCases looks at the kind of access first.
bool GuardedText::Guards(uintptr_t address) const {
  // Every byte of the mapping that can fault is one of its guards.
  const size_t page = platform::testing::PageSize();
  // The page is added to the address rather than taken from the start, so the lower bound cannot
  // wrap below zero.
  const auto start = reinterpret_cast<uintptr_t>(region_);
  return address + page >= start && address < start + regionSize_ + page;
}

namespace {

// `patternLength` is passed in because the pattern may not be readable here. The label is looked
// up by `entry`, not by the copy's address.
CandidateResult CallFromSlotWithLength(Candidate entry, const char* mainText, const char* pattern,
                                       uint32_t patternLength, const char* label,
                                       const ShownCase& shown) {
  const platform::CodeSlot& slot = FarSlot();
  // Both cells must be set before the call: a routine that takes its pattern length from the cell
  // would otherwise work with the previous case's length.
  ReferencePointerCell = ReferenceFind;
  PatternLengthCell = patternLength;
  const Candidate copy = PlaceCandidate(slot, entry, AfterPlacing::Nothing);
  return CallChecked(label != nullptr ? label : LabelOfEntry(entry), copy, mainText, pattern,
                     slot.start, SlotSize, shown);
}

// Tells the two answer forms apart by range. With the text at 0x1000 and length 5, a raw 0x1003 is
// position 4 in address form, 0x1000 is position 1 and the text's own address, and 0x1005, the
// terminator, still counts as an address. A raw 3 is position 3 in position form.
CandidateOutcome DecodeResultOfLength(CandidateResult raw, const char* mainText, size_t length) {
  const auto base = reinterpret_cast<uintptr_t>(mainText);
  if (raw >= base && raw <= base + length) {
    return {raw, static_cast<int64_t>(raw - base) + 1, raw == base, true};
  }
  // All of the address's width: a 32-bit -1 left unextended in a 64-bit register is not -1.
  return {raw, static_cast<int64_t>(static_cast<intptr_t>(raw)), false, false};
}

}  // namespace

// Measures both texts up to their terminators, so they must be readable and terminated, unlike the
// texts RunCandidate lays out.
CandidateResult CallFromSlot(Candidate entry, const char* mainText, const char* pattern) {
  return CallFromSlotWithLength(entry, mainText, pattern, TextLength(pattern), nullptr,
                                {mainText, pattern});
}

CandidateOutcome DecodeResult(CandidateResult raw, const char* mainText) {
  return DecodeResultOfLength(raw, mainText, std::strlen(mainText));
}

// `alignment` moves only the main text; the pattern lies against its end guard in every placement.
CandidateOutcome RunCandidate(Candidate entry, std::string_view mainText, std::string_view pattern,
                              ReadLimits limits, uint32_t alignment, const char* label) {
  // Both margins hold the pattern, so a match found past a terminator shows.
  const GuardedText main(mainText, pattern, limits.mainPastTerminator, alignment);
  const GuardedText pat(pattern, pattern, limits.patternPastTerminator);
  // Lengths come from the caller's copies: the guarded texts may be unreadable as a whole.
  const auto lengthOf = [](std::string_view text) {
    return text.substr(0, text.find('\0')).size();
  };
  try {
    const CandidateResult raw = CallFromSlotWithLength(entry, main.data(), pat.data(),
                                                       static_cast<uint32_t>(lengthOf(pattern)),
                                                       label, {mainText, pattern});
    return DecodeResultOfLength(raw, main.data(), lengthOf(mainText));
  } catch (CandidateFault& fault) {
    // The fault is caught by reference and passed on with a bare `throw`, so the fields set here
    // reach the caller on the same exception object.
    const uintptr_t address = fault.fault.dataAddress;
    const bool known = fault.fault.dataAddressKnown;
    // This and `textStruck` can both be set: a terminator beyond the limit is a byte of the text
    // and lies on a hidden page.
    fault.onGuardPage = known && (main.Guards(address) || pat.Guards(address));
    if (known && main.Holds(address)) fault.textStruck = "main text";
    if (known && pat.Holds(address)) fault.textStruck = "pattern";
    throw;
  }
}

// The extra routines' lines, from their declarations, in ExtraRoutineTable order.
constexpr auto ExtraBenchLines = [] {
  std::array<BenchLine, ExtraRoutineTable.size()> lines{};
  for (size_t i = 0; i < lines.size(); ++i) {
    const RoutineDeclaration& extra = ExtraRoutineTable[i];
    // The label is the declaration's own pointer, not a copy. BenchLineOf maps a declaration by
    // the same rule but is not constexpr, so a change to the mapping must be made in both.
    lines[i] = {extra.label, extra.limits,
                extra.answer == AnswerForm::Address ? Answer::FirstAddress : Answer::FirstPosition,
                extra.lengths};
  }
  return lines;
}();

// The fixed lines come first, so they win over an extra routine with the same label. The pointer
// leads into a static table and stays valid.
const BenchLine* FindBenchLine(const char* label) {
  for (const BenchLine& line : BenchLines)
    if (std::strcmp(line.label, label) == 0) return &line;
  for (const BenchLine& line : ExtraBenchLines)
    if (std::strcmp(line.label, label) == 0) return &line;
  return nullptr;
}

ReadLimits ReadLimitsOf(const char* label) {
  const BenchLine* line = FindBenchLine(label);
  if (line == nullptr) throw std::runtime_error(std::string("no bench line for ") + label);
  return line->limits;
}

BenchLine BenchLineOf(const RoutineDeclaration& declaration) {
  return {declaration.label, declaration.limits,
          declaration.answer == AnswerForm::Address ? Answer::FirstAddress : Answer::FirstPosition,
          declaration.lengths};
}

// Checks the oracle before the routine, and for every pattern length, so a disagreement between
// the two searches shows up even where the routine promises nothing.
std::string WrongAnswer(const BenchLine& line, const BenchCase& c,
                        const CandidateOutcome& outcome) {
  const int64_t plain = FirstOccurrence(c.mainText, c.pattern);
  const int32_t reference = ReferenceOn(c.mainText, c.pattern);
  // The oracle itself agrees with the plain search wherever it gives a position.
  if (reference != -1 && reference != plain)
    return "ReferenceFind answers " + std::to_string(reference) + ", the plain search " +
           std::to_string(plain);
  const size_t length = c.pattern.substr(0, c.pattern.find('\0')).size();
  // An empty pattern is not judged: its length 0 lies below the shortest of AllPatternLengths,
  // which is 1.
  if (length < line.lengths.shortest || length > line.lengths.longest) return "";

  const auto differs = [&](int64_t expected) {
    return "answers position " + std::to_string(outcome.position) + ", not " +
           std::to_string(expected);
  };
  switch (line.answer) {
    case Answer::Exempt:  // its reads are what the guards check
      return "";
    case Answer::Reference:
      // Here -1 is a proper answer; it matches because DecodeResultOfLength reads the raw value as
      // signed.
      return outcome.position == reference ? "" : differs(reference);
    case Answer::MainTextAddressBelow9:
      // For short patterns the text's address is expected whether or not the pattern occurs, so
      // `plain` plays no part.
      if (length <= 8) return outcome.isMainTextAddress ? "" : "does not answer the text's address";
      return outcome.position == plain ? "" : differs(plain);
    case Answer::FirstOccurrence:
      return outcome.position == plain ? "" : differs(plain);
    case Answer::FirstPosition:
    case Answer::FirstAddress:
      if (outcome.position != plain) return differs(plain);
      // A pattern that does not occur is answered with 0, which decodes as the position form.
      // Without the `plain != 0` test, a routine declared FirstAddress would be reported for that
      // right answer.
      if (plain != 0 && outcome.inAddressForm != (line.answer == Answer::FirstAddress))
        return line.answer == Answer::FirstAddress
                   ? "answers in the position form, not the declared address form"
                   : "answers in the address form, not the declared position form";
      return "";
  }
  return "";
}

namespace {

// What RunBenchCases gets through its single void pointer. It owns nothing; BenchVerdict's
// arguments outlive the child's run.
struct BenchRun {
  Candidate entry;
  const BenchLine* line;
  const std::vector<BenchCase>* cases;
  const std::string* kind;
};

// The count of wrong answers is also the child's status, so it is capped below the fault statuses:
// 250 wrong answers end as 100, worded "100 or more".
constexpr int MaxCountedWrong = 100;
constexpr int MaxListedWrong = 10;
// The child's status after a fault, which it names in its last line; signals give 129 and above.
constexpr int FaultOnGuardStatus = 121;
constexpr int FaultNearZeroStatus = 122;
constexpr int FaultElsewhereStatus = 123;
constexpr int FaultWritingStatus = 124;
constexpr int WriteIntoMainTextStatus = 125;
constexpr int WriteIntoPatternStatus = 126;
constexpr int HangStatus = 127;
// The highest of the bench's own statuses, right below the signals'. A further one would have to
// come from 101 to 120 and be tested in BenchVerdict before the general `status >
// MaxCountedWrong`.
constexpr int ContractStatus = 128;

// Each case against the end guard, then at the 16 alignments.
constexpr uint32_t Placements[] = {
    AgainstEndGuard, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::string Placement(uint32_t alignment) {
  return alignment == AgainstEndGuard ? "against the end guard"
                                      : "alignment " + std::to_string(alignment);
}

// In the child: the number of wrong answers, each listed on standard error up to a few; at a
// fault, a line that names it and the case, and the fault's status.
int RunBenchCases(void* context) {
  const BenchRun& run = *static_cast<const BenchRun*>(context);
  int wrong = 0;
  const auto check = [&](const BenchCase& c, uint32_t alignment) {
    const CandidateOutcome outcome = RunCandidate(run.entry, c.mainText, c.pattern,
                                                  run.line->limits, alignment, run.line->label);
    const std::string fault = WrongAnswer(*run.line, c, outcome);
    if (fault.empty()) return;
    // Counts every wrong answer but prints only the first ten.
    if (++wrong <= MaxListedWrong)
      std::fprintf(stderr, "%s %s, %s: main \"%s\" pattern \"%s\": %s\n", run.line->label,
                   run.kind->c_str(), Placement(alignment).c_str(), c.mainText.c_str(),
                   c.pattern.c_str(), fault.c_str());
  };
  for (const BenchCase& c : *run.cases) {
    for (uint32_t alignment : Placements) {
      // The first stop ends the run: later cases are not tried, and the wrong answers counted so
      // far appear only in the list already printed, not in the status.
      try {
        check(c, alignment);
      } catch (const CandidateFault& fault) {
        // The stop's line names the case; the kind and the placement say where it lies.
        std::fprintf(stderr, "%s faulted: %s, %s: %s\n", run.line->label, run.kind->c_str(),
                     Placement(alignment).c_str(), fault.what());
        std::fflush(stderr);
        if (fault.stop == RowStop::Hang) return HangStatus;
        if (fault.stop == RowStop::Contract) return ContractStatus;
        // A write is the fault, wherever it struck: a routine writes to neither text.
        if (fault.fault.access == platform::FaultAccess::Write) {
          // A null `textStruck` means that neither text was hit; it must be ruled out before
          // strcmp reads it.
          if (fault.textStruck == nullptr) return FaultWritingStatus;
          return std::strcmp(fault.textStruck, "pattern") == 0 ? WriteIntoPatternStatus
                                                               : WriteIntoMainTextStatus;
        }
        // Only reads and other non-write faults get this far, so a guard page here means a limit
        // was passed.
        if (fault.onGuardPage) return FaultOnGuardStatus;
        return NearAddressZero(fault.fault) ? FaultNearZeroStatus : FaultElsewhereStatus;
      }
    }
  }
  std::fflush(stderr);
  return std::min(wrong, MaxCountedWrong);
}

// The two named limits are tested first, as they are not distances. A limit of 0 reads "0 bytes
// past its terminator": the terminator itself may be read.
std::string DescribeLimit(int32_t limit) {
  if (limit == NoByteOfText) return "no byte of it";
  if (limit == BeforeTerminator) return "its bytes before the terminator";
  return std::to_string(limit) + " bytes past its terminator";
}

// The range of lengths is added only where it is narrower than AllPatternLengths, for example "the
// first occurrence's address for patterns of 1 to 16 bytes".
std::string DescribeAnswer(const BenchLine& line) {
  std::string form;
  switch (line.answer) {
    case Answer::Exempt:
      return "none";
    case Answer::Reference:
      form = "ReferenceFind's";
      break;
    case Answer::MainTextAddressBelow9:
      form = "the text's address below 9 bytes, else the first occurrence";
      break;
    case Answer::FirstOccurrence:
      form = "the first occurrence";
      break;
    case Answer::FirstPosition:
      form = "the first occurrence's position";
      break;
    case Answer::FirstAddress:
      form = "the first occurrence's address";
      break;
  }
  if (line.lengths.shortest == AllPatternLengths.shortest &&
      line.lengths.longest == AllPatternLengths.longest)
    return form;
  return form + " for patterns of " + std::to_string(line.lengths.shortest) + " to " +
         std::to_string(line.lengths.longest) + " bytes";
}

}  // namespace

// Matches the exact statuses first and the ranges last; moved up, the `status > MaxCountedWrong`
// test would swallow every named fault.
std::string BenchVerdict(Candidate entry, const BenchLine& line,
                         const std::vector<BenchCase>& cases, const std::string& kind) {
  BenchRun run{entry, &line, &cases, &kind};
  const auto [status, errors] = RunInChildReadingErrors(RunBenchCases, &run);
  const std::string label = line.label;
  if (status == 0) return "";
  if (status == FaultOnGuardStatus)
    return label + " reads past its declared limits (main text: " +
           DescribeLimit(line.limits.mainPastTerminator) +
           "; pattern: " + DescribeLimit(line.limits.patternPastTerminator) +
           "): it faulted on a guard page in the " + kind + " cases (" +
           FaultLineIn(errors, label) + ")";
  if (status == HangStatus)
    return label + " hung in the " + kind + " cases (" + FaultLineIn(errors, label) + ")";
  if (status == ContractStatus)
    return label + " broke the calling rules in the " + kind + " cases (" +
           FaultLineIn(errors, label) + ")";
  if (status == WriteIntoMainTextStatus || status == WriteIntoPatternStatus)
    return label + " writes into the " +
           (status == WriteIntoPatternStatus ? "pattern" : "main text") +
           ", which it may only read, in the " + kind + " cases (" + FaultLineIn(errors, label) +
           ")";
  if (status == FaultWritingStatus)
    return label + " writes where it may not (a routine writes nothing but its own registers and " +
           "stack) in the " + kind + " cases (" + FaultLineIn(errors, label) + ")";
  if (status == FaultNearZeroStatus)
    return label + " read near address 0, where no text lies, in the " + kind + " cases (" +
           FaultLineIn(errors, label) + ")";
  if (status == FaultElsewhereStatus)
    return label + " faulted in the " + kind + " cases (" + FaultLineIn(errors, label) + ")";
  // Statuses above 100 that no test above claimed: the child ended in some way RunBenchCases did
  // not report.
  if (status > MaxCountedWrong)
    return label + " ended the bench's child process in the " + kind +
           " cases: " + platform::testing::ChildStatusText(status);
  if (status > 0)
    return label + " gives " + std::to_string(status) +
           (status == MaxCountedWrong ? " or more" : "") + " wrong answers on the " + kind +
           " cases (declared answer: " + DescribeAnswer(line) + "); see the list above";
  // Reached only with a negative status.
  return label + ": the bench could not run it in a child process";
}

// The capture must open before the child starts and close before the text is printed again, or
// that output would land in the capture itself.
ChildErrors RunInChildReadingErrors(int (*work)(void*), void* context) {
  platform::testing::BeginErrorCapture();
  const int status = platform::testing::RunInChild(work, context);
  ChildErrors child{status, platform::testing::EndErrorCapture()};
  std::fputs(child.errors.c_str(), stderr);
  return child;
}

// The marker has to match the "%s faulted: " that RunBenchCases prints, label included. The search
// runs from the end, since wrong answers listed earlier may quote any text.
std::string FaultLineIn(const std::string& errors, const std::string& who) {
  const std::string marker = who + " faulted: ";
  const size_t at = errors.rfind(marker);
  if (at == std::string::npos) return "(the child named no fault)";
  // The fault's line is the child's last, and may hold a text's own line ends.
  std::string line = errors.substr(at + marker.size());
  // Drops only the line ends at the close; those inside the line belong to a quoted text.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  return line;
}

// The first of the 32 zeros is the terminator, which leaves the 31 bytes past it that MarginLimits
// names.
TextWithMargin::TextWithMargin(std::string_view text) : bytes_(text) {
  bytes_.append(32, '\0');
}

// Both temporaries live until the full expression ends, so the pointers hold throughout the
// search.
int32_t ReferenceOn(std::string_view mainText, std::string_view pattern) {
  return ReferenceFind(1, TextWithMargin(mainText).c_str(), TextWithMargin(pattern).c_str());
}

// An unset variable gives the default, but one set to an empty string is refused.
uint32_t RandomSeed() {
  const char* given = std::getenv("SEARCHBENCH_SEED");
  uint32_t seed = DefaultSeed;
  if (given != nullptr) {
    const std::string_view text = given;
    // from_chars takes no sign or leading space for an unsigned value and reports 4294967296 as
    // out of range. It stops at the first other character, so "12x" is caught by comparing `end`
    // with the text's end.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      throw std::invalid_argument("SEARCHBENCH_SEED=" + std::string(text) +
                                  " is not a decimal number below 2^32");
  }
  std::printf(
      "random seed %" PRIu32 " (%s)\n", seed,
      given != nullptr ? "from SEARCHBENCH_SEED" : "the default; SEARCHBENCH_SEED sets another");
  // Flushed at once, so the seed is known even if a later test ends the program.
  std::fflush(stdout);
  return seed;
}

// Both texts end at their first zero byte. "ca" in "abcabc" is found at offset 2 and gives 3; an
// empty pattern is found at offset 0 and gives 1.
int64_t FirstOccurrence(std::string_view mainText, std::string_view pattern) {
  mainText = mainText.substr(0, mainText.find('\0'));
  pattern = pattern.substr(0, pattern.find('\0'));
  const size_t at = mainText.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// With `first` at 1 the table's first row is left out; at CandidateCount or above the list is
// empty.
std::vector<uint32_t> CandidateIndices(uint32_t first) {
  std::vector<uint32_t> indices;
  for (uint32_t index = first; index < CandidateCount; ++index)
    indices.push_back(index);
  return indices;
}

// The index is not checked, so it must be below CandidateCount, as those from CandidateIndices
// are.
std::string RoutineName(uint32_t candidateIndex) {
  return CandidateTable[candidateIndex].label;
}
