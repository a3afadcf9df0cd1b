// The step test: runs candidates on long quiet texts under Valgrind's lackey tool, which reports
// every instruction executed and every load and store (address and size), and counts what each
// routine does per word, block or window: loads and stores by text region, size and the
// instruction's alignment form, conditional branches executed and taken, and a few vector
// operations. The counts are held to the expectations written beside each routine.
//
// Why lackey: it sees the real machine code run, with the exact address and size of every memory
// access, which a tracer of our own would have to decode from each instruction's operands; what
// lackey does not say (which instruction was a conditional branch, whether it was taken, which
// form of a vector move it was) follows from the instruction's bytes, which this program holds
// itself (the same executable runs under lackey) and decodes with Zydis, the decoder of the
// instruction check, and from the next instruction's address.
//
// Each case runs at two text lengths; the differences between the two calls, divided by the
// units between them, are the counts per unit, free of the routine's setup and end. A count per
// call is read from the shorter call.
//
// Expectations: lines "step-counts: LABEL CASE per=UNIT COUNTER=VALUE..." in a routine's source
// (given with --expect FILE), and routines of one's own that declare properties (given with
// --routine LABEL=PROPERTY,...). Counters:
//   load.REGION.SIZE, store.REGION.SIZE      accesses of SIZE bytes to REGION (text, pattern,
//                                            table: BMRoxDB's SkipTable, other), any form
//   load.REGION.SIZEa / SIZEu                16- and 32-byte ones by an aligned / unaligned form
//   load.REGION.SIZE.add / .sub              those made by an add / a subtract from memory
//   branch, taken                            conditional branches executed / taken
//   op.pcmpeqb, op.pcmpeqw, op.pmovmskb      vector compares and mask collections (any encoding)
// A failure prints one line naming the routine, the case, the counter, the count and the
// expectation, and the program exits with 1.
//
// Usage: step_counts VALGRIND [--expect FILE]... [--routine LABEL=PROPERTIES]...
//        step_counts --run PLAN LABEL:CASE...   (under lackey: runs the calls, writes the
//        addresses)
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Zydis/Zydis.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "candidates/bmroxdb.h"
#include "candidates/contract.h"
#include "harness/guard/fault_line.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "platform/faults.h"

