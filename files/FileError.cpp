/*
 * Turns errno values into short reasons in the operator's language and appends them to messages.
 * withFileError() relies on fileErrorText() for the reason, which covers the common codes itself
 * and leaves the rest to the system.
 */
#include "files/FileError.h"

#include <cerrno>
#include <cstring>

#include "app/Texts.h"
#include "platform/Files.h"

namespace tarvo {

std::string fileErrorText(int err) {
  // A quota (EDQUOT, where there is one) reads as a full disk.
  if (platform::isQuotaExceeded(err)) err = ENOSPC;
  // Codes that call for the same action share a text: ENOTDIR, where a part of the path is not a
  // folder, reads like a missing folder.
  switch (err) {
    case EACCES:
    case EPERM:
      return pickText("permiso denegado", "没有权限", "permission denied");
    case ENOSPC:
      return pickText("no queda espacio en el disco", "磁盘空间不足", "no space left on the disk");
    case EROFS:
      return pickText("sistema de archivos de solo lectura", "文件系统为只读", "read-only file system");
    case EFBIG:
      return pickText("el archivo supera el tamaño permitido", "文件超过允许的大小", "the file is larger than allowed");
    case ENOENT:
    case ENOTDIR:
      return pickText("la carpeta no existe", "文件夹不存在", "the folder does not exist");
    case EISDIR:
      return pickText("es una carpeta", "这是一个文件夹", "it is a folder");
    case EIO:
      return pickText("error de lectura o escritura del disco", "磁盘读写错误", "disk input/output error");
    case ENAMETOOLONG:
      return pickText("nombre demasiado largo", "文件名太长", "the name is too long");
    case EMFILE:
    case ENFILE:
      return pickText("demasiados archivos abiertos", "打开的文件过多", "too many open files");
    case ENOMEM:
      return pickText("memoria insuficiente", "内存不足", "out of memory");
    default:
      // The system's own wording, not chosen by pickText(). It is copied into the returned string
      // at once, as a later strerror() call may overwrite its buffer.
      return std::strerror(err);
  }
}

std::string withFileError(const std::string& message, int err) {
  if (err == 0) return message;
  return format(pickText("%s (%s)", "%s（%s）", "%s (%s)"), message.c_str(), fileErrorText(err).c_str());
}

}  // namespace tarvo
