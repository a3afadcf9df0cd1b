// Windows: the end of the process.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void EndProcess(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace platform
