// Windows: the system's copy and append of zero-terminated texts.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void CopyText(char* destination, const char* source) {
  lstrcpyA(destination, source);
}
void AppendText(char* destination, const char* source) {
  lstrcatA(destination, source);
}

}  // namespace platform
