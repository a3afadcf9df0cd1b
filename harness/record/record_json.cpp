/*
 * Builds the JSON text of a finished run from its RunRecord. RecordJson walks every round, row and
 * case, sends each measured cell to Benchmark or StoppedCell and puts Context's description of
 * machine, build and settings in front. Context asks the processor and the system at that moment,
 * not during the measurement. The text is joined by hand from small helpers that each return a
 * complete JSON value, so quoting, null for absent values and the commas are this code's own duty.
 */
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "generated/build_info.h"
#include "generated/candidate_digests.h"
#include "harness/guard/result_check.h"
#include "harness/measure/measure.h"
#include "harness/measure/precise.h"
#include "harness/measure/precise_run.h"
#include "harness/measure/settling.h"
#include "harness/processor_features.h"
#include "harness/record/machine_info.h"
#include "harness/record/run_record.h"
#include "harness/tables.h"
#include "platform/platform.h"
#include "text/sha256.h"
#include "text/text.h"

namespace {

// The record's format; a reader refuses a version it does not know.
constexpr int RecordFormatVersion = 2;

#if defined(_WIN32) && defined(__i386__)
// _WIN32 is defined on 64-bit Windows too, so the 32-bit case has to be tested before the plain
// _WIN32 branch.
constexpr char Target[] = "windows-i686";
#elif defined(_WIN32)
constexpr char Target[] = "windows-x64";
#elif defined(__x86_64__)
constexpr char Target[] = "linux-x86_64";
#else
constexpr char Target[] = "linux-i686";
#endif

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Without the cast a byte from 0x80 up could be negative where char is signed, and %04x would
    // print it with eight digits, more than `escape` holds.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Bytes outside printable ASCII as escapes, so that the record is valid UTF-8 whatever a
      // path or a brand text holds.
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The shortest text that reads back as the same double, so that a reader remakes the table's
// figures exactly from the record.
std::string Number(double value) {
  // JSON has no notation for infinity or NaN, so callers may pass such a value and get null.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // The shortest form of a double takes at most 24 characters, so the buffer suffices. to_chars
  // writes no terminator, hence the end pointer below, and ignores the locale, so the decimal sign
  // is always a point.
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}
// Callers wrap narrower integers as uint64_t{...} or int64_t{...}: a plain uint32_t would convert
// equally well to all three overloads, and the call would not compile.
std::string Number(uint64_t value) {
  return std::to_string(value);
}
std::string Number(int64_t value) {
  return std::to_string(value);
}
std::string Flag(bool value) {
  return value ? "true" : "false";
}
// For values the system may not supply: a reader sees null rather than an empty text.
std::string TextOrNull(const std::string& text) {
  return text.empty() ? "null" : Quoted(text);
}

std::string UtcDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#if defined(_WIN32)
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  // The offset is written as a fixed +00:00, which holds because `utc` was filled by the gmtime
  // functions and not from local time.
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
  return text;
}

template <typename Value, typename Shape>
std::string ListOf(const std::vector<Value>& values, Shape shape) {
  std::string list = "[";
  for (size_t i = 0; i < values.size(); ++i)
    list += (i ? ", " : "") + shape(values[i]);
  return list + "]";
}

// The settling rule's constants, so that a record says by which rule its cells settled.
std::string SettleRule() {
  return "{\"tolerance_ticks\": " + Number(SettleToleranceTicks) +
         ", \"tolerance_share\": " + Number(SettleToleranceShare) +
         ", \"stretches\": " + Number(uint64_t{SettleStretches}) +
         ", \"processors\": " + Number(uint64_t{SettleProcessors}) +
         ", \"separation_seconds\": " + Number(SettleSeparationNs / 1e9) +
         ", \"rounds_per_processor\": " + Number(uint64_t{RoundsPerProcessor}) +
         ", \"contended_probe_share\": " + Number(ContendedProbeShare) +
         ", \"placements\": " + Number(uint64_t{SettlePlacements}) +
         ", \"placement_visits\": " + Number(uint64_t{SettleVisits}) +
         ", \"placement_agree_ticks\": " + Number(PlacementAgreeTicks) +
         ", \"placement_agree_share\": " + Number(PlacementAgreeShare) + "}";
}

