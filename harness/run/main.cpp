// The benchmark program. With no argument it runs the report as documented; the options choose
// another measurement, another corpus or fewer rows (harness/run/options.h).
#include <new>
#include <string>

#include "generated/build_info.h"
#include "generated/candidate_digests.h"
#include "harness/processor_features.h"
#include "harness/run/driver.h"
#include "harness/run/options.h"
#include "harness/tables.h"
#include "platform/platform.h"

namespace {

// The version, the commit, and the digest of each candidate's code: two builds for one target
// time the same code exactly when their digests agree.
std::string VersionText() {
  std::string text = std::string("searchbench ") + SearchbenchVersion + " (commit " +
                     SearchbenchCommit + ")\ncandidate code, SHA-256 from entry to end:\n";
  for (const CandidateDigest& digest : CandidateDigestTable)
    text += std::string("  ") + (std::string(digest.label) + "        ").substr(0, 8) + " " +
            digest.sha256 + "\n";
  return text;
}

// Called by every allocation the system refuses: one line and a documented exit code in place of
// an abort (the exception itself could not be had either).
void EndOutOfMemory() {
  platform::ReportProblem("out of memory", "the system refused the memory the benchmark needs");
  platform::EndProcess(OutOfMemoryExitCode);
}

// The help or the version, and the exit code that says whether it was written.
int WriteOut(const std::string& text, const char* what) {
  platform::WriteStandardOutput(text.data(), static_cast<uint32_t>(text.size()));
  return ExitCodeForOutput(what);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(EndOutOfMemory);
  RunSettings settings;
  std::string error;
  switch (ParseOptions(argc, argv, &settings, &error)) {
    case ParseOutcome::Error:
      platform::ReportProblem("searchbench", error.c_str());
      platform::EndProcess(UsageExitCode);
    case ParseOutcome::Help:
      platform::EndProcess(WriteOut(HelpText(), "help"));
    case ParseOutcome::Version:
      platform::EndProcess(WriteOut(VersionText(), "version"));
    case ParseOutcome::Run:
      break;
  }
  if (!settings.without.empty()) {
    std::string refused;  // already checked by the parser
    TreatFeaturesAsAbsent(settings.without, &refused);
  }
  // A record that would replace the corpus, wait on a FIFO or go into the report is refused
  // before anything is measured.
  if (!settings.recordPath.empty()) {
    const std::string problem =
        platform::WriteTargetProblem(settings.recordPath.c_str(), settings.corpusPath.c_str());
    if (!problem.empty()) {
      platform::ReportProblem("searchbench",
                              ("--json: " + ShownFileName(settings.recordPath) + " " + problem +
                               "; the record is written to a regular file; " + UsageLine)
                                  .c_str());
      platform::EndProcess(UsageExitCode);
    }
  }
  platform::EndProcess(RunBenchmarkWith(settings, CandidateTable.data(), CandidateCount));
}
