// Console output and the closing key wait.
#include "platform/platform.h"
#include "text/text.h"

extern "C" uint32_t CALLEE_POPS ConsoleWrite(const char* text) {
  return platform::WriteStandardOutput(text, FastTextLength(text));
}

extern "C" int32_t CALLEE_POPS WaitForKey() {
  // A pipe or a file is never waited on: a writer that stays open would hold the program.
  if (!platform::InputIsTerminal()) return platform::ReadReadyInputByte();
  // A prompt that went to a file or a pipe, or never arrived, is seen by nobody.
  if (!platform::OutputIsTerminal() ||
      platform::StandardOutputState() != platform::OutputState::Intact)
    return NoKey;
  platform::DiscardPendingInput();  // keys pressed before the prompt do not count
  return platform::ReadOneKey();
}