// A ruler's fit, so that a reader can tell two runs' rulers apart and redo the cycles.
std::string RulerJson(const RulerFit& fit) {
  // Without a valid fit, slope, intercept and residual are written as null, so that no reader
  // computes with them; the dead zone, the fitted range and the flags are written in either case.
  return "{\"valid\": " + Flag(fit.valid) +
         ", \"ticks_per_cycle\": " + (fit.valid ? Number(fit.ticksPerCycle) : "null") +
         ", \"intercept_ticks\": " + (fit.valid ? Number(fit.interceptTicks) : "null") +
         ", \"largest_residual_cycles\": " +
         (fit.valid ? Number(fit.largestResidualCycles) : "null") +
         ", \"dead_zone_cycles\": " + Number(uint64_t{fit.deadZoneAdds}) +
         ", \"first_fitted_adds\": " + Number(uint64_t{fit.firstFittedAdds}) +
         ", \"last_fitted_adds\": " + Number(uint64_t{fit.lastFittedAdds}) +
         ", \"fitted_rungs\": " + Number(uint64_t{fit.fittedRungs}) +
         ", \"slope_settled\": " + Flag(fit.slopeSettled) + "}";
}

// Each rung's chain length and figure, ticks per call (the empty call included).
std::string RungsJson(const std::vector<double>& ticks) {
  std::string list = "[";
  // Figure i belongs to rung i of RulerTable, so the loop stops at the shorter of the two.
  for (size_t i = 0; i < ticks.size() && i < RungCount; ++i)
    list += std::string(i ? ", " : "") + "{\"adds\": " + Number(uint64_t{RulerTable[i].adds}) +
            ", \"ticks\": " + Number(ticks[i]) + "}";
  return list + "]";
}

// How one repetition settled, with the contention probe's reading of every round.
std::string SettlingJson(const SettlingRecord& s) {
  // The lists round_ticks, round_processors, round_set_aside and round_placements are meant to be
  // read side by side, one entry per round. limit_ticks is derived here from the best probe
  // reading: a best of 200 ticks and a share of 0.1 would give 220.
  return "{\"rounds\": " + Number(uint64_t{s.rounds}) +
         ", \"rounds_set_aside\": " + Number(uint64_t{s.roundsSetAside}) +
         ", \"cells_settled\": " + Number(uint64_t{s.cellsSettled}) +
         ", \"cells\": " + Number(uint64_t{s.cells}) +
         ", \"budget_seconds\": " + Number(s.budgetNs / 1e9) +
         ", \"seconds\": " + Number(s.elapsedNs / 1e9) +
         ", \"probe\": {\"best_ticks\": " + Number(s.probeBestTicks) +
         ", \"limit_ticks\": " + Number(s.probeBestTicks * (1 + ContendedProbeShare)) +
         ", \"round_ticks\": " + ListOf(s.probeTicks, [](double v) { return Number(v); }) +
         ", \"round_processors\": " +
         ListOf(s.processors, [](int32_t v) { return Number(int64_t{v}); }) +
         ", \"round_set_aside\": " + ListOf(s.setAside, [](bool v) { return Flag(v); }) +
         "}, \"round_placements\": " +
         ListOf(s.placements, [](uint32_t v) { return Number(uint64_t{v}); }) +
         ", \"ruler\": " + RulerJson(s.ruler) + ", \"rungs\": " + RungsJson(s.rungTicks) + "}";
}

