// Linux: a file-size limit held off while the program writes.
#pragma once

#include <signal.h>

namespace platform {

// A file-size limit (`ulimit -f`) is a write error like a full disk, not the end of the process:
// while a write is under way SIGXFSZ is ignored, so the write fails with EFBIG instead. Only for
// the write: at any other moment the signal, sent by anyone, ends the process as usual. A handler
// someone else installed is left alone.
struct FileSizeSignalHeld {
  struct sigaction previous {};
  bool replaced = false;
  FileSizeSignalHeld() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    replaced = sigaction(SIGXFSZ, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL &&
               sigaction(SIGXFSZ, &ignore, nullptr) == 0;
  }
  ~FileSizeSignalHeld() {
    if (replaced) sigaction(SIGXFSZ, &previous, nullptr);
  }
};

}  // namespace platform
