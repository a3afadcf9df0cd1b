// Windows: what several of the services share. Internal to platform/windows/.
#pragma once

#include <windows.h>

namespace platform {

// The system's words for an error code, without the line break they end in.
const char* DescribeError(DWORD error);
// Whether the handle is a console (not a file, a pipe or nothing).
bool IsConsole(HANDLE handle);
// Why a write to a disk file ended early: a disk file takes a whole write or refuses it, so a part
// is a full disk or, under Wine, a file-size limit (`ulimit -f`), whose next write would end the
// process with SIGXFSZ before it could say anything.
inline constexpr char PartialWriteReason[] =
    "only part of it could be written (a full disk or a file-size limit)";

}  // namespace platform
