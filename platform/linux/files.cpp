// Linux: opening and reading the corpus file.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace platform {

namespace {
bool IsRegular(int fd, struct stat* st) {
  return fstat(fd, st) == 0 && S_ISREG(st->st_mode);
}
}  // namespace

FileHandle OpenFileForReading(const char* path) {
  // "\dir\file" names a file from the root of the current drive; here that is "/dir/file".
  std::string native(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  constexpr int ReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

  // Looked at before it is opened: a path-only descriptor reaches the file, symbolic links
  // followed, without opening it, so a FIFO does not wait for a writer and a device's driver is
  // not called.
  const int located = open(native.c_str(), O_PATH | O_CLOEXEC);
  if (located < 0) return InvalidFile;
  struct stat seen;
  if (!IsRegular(located, &seen)) {
    close(located);
    return InvalidFile;
  }
  // Opened through that descriptor, so what is read is the very file examined.
  const std::string self = "/proc/self/fd/" + std::to_string(located);
  int fd = open(self.c_str(), ReadFlags);
  if (fd < 0 && errno == ENOENT) fd = open(native.c_str(), ReadFlags);  // no /proc mounted
  close(located);
  struct stat opened;
  if (fd >= 0 &&
      (!IsRegular(fd, &opened) || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return InvalidFile;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return FileHandle{fd};
}

bool QueryFileSize(FileHandle file, uint64_t* size) {
  struct stat st;
  if (!IsRegular(static_cast<int>(file), &st)) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool QueryFileState(FileHandle file, FileState* state) {
  struct stat st;
  if (!IsRegular(static_cast<int>(file), &st)) return false;
  state->identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
  state->size = static_cast<uint64_t>(st.st_size);
  state->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool ReadFileBytes(FileHandle file, void* buffer, uint64_t count, uint64_t* bytesRead) {
  // One request as far as the caller is concerned; the kernel may hand it over in pieces.
  auto* out = static_cast<char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    const ssize_t n = read(static_cast<int>(file), out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  *bytesRead = done;
  return true;
}

void CloseFile(FileHandle file) {
  close(static_cast<int>(file));
}

}  // namespace platform
