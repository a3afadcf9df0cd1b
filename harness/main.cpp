// The benchmark program: no arguments, no settings; the report goes to standard output.
#include <new>

#include "harness/driver.h"
#include "platform/platform.h"

namespace {

// Called by every allocation the system refuses: one line and a documented exit code in place of
// an abort (the exception itself could not be had either).
void EndOutOfMemory() {
  platform::ReportProblem("out of memory", "the system refused the memory the benchmark needs");
  platform::EndProcess(OutOfMemoryExitCode);
}

}  // namespace

int main() {
  std::set_new_handler(EndOutOfMemory);
  platform::EndProcess(RunBenchmark(CorpusPath));
}
