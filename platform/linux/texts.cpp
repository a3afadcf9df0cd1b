// Linux: the system's copy and append of zero-terminated texts.
#include <string.h>

#include "platform/platform.h"

namespace platform {

void CopyText(char* destination, const char* source) {
  strcpy(destination, source);
}
void AppendText(char* destination, const char* source) {
  strcat(destination, source);
}

}  // namespace platform
