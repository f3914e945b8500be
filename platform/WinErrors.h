#pragma once
// Windows' error codes as the errno values every other folder tells the operator about.
#include <windows.h>

namespace tarvo::platform {

int errnoOf(DWORD code);
inline int lastErrno() { return errnoOf(GetLastError()); }

}  // namespace tarvo::platform
