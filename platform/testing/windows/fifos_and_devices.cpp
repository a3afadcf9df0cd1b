// Windows test services: a named pipe at a path, and whether anyone opened it.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

bool MakeSpecialFile(SpecialFileKind kind, SpecialFile* made) {
  // Only a named pipe: Windows keeps it in a namespace of its own, and a test may not make
  // devices or (without privileges) symbolic links.
  if (kind != SpecialFileKind::Pipe) return false;
  static unsigned serial = 0;
  made->path = "\\\\.\\pipe\\searchbench-test-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++serial);
  const HANDLE server =
      CreateNamedPipeA(made->path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return false;
  auto* waiting = new OVERLAPPED{};
  waiting->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // A client that connects meanwhile completes the wait, or finds it already done.
  if (!ConnectNamedPipe(server, waiting) && GetLastError() == ERROR_PIPE_CONNECTED)
    SetEvent(waiting->hEvent);
  made->server = reinterpret_cast<intptr_t>(server);
  made->pending = reinterpret_cast<intptr_t>(waiting);
  made->watch = reinterpret_cast<intptr_t>(waiting->hEvent);
  return true;
}

bool WasOpened(const SpecialFile& file) {
  return WaitForSingleObject(reinterpret_cast<HANDLE>(file.watch), 0) == WAIT_OBJECT_0;
}

void RemoveSpecialFile(SpecialFile& file) {
  if (file.server == -1) return;
  const auto server = reinterpret_cast<HANDLE>(file.server);
  auto* waiting = reinterpret_cast<OVERLAPPED*>(file.pending);
  CancelIo(server);
  DWORD ignored = 0;
  GetOverlappedResult(server, waiting, &ignored, TRUE);
  CloseHandle(server);
  CloseHandle(waiting->hEvent);
  delete waiting;
  file.server = file.pending = file.watch = -1;
}

}  // namespace platform::testing