std::string Context(const RunRecord& r) {
  // Asked here, while the record is being written, because the CPUID queries behind it are slow
  // under a hypervisor.
  const ProcessorDescription p = DescribeProcessor();
  const platform::SystemDescription system = platform::DescribeSystem();
  std::string c = "{\n";
  // Writes one member of the context object. `value` must already be JSON, so texts go through
  // Quoted first. The call with `last` set leaves out the comma and has to remain the final one,
  // or the object is no longer valid JSON.
  auto key = [&c](const char* name, const std::string& value, bool last = false) {
    c += "    \"" + std::string(name) + "\": " + value + (last ? "\n" : ",\n");
  };
  key("date", Quoted(UtcDate()));
  key("host_name", Quoted(platform::HostName()));
  key("executable", Quoted(r.executable));
  key("num_cpus", Number(uint64_t{std::thread::hardware_concurrency()}));
  // The rate of the time-stamp counter, rounded to whole MHz: 2894561000 ticks per second give
  // 2895.
  key("mhz_per_cpu", Number(static_cast<uint64_t>(std::llround(r.setup.ticksPerSecond / 1e6))));
  std::string caches = "[";
  for (const CacheLevel& cache : p.caches) {
    // The list begins as "[" alone, so a length above 1 means that an entry is already there and a
    // comma is due. The other lists built this way use the same test.
    if (caches.size() > 1) caches += ", ";
    caches += "{\"type\": " + Quoted(cache.type) + ", \"level\": " + Number(uint64_t{cache.level}) +
              ", \"size\": " + Number(cache.bytes) +
              ", \"num_sharing\": " + Number(uint64_t{cache.sharing}) + "}";
  }
  key("caches", caches + "]");
  const std::string buildType = SearchbenchBuildType;
  // The two values that Google Benchmark writes in this field; every build type other than "Debug"
  // counts as release.
  key("library_build_type", Quoted(buildType == "Debug" ? "debug" : "release"));
  key("searchbench_format", Number(int64_t{RecordFormatVersion}));
  key("searchbench_version", Quoted(SearchbenchVersion));
  key("searchbench_commit", Quoted(SearchbenchCommit));
  key("target", Quoted(Target));

  std::string features = "[";
  for (const std::string& f : p.features)
    features += (features.size() > 1 ? ", " : "") + Quoted(f);
  features += "]";
  key("processor", "{\"vendor\": " + Quoted(p.vendor) + ", \"brand\": " + Quoted(p.brand) +
                       ", \"family\": " + Number(uint64_t{p.family}) +
                       ", \"model\": " + Number(uint64_t{p.model}) +
                       ", \"stepping\": " + Number(uint64_t{p.stepping}) +
                       ", \"features\": " + features + ", \"hypervisor\": " + Flag(p.hypervisor) +
                       ", \"hypervisor_vendor\": " + TextOrNull(p.hypervisorVendor) +
                       ", \"microcode\": " + TextOrNull(platform::MicrocodeRevision()) + "}");
  // The identity only as a digest: the record may be shared, the machine's id should not be.
  std::string idSource;
  // This call also fills `idSource`, so it has to come before the machine_id_source key. An empty
  // identity is recorded as null, not as the digest of an empty text.
  const std::string id = platform::MachineIdentity(&idSource);
  key("machine_id", id.empty() ? "null" : Quoted("sha256:" + Sha256Hex(id.data(), id.size())));
  key("machine_id_source", TextOrNull(idSource));
  double load[3];
  key("load_average",
      platform::LoadAverages(load)
          ? "[" + Number(load[0]) + ", " + Number(load[1]) + ", " + Number(load[2]) + "]"
          : "null");
  key("os", "{\"name\": " + Quoted(system.name) + ", \"kernel\": " + Quoted(system.release) + "}");
  key("under_wine", Flag(system.underWine));
  // This key appears only under Wine, so a reader has to treat it as optional.
  if (system.underWine) key("wine_version", Quoted(system.wineVersion));
  key("compiler", Quoted(SearchbenchCompiler));
  key("candidate_flags", Quoted(SearchbenchCandidateFlags));
  // With no known tick rate the step is NAN, which Number writes as null. One tick at 2.5e9 ticks
  // per second is 0.4 ns.
  const double stepNs =
      r.setup.ticksPerSecond > 0 ? 1e9 * r.setup.counterStep / r.setup.ticksPerSecond : NAN;
  key("counter", "{\"step_ticks\": " + Number(r.setup.counterStep) + ", \"ticks_per_second\": " +
                     Number(r.setup.ticksPerSecond) + ", \"step_ns\": " + Number(stepNs) + "}");
  // Both branches write "cycles" and "measurement", so a reader finds them in every record and
  // tells the kinds apart by "method". Only a precise run has "settling".
  if (r.precise) {
    // Where the ruler found no slope, nothing is known of core cycles.
    if (r.setup.ruler.valid)
      key("cycles",
          "{\"source\": " + std::string(r.setup.hardwareCycles ? "\"pmc\"" : "\"ruler\"") +
              ", \"ticks_per_cycle\": " + Number(r.setup.ruler.ticksPerCycle) +
              ", \"dead_zone_cycles\": " + Number(uint64_t{r.setup.ruler.deadZoneAdds}) +
              ", \"largest_residual_cycles\": " + Number(r.setup.ruler.largestResidualCycles) +
              "}");
    else
      key("cycles", "null");
    key("measurement",
        "{\"method\": \"precise\", \"repetitions\": " + Number(uint64_t{r.repetitions}) +
            ", \"batches\": " + Number(uint64_t{BatchesPerRound}) +
            ", \"min_batch_steps\": " + Number(uint64_t{MinBatchSteps}) +
            ", \"batches_per_set_aside\": " + Number(uint64_t{BatchesPerSetAside}) +
            ", \"processors_in_turn\": " + Number(uint64_t{r.setup.processorsInTurn}) +
            ", \"placements\": " + Number(uint64_t{r.setup.placements}) + ", \"corpus_placed\": " +
            Flag(r.setup.corpusPlaced) + ", \"budget_seconds\": " + Number(r.setup.budgetNs / 1e9) +
            ", \"settle_rule\": " + SettleRule() + "}");
    std::string repetitions = "[";
    // One entry per repetition, in the order they ran.
    for (const SettlingRecord& s : r.settling)
      repetitions += std::string(repetitions.size() > 1 ? ", " : "") + SettlingJson(s);
    key("settling", repetitions + "]");
  } else {
    key("cycles", "null");
    key("measurement",
        "{\"method\": \"minimum\", \"repetitions\": " + Number(uint64_t{r.repetitions}) +
            ", \"runs\": " + Number(uint64_t{BuiltInRepetitions}) +
            ", \"corpus_runs\": " + Number(uint64_t{CorpusRepetitions}) +
            ", \"warm_up_runs\": " + Number(uint64_t{WarmUpCountdownStart - 1}) + "}");
  }
  // The length scan serves the built-in text. A loaded corpus is recorded with the byte count kept
  // in the record, and its digest covers exactly those bytes.
  const uint32_t textBytes = TextLength(r.corpusText);
  key("corpus",
      "{\"path\": " + Quoted(r.corpusPath) + ", \"bytes\": " +
          Number(uint64_t{r.corpusLoaded ? r.corpusBytes : textBytes}) + ", \"digest\": " +
          (r.corpusLoaded ? Quoted("sha256:" + Sha256Hex(r.corpusText, r.corpusBytes)) : "null") +
          ", \"builtin\": " + Flag(!r.corpusLoaded) + "}");
  std::string candidates = "[";
  std::string skipped = "[";
  // Lists every row of the table, also those that --only left out; which rows were measured shows
  // in the benchmarks.
  for (uint32_t row = 0; row < r.rowCount; ++row) {
    const char* label = r.rows[row].label;
    std::string digest = "null";
    // Hand-written bytes are the same from every compiler; a compiler's own differ between them.
    std::string code = "null";
    // Matched by the label's text. A row without an entry in the digest table keeps null for both
    // digest and code.
    for (const CandidateDigest& d : CandidateDigestTable)
      if (std::string(d.label) == label) {
        digest = Quoted(std::string("sha256:") + d.sha256);
        code = Quoted(d.source == CodeSource::Assembler ? "hand-written" : "compiled");
      }
    candidates += std::string(row ? ", " : "") + "{\"label\": " + Quoted(label) +
                  ", \"digest\": " + digest + ", \"code\": " + code + "}";
    // MissingFeatures also reports the features that --without declared absent, so a row can stand
    // here although the processor could run it.
    if (const uint32_t missing = MissingFeatures(r.rows[row].needs); missing != 0)
      skipped += std::string(skipped.size() > 1 ? ", " : "") + "{\"row\": " + Quoted(label) +
                 ", \"reason\": " + Quoted(MissingFeatureMarker(missing)) + "}";
  }
  key("candidates", candidates + "]");
  // The final key of the context: the flag leaves out its comma.
  key("skipped", skipped + "]", true);
  return c + "  }";
}

