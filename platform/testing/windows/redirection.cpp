// Windows test services: standard input, output and error redirected.
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

// The C runtime's descriptor and the system's standard handle are switched together: the C++
// streams write through the first, ConsoleWrite and the key wait use the second.

namespace {

struct Redirection {
  int fd;                // 0 or 1
  DWORD standardHandle;  // STD_INPUT_HANDLE or STD_OUTPUT_HANDLE
  int saved = -1;
  bool active = false;
};
Redirection Input{0, STD_INPUT_HANDLE};
Redirection Output{1, STD_OUTPUT_HANDLE};
Redirection Error{2, STD_ERROR_HANDLE};
int CaptureFile = -1;
int ErrorCaptureFile = -1;
HANDLE OpenPipeWriter = nullptr;

void PointStandardHandleAtDescriptor(const Redirection& r) {
  SetStdHandle(r.standardHandle, reinterpret_cast<HANDLE>(_get_osfhandle(r.fd)));
}

// Puts `fd` in the redirected descriptor's place, or nothing for -1; fd stays open for the
// caller.
void Redirect(Redirection& r, int fd) {
  fflush(stdout);
  fflush(stderr);
  r.saved = _dup(r.fd);  // -1 when there was nothing there
  if (fd >= 0) {
    _dup2(fd, r.fd);
    PointStandardHandleAtDescriptor(r);
  } else {
    _close(r.fd);
    SetStdHandle(r.standardHandle, nullptr);
  }
  r.active = true;
}

void Restore(Redirection& r) {
  if (!r.active) return;
  fflush(stdout);
  fflush(stderr);
  if (r.saved >= 0) {
    _dup2(r.saved, r.fd);
    _close(r.saved);
    PointStandardHandleAtDescriptor(r);
  } else {
    _close(r.fd);
    SetStdHandle(r.standardHandle, nullptr);
  }
  r.saved = -1;
  r.active = false;
}

int DescriptorOf(HANDLE handle, int flags) {
  return _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
}

// A temporary file, gone when closed, opened for reading and writing or for reading only.
HANDLE OpenTemporaryFile(DWORD access) {
  char directory[MAX_PATH + 1], name[MAX_PATH + 1];
  if (GetTempPathA(sizeof directory, directory) == 0 ||
      GetTempFileNameA(directory, "sbc", 0, name) == 0)
    abort();
  const HANDLE file =
      CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) abort();
  return file;
}

int OpenCaptureFile() {
  return DescriptorOf(OpenTemporaryFile(GENERIC_READ | GENERIC_WRITE), _O_RDWR | _O_BINARY);
}

std::string ReadWhole(int& fd) {
  std::string captured;
  char chunk[4096];
  _lseek(fd, 0, SEEK_SET);
  for (int n; (n = _read(fd, chunk, sizeof chunk)) > 0;)
    captured.append(chunk, n);
  _close(fd);
  fd = -1;
  return captured;
}

}  // namespace

void BeginCapture() {
  CaptureFile = OpenCaptureFile();
  Redirect(Output, CaptureFile);
}

std::string EndCapture() {
  Restore(Output);
  return ReadWhole(CaptureFile);
}

void BeginErrorCapture() {
  ErrorCaptureFile = OpenCaptureFile();
  Redirect(Error, ErrorCaptureFile);
}

std::string EndErrorCapture() {
  Restore(Error);
  return ReadWhole(ErrorCaptureFile);
}

void RedirectInputFromBytes(const std::string& bytes) {
  HANDLE reading, writing;
  // Room for all the bytes, so that writing them does not wait for a reader.
  if (!CreatePipe(&reading, &writing, nullptr, static_cast<DWORD>(bytes.size() + 1))) abort();
  DWORD written = 0;
  if (!bytes.empty() &&
      (!WriteFile(writing, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size()))
    abort();
  CloseHandle(writing);
  const int fd = DescriptorOf(reading, _O_RDONLY | _O_BINARY);
  Redirect(Input, fd);
  _close(fd);
}

void RedirectInputFromOpenPipe() {
  HANDLE reading;
  if (!CreatePipe(&reading, &OpenPipeWriter, nullptr, 0)) abort();
  const int fd = DescriptorOf(reading, _O_RDONLY | _O_BINARY);
  Redirect(Input, fd);
  _close(fd);
}

void RedirectInputFromNull() {
  const int fd = _open("NUL", _O_RDONLY | _O_BINARY);
  if (fd < 0) abort();
  Redirect(Input, fd);
  _close(fd);
}

void RestoreInput() {
  Restore(Input);
  if (OpenPipeWriter != nullptr) CloseHandle(OpenPipeWriter);
  OpenPipeWriter = nullptr;
}

void RedirectOutputToBrokenPipe() {
  HANDLE reading, writing;
  if (!CreatePipe(&reading, &writing, nullptr, 0)) abort();
  CloseHandle(reading);
  const int fd = DescriptorOf(writing, _O_WRONLY | _O_BINARY);
  Redirect(Output, fd);
  _close(fd);
}

void RedirectOutputToUnwritable() {
  const int fd = DescriptorOf(OpenTemporaryFile(GENERIC_READ), _O_RDONLY | _O_BINARY);
  Redirect(Output, fd);
  _close(fd);
}

void CloseOutput() {
  Redirect(Output, -1);
}

void RestoreOutput() {
  Restore(Output);
  ResetStandardOutputState();
}

}  // namespace platform::testing
