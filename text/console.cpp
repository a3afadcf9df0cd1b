// Console output and the closing key wait.
#include "platform/platform.h"
#include "text/text.h"

extern "C" uint32_t CALLEE_POPS ConsoleWrite(const char* text) {
  return platform::WriteStandardOutput(text, FastTextLength(text));
}

extern "C" int32_t CALLEE_POPS WaitForKey() {
  platform::DiscardPendingInput();  // keys pressed before the prompt do not count
  return platform::ReadOneKey();
}