// At 2.5e9 ticks per second 50 ticks are 20 ns. Without a known rate the ticks come back
// unconverted, which avoids a division by zero.
double Nanoseconds(const RunRecord& r, double ticks) {
  return r.setup.ticksPerSecond > 0 ? ticks * 1e9 / r.setup.ticksPerSecond : ticks;
}

// A measured cell of one round. Google Benchmark's real_time and cpu_time are the figure as
// measured, call and all, per call: always above zero, so that its tools take ratios of it; the
// figure net of the overhead, as the table shows it, is ticks and net_ns.
std::string Benchmark(const RunRecord& r, uint32_t round, uint32_t row, uint32_t testCase) {
  // Each round holds its cells row by row, TestCaseCount to a row, in the same layout as the
  // precise table.
  const CellRecord& cell = r.rounds[round][row * TestCaseCount + testCase];
  const TestCaseRow& t = TestCaseTable[testCase];
  const char* mainText = MainTextOf(t, r.corpusText);
  // Row and case joined by a slash, such as "OVH/" and the case's name. Repetitions share the name
  // and differ in repetition_index.
  const std::string name = std::string(r.rows[row].label) + "/" + CaseRecordName(testCase);
  const double rawNs = Nanoseconds(r, cell.rawTicks);
  const uint64_t textLength = TextLength(mainText);
  const CandidateResult position =
      AnswerAsPosition(cell.result, mainText, static_cast<uint32_t>(textLength));
  std::string b = "    {\n";
  // The same scheme as in Context, with a deeper indent: finished JSON in, and `last` exactly once
  // per object.
  auto key = [&b](const char* k, const std::string& v, bool last = false) {
    b += "      \"" + std::string(k) + "\": " + v + (last ? "\n" : ",\n");
  };
  key("name", Quoted(name));
  key("run_name", Quoted(name));
  key("run_type", "\"iteration\"");
  key("repetitions", Number(uint64_t{r.repetitions}));
  key("repetition_index", Number(uint64_t{round}));
  key("threads", "1");
  key("iterations", Number(cell.iterations));
  key("real_time", Number(rawNs));
  key("cpu_time", Number(rawNs));
  key("time_unit", "\"ns\"");
  key("row", Quoted(r.rows[row].label));
  key("case", Quoted(CaseRecordName(testCase)));
  key("ticks", Number(cell.netTicks));
  key("raw_ticks", Number(cell.rawTicks));
  key("net_ns", Number(Nanoseconds(r, cell.netTicks)));
  // Null rather than 0 where the cell has no figure in cycles, so that it cannot be taken for a
  // measurement.
  key("cycles", cell.hasCycles ? Number(cell.cycles) : "null");
  key("calls_per_batch", Number(uint64_t{cell.callsPerBatch}));
  key("batches", Number(cell.batches));
  key("result", Number(static_cast<uint64_t>(position)));
  key("reference", Number(int64_t{cell.reference}));
  key("wrong", Flag(cell.wrong));
  key("text_bytes", Number(textLength));
  // The closing key when there is no settling data; otherwise placements_disagree closes the
  // object. A key added at the end has to take over the flag in both cases.
  key("pattern_bytes", Number(uint64_t{TextLength(t.pattern)}), !cell.hasSettling);
  if (cell.hasSettling) {
    key("settled", Flag(cell.settled));
    key("figure_settled", Flag(cell.figureSettled));
    key("settled_rounds", Number(uint64_t{cell.settledRounds}));
    key("settling_spread_ticks", Number(cell.settlingSpreadTicks));
    key("placement_ticks", ListOf(cell.placementTicks, [](double v) { return Number(v); }));
    // The number of entries in placement_ticks, so 0 goes with an empty list.
    key("placements", Number(uint64_t{cell.placementTicks.size()}));
    key("placements_disagree", Flag(cell.placementsDisagree), true);
  }
  return b + "    }";
}

