// Windows: what several of the services share. Internal to platform/windows/.
#pragma once

#include <windows.h>

namespace platform {

// The system's words for an error code, without the line break they end in.
const char* DescribeError(DWORD error);
// Whether the handle is a console (not a file, a pipe or nothing).
bool IsConsole(HANDLE handle);

}  // namespace platform
