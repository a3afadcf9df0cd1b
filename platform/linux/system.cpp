// What the run's record says of the machine, the record's file, and the progress line.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/linux/file_size_signal.h"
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

bool LoadAverages(double averages[3]) {
  std::ifstream load("/proc/loadavg");
  return static_cast<bool>(load >> averages[0] >> averages[1] >> averages[2]);
}

std::string MachineIdentity(std::string* source) {
  // The product UUID is the firmware's, one per guest; reading it usually takes root. The
  // machine id is the installation's: a cloned guest keeps its parent's.
  static const char* const Places[][2] = {{"/sys/class/dmi/id/product_uuid", "dmi"},
                                          {"/etc/machine-id", "machine-id"}};
  for (const auto& place : Places) {
    std::ifstream file(place[0]);
    std::string text;
    if (!std::getline(file, text)) continue;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
      text.pop_back();
    if (text.empty()) continue;
    *source = place[1];
    return text;
  }
  source->clear();
  return "";
}

namespace {

std::string NativePath(const char* path) {
  std::string native(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

// Where the path is a symbolic link, the file it names is the one replaced.
std::string ResolvedTarget(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool WriteWholeFile(const char* path, const std::string& bytes, std::string* why) {
  const FileSizeSignalHeld held;  // a file-size limit fails the write instead of ending the program
  const std::string target = ResolvedTarget(path);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Written beside the target under a name of its own and renamed into place: a write that fails
  // or is interrupted leaves any earlier file whole, and of writers at once the last rename wins
  // with a whole file.
  std::string temporary = folder + "/." + name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  const auto fail = [&](int error) {
    *why = error != 0 ? strerror(error) : "nothing could be written";
    close(fd);
    unlink(temporary.c_str());
    return false;
  };
  // The mode of the file it replaces, else that of a new file.
  struct stat existing;
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t mode = stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                          ? existing.st_mode & 07777
                          : 0666 & ~mask;
  if (fchmod(fd, mode) != 0) return fail(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : 0);
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 && errno != EINVAL) return fail(errno);
  if (close(fd) != 0) {
    *why = strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    *why = strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string WriteTargetProblem(const char* path, const char* otherPath) {
  const std::string target = ResolvedTarget(path);
  struct stat seen;
  if (stat(target.c_str(), &seen) != 0) return "";  // a new file; the write says what else fails
  if (S_ISDIR(seen.st_mode)) return "is a folder";
  if (S_ISFIFO(seen.st_mode)) return "is a FIFO";
  if (S_ISCHR(seen.st_mode) || S_ISBLK(seen.st_mode)) return "is a device";
  if (S_ISSOCK(seen.st_mode)) return "is a socket";
  if (!S_ISREG(seen.st_mode)) return "is not a regular file";
  struct stat other;
  if (otherPath != nullptr && stat(NativePath(otherPath).c_str(), &other) == 0 &&
      SameFile(seen, other))
    return "is the corpus";
  struct stat stream;
  if (fstat(STDOUT_FILENO, &stream) == 0 && SameFile(seen, stream))
    return "is the report's standard output";
  if (fstat(STDERR_FILENO, &stream) == 0 && SameFile(seen, stream)) return "is standard error";
  return "";
}

bool ErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

void WriteStandardError(const char* text) {
  fputs(text, stderr);
  fflush(stderr);
}

}  // namespace platform
