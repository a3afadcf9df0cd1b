// Linux test services: a FIFO or a device at a path, and whether anyone opened it.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

// Creates a FIFO or a null-device node in a scratch directory, optionally reached through a
// symbolic link, and watches its inode with inotify so that a test can tell whether it was opened.
// The SpecialFile carries the path, watch and directory from creation to the check and the
// removal. The check must come before the removal, which closes the watch.
bool MakeSpecialFile(SpecialFileKind kind, SpecialFile* made) {
  const bool pipe = kind == SpecialFileKind::Pipe || kind == SpecialFileKind::PipeThroughLink;
  const bool linked =
      kind == SpecialFileKind::PipeThroughLink || kind == SpecialFileKind::DeviceThroughLink;
  made->directory = ScratchDirectory();
  const std::string target = made->directory + (pipe ? "/fifo" : "/device");
  constexpr unsigned NullDeviceMajor = 1, NullDeviceMinor = 3;
  const int madeTarget =
      pipe ? mkfifo(target.c_str(), 0600)
           : mknod(target.c_str(), S_IFCHR | 0600, makedev(NullDeviceMajor, NullDeviceMinor));
  made->path = target;
  if (madeTarget != 0) return false;
  if (linked) {
    made->path = made->directory + "/link-to-" + (pipe ? "fifo" : "device");
    if (symlink(target.c_str(), made->path.c_str()) != 0) return false;
  }
  // Opening the target, by any path, is an event on its inode.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  made->watch = watch;
  return watch >= 0 && inotify_add_watch(watch, target.c_str(), IN_OPEN) >= 0;
}

// The watch is non-blocking, so with nothing queued the read fails at once and the answer is
// false. Reading also consumes events: a later call reports newer openings.
bool WasOpened(const SpecialFile& file) {
  alignas(inotify_event) char events[4096];
  return read(static_cast<int>(file.watch), events, sizeof events) > 0;
}

void RemoveSpecialFile(SpecialFile& file) {
  if (file.watch >= 0) close(static_cast<int>(file.watch));
  file.watch = -1;
  if (file.directory.empty()) return;
  // Names that were not created just fail to unlink; rmdir needs the directory empty.
  for (const char* name : {"/link-to-fifo", "/link-to-device", "/fifo", "/device"})
    unlink((file.directory + name).c_str());
  rmdir(file.directory.c_str());
  file.directory.clear();
}

}  // namespace platform::testing
