#include "harness/driver.h"
#include "text/text.h"
int RunBenchmark(const char*) {
  PrintProcessor(1);
  return 0;
}