namespace {

constexpr size_t MarginBytes = 32;  // every text is followed by 32 readable bytes

// Bytes none of the cases' patterns holds (nor the first byte of "Duplicate inc" and its prefixes),
// all below 0x80: a quiet text for every candidate, with no false alarm for InStrQ.
constexpr char QuietBytes[] = "bfghjkmoqrsvwxyz";

struct TestCase {
  const char* name;
  std::string pattern;
  char fill;  // 0: the quiet bytes repeated; else this byte repeated
  size_t shorter, longer;
};

const std::vector<TestCase>& Cases() {
  static const std::vector<TestCase> cases = {
      // No occurrence and no byte of the pattern: every word and block is quiet.
      {"quiet", "Duplicate inc", 0, 4096, 8192},
      {"quiet-one-byte", "D", 0, 4096, 8192},
      // 12 bytes, none in the text: every window moves by 12.
      {"quiet-windows", "Duplicate in", 0, 12 * 512, 12 * 1024},
      // Every byte a candidate that fails at the pattern's last byte (19 times "a", then "b").
      {"late-failure", "aaaaaaaaaaaaaaaaaaab", 'a', 1024, 2048},
      // Every byte a hit of the vector scans that the follow-on word rejects.
      {"rejected-hits", "aab", 'a', 1024, 2048},
      // The quiet bytes against a first byte of 0xC4: each XOR 0xC4 is 0x81 or more, which InStrQ's
      // weak first-byte flags take for a possible match, so every word is a false alarm.
      {"false-alarms", "\xc4uplicate inc", 0, 4096, 8192},
  };
  return cases;
}

// How the run under Valgrind ended, from system()'s status: a signal by its name.
std::string WaitStatusText(int status) {
  if (status == -1) return "not started";
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return std::string("killed by SIG") + (name != nullptr ? name : "?");
  }
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

const TestCase* FindCase(const std::string& name) {
  for (const TestCase& c : Cases())
    if (name == c.name) return &c;
  return nullptr;
}

#if defined(STEP_COUNTS_FIXTURES)
// Faulty routines for the test of this test, beside the candidates.
#include "generated/step_fixture_routines.h"
#endif

const CandidateRow* RowOf(const std::string& label) {
  for (const CandidateRow& row : CandidateTable)
    if (label == row.label) return &row;
#if defined(STEP_COUNTS_FIXTURES)
  static std::vector<CandidateRow> fixtures = [] {
    std::vector<CandidateRow> rows;
    for (const RoutineDeclaration& fixture : StepFixtureTable)
      rows.push_back({fixture.label, fixture.entry, fixture.needs});
    return rows;
  }();
  for (const CandidateRow& row : fixtures)
    if (label == row.label) return &row;
#endif
  return nullptr;
}

Candidate EntryOf(const std::string& label) {
  const CandidateRow* row = RowOf(label);
  return row == nullptr ? nullptr : row->entry;
}

std::string TextOf(const TestCase& c, size_t length) {
  std::string text(length, c.fill);
  if (c.fill == 0)
    for (size_t i = 0; i < length; ++i)
      text[i] = QuietBytes[i % (sizeof QuietBytes - 1)];
  return text;
}

// ---- Under lackey: the calls ----

struct SlotCall {
  Candidate code;
  const char* mainText;
  const char* pattern;
};

void CallSlot(void* context) {
  const auto* call = static_cast<const SlotCall*>(context);
  call->code(call->mainText, call->pattern);
}

int RunCalls(const char* planPath, int count, char** calls) {
  FILE* plan = std::fopen(planPath, "w");
  if (plan == nullptr) {
    std::fprintf(stderr, "step_counts: cannot write %s\n", planPath);
    return 1;
  }
  void* slot = mmap(nullptr, SlotSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (slot == MAP_FAILED) {
    std::fprintf(stderr, "step_counts: no executable code slot\n");
    return 1;
  }
  std::fprintf(plan, "slot %" PRIxPTR " table %" PRIxPTR "\n", reinterpret_cast<uintptr_t>(slot),
               reinterpret_cast<uintptr_t>(SkipTable));
  for (int i = 0; i < count; ++i) {
    const std::string call = calls[i];
    const size_t colon = call.find(':');
    const std::string label = call.substr(0, colon);
    const TestCase* c = FindCase(call.substr(colon + 1));
    const Candidate entry = EntryOf(label);
    if (c == nullptr || entry == nullptr) {
      std::fprintf(stderr, "step_counts: unknown call %s\n", call.c_str());
      return 1;
    }
    std::memcpy(slot, reinterpret_cast<const void*>(entry), SlotSize);
    const auto run = reinterpret_cast<Candidate>(slot);
    PatternLengthCell = static_cast<uint32_t>(c->pattern.size());
    const std::string pattern = c->pattern + std::string(MarginBytes, '\0');
    for (const size_t length : {c->shorter, c->longer}) {
      // 64-byte aligned, so that both calls meet the same alignments.
      std::vector<char> storage(length + MarginBytes + 64);
      char* text = storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64) % 64;
      const std::string body = TextOf(*c, length);
      std::memcpy(text, body.data(), length);
      std::memset(text + length, 0, MarginBytes);
      std::fprintf(plan, "call %s %s %zu %" PRIxPTR " %" PRIxPTR "\n", label.c_str(), c->name,
                   length, reinterpret_cast<uintptr_t>(text),
                   reinterpret_cast<uintptr_t>(pattern.data()));
      std::fflush(plan);
      // A fault ends the run with its line in the plan, after the call it struck in.
      SlotCall slotCall{run, text, pattern.data()};
      platform::Fault fault{};
      if (!platform::RunCatchingFaults(CallSlot, &slotCall, &fault)) {
        std::fprintf(plan, "fault %s\n", CandidateFaultText(fault, slot, SlotSize).c_str());
        std::fclose(plan);
        return 1;
      }
    }
  }
  std::fclose(plan);
  return 0;
}

// ---- The checker ----

// What one executed instruction is, as far as the counts need, as Zydis decodes its bytes in the
// mode this program runs in (64-bit or 32-bit).
struct Instruction {
  bool conditionalBranch = false;
  bool alignedForm = false;          // a 16- or 32-byte access that must be aligned
  const char* arithmetic = nullptr;  // "add" or "sub" from memory
  const char* vectorOp = nullptr;    // pcmpeqb, pcmpeqw, pmovmskb
};

class Decoder {
 public:
  Decoder() {
#if defined(__x86_64__)
    ZydisDecoderInit(&decoder_, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
#else
    ZydisDecoderInit(&decoder_, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
#endif
  }

  // False for bytes that are no instruction; AVAILABLE is how many may be read.
  bool Decode(const unsigned char* at, size_t available, Instruction* out) const {
    ZydisDecodedInstruction insn;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder_, at, available, &insn, operands)))
      return false;
    *out = Instruction{};
    out->conditionalBranch = insn.meta.category == ZYDIS_CATEGORY_COND_BR;
    // From memory: the memory operand is the source, not the destination a read-modify-write
    // updates.
    const bool fromMemory =
        insn.operand_count_visible >= 2 && operands[1].type == ZYDIS_OPERAND_TYPE_MEMORY;
    if (insn.mnemonic == ZYDIS_MNEMONIC_ADD && fromMemory) out->arithmetic = "add";
    if (insn.mnemonic == ZYDIS_MNEMONIC_SUB && fromMemory) out->arithmetic = "sub";
    switch (insn.mnemonic) {
      case ZYDIS_MNEMONIC_PCMPEQB:
      case ZYDIS_MNEMONIC_VPCMPEQB:
        out->vectorOp = "pcmpeqb";
        break;
      case ZYDIS_MNEMONIC_PCMPEQW:
      case ZYDIS_MNEMONIC_VPCMPEQW:
        out->vectorOp = "pcmpeqw";
        break;
      case ZYDIS_MNEMONIC_PMOVMSKB:
      case ZYDIS_MNEMONIC_VPMOVMSKB:
        out->vectorOp = "pmovmskb";
        break;
      default:
        break;
    }
    if ((insn.attributes & (ZYDIS_ATTRIB_HAS_VEX | ZYDIS_ATTRIB_HAS_EVEX)) != 0) {
      // With VEX only the aligned moves demand alignment.
      out->alignedForm = insn.mnemonic == ZYDIS_MNEMONIC_VMOVAPS ||
                         insn.mnemonic == ZYDIS_MNEMONIC_VMOVAPD ||
                         insn.mnemonic == ZYDIS_MNEMONIC_VMOVDQA;
    } else {
      // Legacy SSE operations on a 16-byte memory operand fault when it is not aligned, but for
      // the unaligned moves.
      out->alignedForm =
          insn.mnemonic != ZYDIS_MNEMONIC_MOVUPS && insn.mnemonic != ZYDIS_MNEMONIC_MOVUPD &&
          insn.mnemonic != ZYDIS_MNEMONIC_MOVDQU && insn.mnemonic != ZYDIS_MNEMONIC_LDDQU;
    }
    return true;
  }