// A cell that its row's stop left without a figure. It is kept apart from the benchmarks: Google
// Benchmark's compare.py takes every entry there for a time (its geometric mean reads each
// real_time), and a stopped cell has none. A precise row that stopped while it was calibrated
// still shows its earlier cells, though no batch of theirs was timed: what the table showed of
// such a cell comes with it.
std::string StoppedCell(const RunRecord& r, uint32_t round, uint32_t row, uint32_t testCase,
                        const CellRecord& stop) {
  // `cell` is the one being described and `stop` the one at which its row ended; they are the same
  // cell when this case itself stopped the routine. Then stop_case equals case.
  const CellRecord& cell = r.rounds[round][row * TestCaseCount + testCase];
  const std::string name = std::string(r.rows[row].label) + "/" + CaseRecordName(testCase);
  std::string entry = "    {\"name\": " + Quoted(name) + ", \"row\": " + Quoted(r.rows[row].label) +
                      ", \"case\": " + Quoted(CaseRecordName(testCase)) +
                      ", \"repetition_index\": " + Number(uint64_t{round}) +
                      ", \"fault\": true, \"stopped_by\": " + Quoted(StopName(stop.stop)) +
                      ", \"stop_case\": " + Quoted(CaseRecordName(stop.stopCase)) +
                      ", \"stop_reason\": " + Quoted(stop.stopReason);
  // An earlier cell of the stopped row: it did not fault itself, so it still has a raw figure and
  // a verdict to pass on.
  if (!cell.fault)
    entry += ", \"raw_ticks\": " + Number(cell.rawTicks) + ", \"wrong\": " + Flag(cell.wrong) +
             ", \"settled\": " + Flag(cell.settled);
  return entry + "}";
}

