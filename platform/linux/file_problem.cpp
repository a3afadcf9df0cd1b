// Why a path is not opened as the corpus, for the user who named it.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {

const char* DescribeUnopenablePath(const char* path) {
  std::string native(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  struct stat seen;
  if (stat(native.c_str(), &seen) != 0) return strerror(errno);
  if (S_ISDIR(seen.st_mode)) return "it is a directory";
  if (S_ISFIFO(seen.st_mode)) return "it is a pipe";
  if (S_ISCHR(seen.st_mode) || S_ISBLK(seen.st_mode)) return "it is a device";
  if (S_ISSOCK(seen.st_mode)) return "it is a socket";
  if (!S_ISREG(seen.st_mode)) return "it is not a regular file";
  return "it cannot be opened for reading";
}

}  // namespace platform