 private:
  ZydisDecoder decoder_;
};

using Counts = std::map<std::string, int64_t>;

struct Call {
  std::string label, caseName;
  size_t length;
  uintptr_t text, pattern;
  const unsigned char* code;  // the routine's own bytes in this process
  Counts counts;
};

struct Region {
  const char* name;
  uintptr_t begin, end;
};

const char* RegionOf(uintptr_t address, const std::vector<Region>& regions) {
  for (const Region& region : regions)
    if (address >= region.begin && address < region.end) return region.name;
  return "other";
}

// Reads lackey's trace and counts each call's instructions and accesses. A call starts when the
// slot's first byte runs after code outside the slot; an access belongs to the instruction before
// it.
bool CountTrace(FILE* trace, uintptr_t slot, uintptr_t table, std::vector<Call>& calls) {
  char line[256];
  int current = -1;
  bool inSlot = false;
  uintptr_t pendingBranch = 0;  // end of a conditional branch in the slot, whose successor decides
  bool branchPending = false;
  const Decoder decoder;
  Instruction last;
  std::vector<Region> regions;
  while (std::fgets(line, sizeof line, trace) != nullptr) {
    char kind;
    uintptr_t address;
    unsigned size;
    if (line[0] == 'I') {
      if (std::sscanf(line + 1, " %" SCNxPTR ",%u", &address, &size) != 2) continue;
      const bool here = address >= slot && address < slot + SlotSize;
      if (branchPending && current >= 0) {
        if (address != pendingBranch) ++calls[current].counts["taken"];
        branchPending = false;
      }
      if (here && !inSlot && address == slot) {
        if (++current >= static_cast<int>(calls.size())) return false;
        const Call& call = calls[current];
        regions = {{"text", call.text, call.text + call.length + MarginBytes},
                   {"pattern", call.pattern, call.pattern + 256 + MarginBytes},
                   {"table", table, table + SkipTableSize}};
      }
      inSlot = here;
      if (!here || current < 0) continue;
      if (!decoder.Decode(calls[current].code + (address - slot), slot + SlotSize - address,
                          &last)) {
        std::fprintf(stderr, "step_counts: %s: no instruction at offset 0x%" PRIxPTR "\n",
                     calls[current].label.c_str(), address - slot);
        return false;
      }
      Counts& counts = calls[current].counts;
      ++counts["instructions"];
      if (last.conditionalBranch) {
        ++counts["branch"];
        branchPending = true;
        pendingBranch = address + size;
      }
      if (last.vectorOp != nullptr) ++counts[std::string("op.") + last.vectorOp];
    } else if (line[0] == ' ' &&
               std::sscanf(line, " %c %" SCNxPTR ",%u", &kind, &address, &size) == 3) {
      if (!inSlot || current < 0) continue;
      Counts& counts = calls[current].counts;
      const std::string region = RegionOf(address, regions);
      for (const char* what : {kind == 'S' ? "store" : "load", kind == 'M' ? "store" : nullptr}) {
        if (what == nullptr) continue;
        const std::string base = std::string(what) + "." + region + "." + std::to_string(size);
        ++counts[base];
        if (size >= 16) ++counts[base + (last.alignedForm ? "a" : "u")];
        if (last.arithmetic != nullptr) ++counts[base + "." + last.arithmetic];
        if (kind != 'M') break;
      }
    }
  }
  return current + 1 == static_cast<int>(calls.size());
}

