// Linux: the end of the process.
#include <stdlib.h>

#include "platform/platform.h"

namespace platform {

void EndProcess(int exitCode) {
  exit(exitCode);
}

}  // namespace platform
