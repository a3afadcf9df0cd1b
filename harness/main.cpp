// The benchmark program: no arguments, no settings; the report goes to standard output.
#include "harness/driver.h"

int main() {
  return RunBenchmark(CorpusPath);
}