struct Expectation {
  std::string label, caseName, per;
  std::vector<std::pair<std::string, int64_t>> counts;
  std::string source;
};

bool ParseExpectation(const std::string& text, const std::string& source, Expectation* out) {
  std::istringstream words(text);
  Expectation e;
  e.source = source;
  if (!(words >> e.label >> e.caseName)) return false;
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "per") {
      e.per = value;
    } else {
      e.counts.emplace_back(key, std::strtoll(value.c_str(), nullptr, 10));
    }
  }
  *out = e;
  return !e.per.empty() && FindCase(e.caseName) != nullptr;
}

// A comment line of KEY=VALUE words only: the rest of the expectation above it.
bool IsContinuation(const std::string& line) {
  const size_t slashes = line.find("//");
  if (slashes == std::string::npos || line.find_first_not_of(" \t") != slashes) return false;
  std::istringstream words(line.substr(slashes + 2));
  std::string word;
  int count = 0;
  while (words >> word) {
    if (word.find('=') == std::string::npos || word.find(':') != std::string::npos) return false;
    ++count;
  }
  return count > 0;
}

// The quiet loop a routine of one's own declares: per block of the width, one read of the width,
// two byte compares and two mask collections.
bool PropertyExpectation(const std::string& label, const std::string& property, Expectation* out) {
  const std::string prefix = "vector-scan:";
  if (property.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string width = property.substr(prefix.size());
  if (width != "16" && width != "32" && width != "64") return false;
  *out = {label,
          "quiet",
          "block" + width,
          {{"load.text." + width, 1}, {"op.pcmpeqb", 2}, {"op.pmovmskb", 2}},
          "properties=" + property};
  return true;
}

// Text bytes from one call to the other per unit; 0 for counts per call.
size_t UnitBytes(const std::string& per, const TestCase& c) {
  if (per == "word") return 4;
  if (per == "block" || per == "block16") return 16;
  if (per == "block32") return 32;
  if (per == "block64") return 64;
  if (per == "window") return c.pattern.size();
  if (per == "candidate") return 1;
  return 0;
}

int64_t CountOf(const Call& call, const std::string& counter) {
  const auto it = call.counts.find(counter);
  return it == call.counts.end() ? 0 : it->second;
}

int Check(const char* valgrind, const std::vector<Expectation>& expectations, const char* self) {
  // One call pair per routine and case.
  std::vector<std::string> plan;
  for (const Expectation& e : expectations) {
    const std::string call = e.label + ":" + e.caseName;
    bool known = false;
    for (const std::string& p : plan)
      known = known || p == call;
    if (!known) plan.push_back(call);
  }
  char planPath[] = "/tmp/step_counts_plan_XXXXXX";
  char tracePath[] = "/tmp/step_counts_trace_XXXXXX";
  const int planFd = mkstemp(planPath);
  const int traceFd = mkstemp(tracePath);
  if (planFd < 0 || traceFd < 0) {
    std::fprintf(stderr, "step_counts: no scratch files in /tmp\n");
    return 1;
  }
  close(planFd);
  close(traceFd);
  std::string command = std::string(valgrind) +
                        " --tool=lackey --trace-mem=yes --log-file=" + tracePath + " " + self +
                        " --run " + planPath;
  for (const std::string& p : plan)
    command += " " + p;
  command += " >/dev/null 2>&1";
  const int status = std::system(command.c_str());

  std::vector<Call> calls;
  for (const std::string& p : plan) {
    const size_t colon = p.find(':');
    const TestCase* c = FindCase(p.substr(colon + 1));
    for (const size_t length : {c->shorter, c->longer})
      calls.push_back({p.substr(0, colon),
                       c->name,
                       length,
                       0,
                       0,
                       reinterpret_cast<const unsigned char*>(EntryOf(p.substr(0, colon))),
                       {}});
  }
  std::ifstream planFile(planPath);
  std::string word, fault;
  uintptr_t slot = 0, table = 0;
  size_t next = 0;
  while (planFile >> word) {
    if (word == "fault") {
      std::getline(planFile >> std::ws, fault);
    } else if (word == "slot") {
      planFile >> std::hex >> slot >> word >> table >> std::dec;
    } else if (word == "call" && next < calls.size()) {
      std::string label, caseName;
      planFile >> label >> caseName >> calls[next].length >> std::hex >> calls[next].text >>
          calls[next].pattern >> std::dec;
      ++next;
    }
  }
  std::remove(planPath);
  FILE* trace = std::fopen(tracePath, "r");
  const bool complete = status == 0 && slot != 0 && next == calls.size() && trace != nullptr &&
                        CountTrace(trace, slot, table, calls);
  if (trace != nullptr) std::fclose(trace);
  std::remove(tracePath);
  if (!fault.empty() && next > 0) {
    const Call& last = calls[next - 1];
    std::fprintf(stderr, "step_counts: %s faulted on the %s case (%zu bytes): %s\n",
                 last.label.c_str(), last.caseName.c_str(), last.length, fault.c_str());
    return 1;
  }
  if (!complete) {
    std::fprintf(stderr, "step_counts: the run under %s failed (%s, %zu of %zu calls)\n", valgrind,
                 WaitStatusText(status).c_str(), next, calls.size());
    return 1;
  }

  int failures = 0;
  for (const Expectation& e : expectations) {
    const Call* shorter = nullptr;
    const Call* longer = nullptr;
    for (const Call& call : calls) {
      if (call.label != e.label || call.caseName != e.caseName) continue;
      (shorter == nullptr ? shorter : longer) = &call;
    }
    const TestCase& c = *FindCase(e.caseName);
    const size_t unitBytes = UnitBytes(e.per, c);
    const int64_t units =
        unitBytes == 0 ? 1 : static_cast<int64_t>((c.longer - c.shorter) / unitBytes);
    std::string found;
    for (const auto& [counter, expected] : e.counts) {
      const int64_t count = unitBytes == 0 ? CountOf(*shorter, counter)
                                           : CountOf(*longer, counter) - CountOf(*shorter, counter);
      char shown[96];
      std::snprintf(shown, sizeof shown, "%s=%.3g", counter.c_str(),
                    static_cast<double>(count) / static_cast<double>(units));
      found += std::string(found.empty() ? "" : " ") + shown;
      if (count != expected * units) {
        std::printf("%s: %s: %s per %s: %.3g, expected %" PRId64 " (%s)\n", e.label.c_str(),
                    e.caseName.c_str(), counter.c_str(), e.per.c_str(),
                    static_cast<double>(count) / static_cast<double>(units), expected,
                    e.source.c_str());
        ++failures;
      }
    }
    std::printf("%-8s %-14s per %-9s %s\n", e.label.c_str(), e.caseName.c_str(), e.per.c_str(),
                found.c_str());
  }
  if (failures != 0) {
    std::printf("%d step counts differ from their routines' expectations (see above)\n", failures);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--run") == 0) return RunCalls(argv[2], argc - 3, argv + 3);
  if (argc < 2) {
    std::fprintf(
        stderr, "usage: step_counts VALGRIND [--expect FILE]... [--routine LABEL=PROPERTIES]...\n");
    return 2;
  }
  std::vector<Expectation> expectations;
  const std::string marker = "step-counts:";
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--expect") {
      std::ifstream source(value);
      if (!source) {
        std::fprintf(stderr, "step_counts: cannot read %s\n", value.c_str());
        return 2;
      }
      std::vector<std::string> lines;
      for (std::string line; std::getline(source, line);)
        lines.push_back(line);
      for (size_t n = 0; n < lines.size(); ++n) {
        const size_t at = lines[n].find(marker);
        if (at == std::string::npos) continue;
        std::string text = lines[n].substr(at + marker.size());
        // It goes on over the comment lines right after it that hold only KEY=VALUE words.
        while (n + 1 < lines.size() && IsContinuation(lines[n + 1])) {
          ++n;
          text += " " + lines[n].substr(lines[n].find("//") + 2);
        }
        Expectation e;
        if (!ParseExpectation(text, value, &e) || EntryOf(e.label) == nullptr) {
          std::fprintf(stderr, "%s: not an expectation: %s\n", value.c_str(), text.c_str());
          return 2;
        }
        expectations.push_back(e);
      }
    } else if (option == "--routine") {
      const size_t eq = value.find('=');
      const std::string label = value.substr(0, eq);
      if (eq == std::string::npos || RowOf(label) == nullptr) {
        std::fprintf(stderr, "step_counts: no candidate %s\n", label.c_str());
        return 2;
      }
      std::istringstream properties(value.substr(eq + 1));
      std::string property;
      while (std::getline(properties, property, ',')) {
        Expectation e;
        if (!PropertyExpectation(label, property, &e)) {
          std::fprintf(stderr, "step_counts: %s: unknown property %s\n", label.c_str(),
                       property.c_str());
          return 2;
        }
        expectations.push_back(e);
      }
    } else {
      std::fprintf(stderr, "step_counts: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  // A routine whose processor feature is missing is never executed; nor is a 64-byte scan, whose
  // AVX-512 instructions Valgrind (3.19, Debian 12) does not run, nor, in a 32-bit build, one that
  // needs more than SSSE3, where Valgrind's support of 32-bit x86 code ends.
#if defined(__i386__)
  constexpr uint32_t BeyondValgrind = ~uint32_t{CpuSsse3};
#else
  constexpr uint32_t BeyondValgrind = 0;
#endif
  std::vector<Expectation> runnable;
  for (const Expectation& e : expectations) {
    if (e.per == "block64") {
      std::printf("%s: %s not run: Valgrind does not run AVX-512 code\n", e.label.c_str(),
                  e.source.c_str());
    } else if ((RowOf(e.label)->needs & BeyondValgrind) != 0) {
      std::printf("%s: not run: Valgrind runs 32-bit x86 code only up to SSSE3\n", e.label.c_str());
    } else if (MissingFeatures(RowOf(e.label)->needs) == 0) {
      runnable.push_back(e);
    } else {
      std::printf("%s: not run, this processor lacks a feature it needs\n", e.label.c_str());
    }
  }
  expectations = runnable;
  if (expectations.empty()) {
    std::fprintf(stderr, "step_counts: no expectations given\n");
    return 2;
  }
  return Check(argv[1], expectations, argv[0]);
}
