// What the run's record says of the machine, the record's file, and the progress line.
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace platform {

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

SystemDescription DescribeSystem() {
  SystemDescription system;
  utsname names;
  if (uname(&names) == 0) {
    system.name = names.sysname;
    system.release = names.release;
  }
  return system;
}

std::string MicrocodeRevision() {
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("microcode", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return "";
    const size_t start = line.find_first_not_of(' ', colon + 1);
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "";
}

bool WriteWholeFile(const char* path, const std::string& bytes, std::string* why) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = n < 0 ? strerror(errno) : "nothing could be written";
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) {
    *why = strerror(errno);
    return false;
  }
  return true;
}

bool ErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

void WriteStandardError(const char* text) {
  fputs(text, stderr);
  fflush(stderr);
}

}  // namespace platform
