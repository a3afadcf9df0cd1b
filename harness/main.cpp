#include "harness/driver.h"
int main() {
  return RunBenchmark("\\vardex\\include\\windows.inc");
}
