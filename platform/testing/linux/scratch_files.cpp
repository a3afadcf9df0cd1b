// Linux test services: scratch directories and sparse files.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

// Gives tests a new directory under /tmp, or /tmp itself when mkdtemp fails, and files that have a
// length but no data.
std::string ScratchDirectory() {
  char name[] = "/tmp/searchbench-test-XXXXXX";
  const char* made = mkdtemp(name);
  return made != nullptr ? std::string(made) : std::string("/tmp");
}

bool CreateSparseFile(const std::string& path, unsigned long long size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  // Growing the just-emptied file writes no data, so its whole length is a hole.
  const bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
  close(fd);
  return ok;
}

}  // namespace platform::testing
