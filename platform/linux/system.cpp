// What the run's record says of the machine, the record's file, and the progress line.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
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

// Where the path is a symbolic link, the file it names is the one looked at.
std::string ResolvedTarget(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The signals that end a process, held back while a file of its own exists beside the target:
// one that arrives meanwhile takes effect once that file is renamed or removed, so an
// interrupted write leaves nothing behind. A fault's signals are not held (they cannot wait),
// nor SIGXFSZ (FileSizeSignalHeld turns it into a failed write).
struct EndingSignalsHeld {
  sigset_t previous;
  EndingSignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (const int kept : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGXFSZ})
      sigdelset(&held, kept);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
};

// A name of its own in the folder, short enough for any folder that takes the target's name;
// opened new, so no other file is ever taken for it.
int CreateOwnFile(int folder, std::string* name) {
  static unsigned serial = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned mixed = static_cast<unsigned>(getpid()) * 2654435761u ^
                           static_cast<unsigned>(now.tv_nsec) ^ (++serial * 40503u);
    char text[16];
    snprintf(text, sizeof text, ".sbr%08x", mixed);
    const int fd = openat(folder, text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0 || errno != EEXIST) {
      *name = text;
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// What the name now is, where it must not be replaced: a file the run must keep, or what is not
// a file at all. Not followed where it is a link: a link is replaced, and so leads nowhere.
std::string NowUnfit(int folder, const std::string& name, const FileIdentity* keep) {
  struct stat seen;
  if (fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return "";
  if (S_ISLNK(seen.st_mode)) return "";
  if (S_ISDIR(seen.st_mode)) return "it is a folder";
  if (!S_ISREG(seen.st_mode)) return "it is not a regular file";
  if (keep != nullptr && keep->known && keep->volume == static_cast<uint64_t>(seen.st_dev) &&
      keep->index == static_cast<uint64_t>(seen.st_ino))
    return "it is now the corpus";
  struct stat stream;
  if (fstat(STDOUT_FILENO, &stream) == 0 && SameFile(seen, stream))
    return "it is now the report's standard output";
  if (fstat(STDERR_FILENO, &stream) == 0 && SameFile(seen, stream))
    return "it is now standard error";
  return "";
}

}  // namespace

bool WriteWholeFile(const char* path, const std::string& bytes, std::string* why,
                    const FileIdentity* keep) {
  const FileSizeSignalHeld held;  // a file-size limit fails the write instead of ending the program
  const std::string native = NativePath(path);
  const size_t slash = native.rfind('/');
  const std::string folderPath = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : native.substr(0, slash);
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    *why = "it is a folder";
    return false;
  }
  // The folder is opened once, and every step below goes through it: the name looked at is the
  // one replaced, even if a link is swapped in for the folder meanwhile.
  const int folder = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    *why = strerror(errno);
    return false;
  }
  const auto fail = [&](const std::string& reason) {
    *why = reason;
    close(folder);
    return false;
  };
  // The mode of the file it replaces, else that of a new file. A file the user may not write
  // stays as it is, as any other program would leave it.
  const mode_t mask = umask(0);
  umask(mask);
  mode_t mode = 0666 & ~mask;
  struct stat existing;
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(existing.st_mode)) {
    if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) return fail(strerror(errno));
    mode = existing.st_mode & 07777;
  }
  if (const std::string unfit = NowUnfit(folder, name, keep); !unfit.empty()) return fail(unfit);

  // Written beside the target under a name of its own and renamed into place: a write that fails
  // or is interrupted leaves any earlier file whole, and of writers at once the last rename wins
  // with a whole file.
  const EndingSignalsHeld signalsHeld;
  std::string own;
  const int fd = CreateOwnFile(folder, &own);
  if (fd < 0) return fail(strerror(errno));
  // The file of its own goes whenever the write goes no further.
  const auto abandon = [&](const std::string& reason) {
    unlinkat(folder, own.c_str(), 0);
    return fail(reason);
  };
  const auto discard = [&](int error) {
    close(fd);
    return abandon(error != 0 ? strerror(error) : "nothing could be written");
  };
  if (fchmod(fd, mode) != 0) return discard(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return discard(n < 0 ? errno : 0);
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 && errno != EINVAL) return discard(errno);
  if (close(fd) != 0) return abandon(strerror(errno));
  // Looked at again at the last moment: the run is long, and the name may have become the corpus.
  if (const std::string unfit = NowUnfit(folder, name, keep); !unfit.empty()) return abandon(unfit);
  if (renameat(folder, own.c_str(), folder, name.c_str()) != 0) return abandon(strerror(errno));
  close(folder);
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
