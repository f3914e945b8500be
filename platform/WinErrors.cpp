/*
 * Folds Windows error codes into a smaller set of errno values with one switch, so the mapping
 * cannot be reversed: a caller that must tell two codes of one group apart has to look at the
 * DWORD itself.
 */
#include "platform/WinErrors.h"

#include <cerrno>

namespace tarvo::platform {

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which mingw's headers lack.
constexpr DWORD DISK_QUOTA_EXCEEDED = 1295;
}  // namespace

int errnoOf(DWORD code) {
  switch (code) {
    // lastErrno() passes GetLastError() straight in, so with no error set it gives 0 and not EIO.
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    // A file that another process holds open thus reads the same as missing rights.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    // A quota reads as a full disk, as EDQUOT does on Linux.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DISK_QUOTA_EXCEEDED:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    // A code without a case still counts as a failure, never as 0.
    default:
      return EIO;
  }
}

}  // namespace tarvo::platform
