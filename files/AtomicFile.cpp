#include "files/AtomicFile.h"

#include <cerrno>

#include "files/FileError.h"
#include "files/PartialFiles.h"
#include "platform/Files.h"

namespace tarvo {

namespace pf = platform;

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) { open(); }

void AtomicFile::open() {
  if (target_.empty()) return fail(ENOENT);
  // Through a symbolic link the file it points to is replaced, and the link stays.
  if (int err = pf::writeTarget(target_)) return fail(err);
  pf::FileState st;
  const int missing = pf::fileState(target_, st);
  const bool exists = missing == 0;
  if (!exists && missing != ENOENT) return fail(missing);  // e.g. a path under a plain file
  if (exists && st.folder) return fail(EISDIR);
  // A read-only file stays read-only: renaming over it would bypass its permission.
  if (exists) {
    if (int err = pf::mayWrite(target_)) return fail(err);
  }
  std::string name;
  const std::string folder = pf::folderOf(target_, name);
  if (name.empty()) return fail(EISDIR);
  removeStalePartialsOnce(folder);
  // In the target's folder: a rename within one file system is atomic.
  std::string partial = partialTemplate(folder, name);
  int err = 0;
  const pf::File f = pf::createPartial(partial, exists ? &st : nullptr, err);
  if (f == pf::NO_FILE) return fail(err);
  fd_ = f;
  partialPath_ = partial;
}

AtomicFile::~AtomicFile() {
  if (!committed_) abort();
}

void AtomicFile::fail(int err) {
  if (errno_ == 0) errno_ = err ? err : EIO;
}

bool AtomicFile::write(const void* data, size_t size) {
  if (!opened()) return false;
  if (int err = pf::writeAll(fd_, data, size)) {
    fail(err);
    return false;
  }
  return true;
}

bool AtomicFile::commit(bool (*check)(platform::File f)) {
  if (committed_) return true;
  if (!opened()) {
    abort();
    return false;
  }
  // EINVAL: a file system that cannot sync (some FUSE ones); the bytes are written all the same.
  if (int err = pf::flushToDisk(fd_); err != 0 && err != EINVAL) fail(err);
  if (errno_ == 0 && check && !check(fd_)) fail(EIO);
  if (errno_ == 0) {
    if (int err = pf::replaceFile(partialPath_, target_)) fail(err);
  }
  if (errno_ != 0) {
    abort();
    return false;
  }
  finishRenamed();
  return true;
}

void AtomicFile::finishRenamed() {
  committed_ = true;
  // The lock goes only now that the partial's name is gone; the data is already on disk.
  pf::closeFile(fd_);
  fd_ = pf::NO_FILE;
  std::string name;
  pf::flushFolder(pf::folderOf(target_, name));
}

void AtomicFile::lendPartial() {
  if (fd_ == pf::NO_FILE || lent_) return;
  fd_ = pf::lendPartial(fd_);
  lent_ = true;
}

void AtomicFile::reclaimPartial() {
  if (!lent_) return;
  int err = 0;
  fd_ = pf::reclaimPartial(fd_, partialPath_, err);
  if (fd_ != pf::NO_FILE)
    lent_ = false;
  else
    fail(err);
}

void AtomicFile::abort() {
  if (fd_ == pf::NO_FILE && !lent_) return;
  pf::removeFile(partialPath_);
  if (fd_ != pf::NO_FILE) pf::closeFile(fd_);
  fd_ = pf::NO_FILE;
  lent_ = false;
}

bool AtomicFile::keep() {
  if (committed_) return true;
  if (fd_ == pf::NO_FILE) return false;
  pf::flushToDisk(fd_);  // what reached the disk is kept; a failure here changes nothing of that
  if (int err = pf::replaceFile(partialPath_, target_)) {
    fail(err);
    abort();
    return false;
  }
  finishRenamed();
  return true;
}

std::string AtomicFile::errorText() const { return errno_ ? fileErrorText(errno_) : std::string(); }

bool writeFileAtomically(const std::string& path, const void* data, size_t size, int* err) {
  AtomicFile file(path);
  bool ok = file.opened() && file.write(data, size) && file.commit();
  if (!ok && err) *err = file.errorCode() ? file.errorCode() : EIO;
  return ok;
}

}  // namespace tarvo
