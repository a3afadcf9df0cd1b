// Linux test services: standard input, output and error redirected.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

namespace {

// Points standard input, output or error at a file, pipe or device by saving a duplicate of the
// original descriptor and putting another in its place, then puts the original back. Each stream
// has one saved slot, so it must be restored before it is redirected again. Captured text goes to
// a temporary file, read back after the restore.
struct Redirection {
  int fd;
  int saved = -1;
};
Redirection Input{STDIN_FILENO};
Redirection Output{STDOUT_FILENO};
Redirection Error{STDERR_FILENO};
int OutputCapture = -1;
int ErrorCapture = -1;
int OpenPipeWriter = -1;

// Puts `fd` (or nothing, for -1) in the redirected descriptor's place; fd stays open.
void Redirect(Redirection& r, int fd) {
  fflush(stdout);
  fflush(stderr);
  r.saved = dup(r.fd);
  if (fd >= 0)
    dup2(fd, r.fd);
  else
    close(r.fd);
}

void Restore(Redirection& r) {
  // Text still buffered belongs to the redirection, so it goes out before the descriptor changes
  // back.
  fflush(stdout);
  fflush(stderr);
  dup2(r.saved, r.fd);
  close(r.saved);
  r.saved = -1;
}

int OpenCaptureFile() {
  char name[] = "/tmp/searchbench-capture-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) abort();
  // The open descriptor keeps the nameless file alive until ReadWhole closes it.
  unlink(name);
  return fd;
}

std::string ReadWhole(int fd) {
  std::string captured;
  char chunk[4096];
  // Duplicated descriptors share one offset, which the writes left at the end.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
    captured.append(chunk, n);
  close(fd);
  return captured;
}

}  // namespace

void BeginCapture() {
  OutputCapture = OpenCaptureFile();
  Redirect(Output, OutputCapture);
}

std::string EndCapture() {
  Restore(Output);
  return ReadWhole(OutputCapture);
}

void BeginErrorCapture() {
  ErrorCapture = OpenCaptureFile();
  Redirect(Error, ErrorCapture);
}

std::string EndErrorCapture() {
  Restore(Error);
  return ReadWhole(ErrorCapture);
}

void RedirectInputFromBytes(const std::string& bytes) {
  int ends[2];
  if (pipe(ends) != 0) abort();
  // Nothing reads yet, so the bytes must fit the pipe's capacity or this write blocks.
  if (write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
  close(ends[1]);
  Redirect(Input, ends[0]);
  close(ends[0]);
}

void RedirectInputFromOpenPipe() {
  int ends[2];
  if (pipe(ends) != 0) abort();
  // While this end stays open, reading the empty pipe waits instead of seeing end of file.
  OpenPipeWriter = ends[1];
  Redirect(Input, ends[0]);
  close(ends[0]);
}

void RedirectInputFromNull() {
  const int null = open("/dev/null", O_RDONLY);
  Redirect(Input, null);
  close(null);
}

void RestoreInput() {
  Restore(Input);
  if (OpenPipeWriter >= 0) close(OpenPipeWriter);
  OpenPipeWriter = -1;
}

void RedirectOutputToBrokenPipe() {
  int ends[2];
  if (pipe(ends) != 0) abort();
  close(ends[0]);
  Redirect(Output, ends[1]);
  close(ends[1]);
}

void RedirectOutputToUnwritable() {
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) abort();
  Redirect(Output, full);
  close(full);
}

void CloseOutput() {
  Redirect(Output, -1);
}

void RestoreOutput() {
  Restore(Output);
  ResetStandardOutputState();
}

}  // namespace platform::testing
