// The benchmark program: no arguments, no settings; the report goes to standard output.
#include "harness/driver.h"
#include "platform/platform.h"

int main() {
  platform::EndProcess(RunBenchmark(CorpusPath));
}
