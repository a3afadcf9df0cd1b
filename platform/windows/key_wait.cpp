// Windows: reading standard input, and the key wait on the console with the C runtime's _getch.
#include <windows.h>
// After windows.h, which it needs.
#include <conio.h>

#include "platform/platform.h"
#include "platform/windows/shared.h"

namespace platform {

void DiscardPendingInput() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsole(in)) FlushConsoleInputBuffer(in);
}

int ReadReadyInputByte() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == INVALID_HANDLE_VALUE || in == nullptr || IsConsole(in)) return -1;
  // A file never makes a read wait; a pipe only when empty, which a peek tells; any other device
  // (a serial line, say) might, so it is not read at all.
  const DWORD type = GetFileType(in);
  if (type == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available == 0) return -1;
  } else if (type != FILE_TYPE_DISK) {
    return -1;
  }
  unsigned char byte;
  DWORD n = 0;
  if (!ReadFile(in, &byte, 1, &n, nullptr) || n != 1) return -1;
  return byte;
}

int ReadOneKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(in)) return ReadReadyInputByte();  // _getch would wait for the console instead
  // Function and cursor keys arrive as a prefix (0 or 224) and a second code: one key.
  constexpr int FunctionKeyPrefix = 0, ExtendedKeyPrefix = 224;
  int code = _getch();
  if (code == FunctionKeyPrefix || code == ExtendedKeyPrefix) code = _getch();
  FlushConsoleInputBuffer(in);  // keys typed right after it do not reach the shell
  return code;
}

}  // namespace platform