// The cell of the row's stop in this round, where the row stopped.
const CellRecord* StopOf(const RunRecord& r, uint32_t round, uint32_t row) {
  // Takes the first faulted cell in case order. The pointer leads into the record and holds as
  // long as `r` is neither changed nor destroyed.
  for (uint32_t c = 0; c < TestCaseCount; ++c)
    if (const CellRecord& cell = r.rounds[round][row * TestCaseCount + c]; cell.fault) return &cell;
  return nullptr;
}

}  // namespace

// Gives a case its name in the record. Where another case has the same column name, the last
// character of the descriptor is added: two columns "X" whose descriptors end in a and b become
// "X_a" and "X_b". The names are therefore distinct only if those endings differ.
std::string CaseRecordName(uint32_t testCase) {
  const TestCaseRow& t = TestCaseTable[testCase];
  std::string name = t.columnName;
  for (uint32_t other = 0; other < TestCaseCount; ++other)
    if (other != testCase && name == TestCaseTable[other].columnName) {
      // Skips the first sourceNameCut + 1 characters of the descriptor. At least one character has
      // to remain, since back() may not be called on an empty string.
      const std::string pattern = t.descriptor + t.sourceNameCut + 1;
      return name + "_" + pattern.back();
    }
  return name;
}

std::string RecordJson(const RunRecord& r) {
  std::string benchmarks, stopped;
  for (uint32_t round = 0; round < r.rounds.size(); ++round)
    for (uint32_t row = 0; row < r.rowCount; ++row)
      for (uint32_t c = 0; c < TestCaseCount; ++c) {
        const CellRecord& cell = r.rounds[round][row * TestCaseCount + c];
        // Cells that were not measured appear in neither list.
        if (!cell.measured) continue;
        const CellRecord* stop = StopOf(r, round, row);
        // Both conditions are needed: a cell goes to "stopped" only if its row stopped in this
        // round and the cell itself faulted or has no timed batch. If a row stops at case 3 after
        // case 0 had its batches timed, case 0 still goes to the benchmarks and case 3 to the
        // stopped cells.
        const bool untimed = stop != nullptr && (cell.fault || cell.batches == 0);
        // A reference, so that the append below grows the chosen list itself. Each list places its
        // own commas by whether it is still empty.
        std::string& list = untimed ? stopped : benchmarks;
        list += (list.empty() ? "" : ",\n") +
                (untimed ? StoppedCell(r, round, row, c, *stop) : Benchmark(r, round, row, c));
      }
  // Both arrays are written even when empty, so a reader can count on the keys "benchmarks" and
  // "stopped".
  return "{\n  \"context\": " + Context(r) + ",\n  \"benchmarks\": [\n" + benchmarks +
         "\n  ],\n  \"stopped\": [\n" + stopped + "\n  ]\n}\n";
}
